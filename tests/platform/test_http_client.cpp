/*
 * Drives HttpClient against an in-process TestService, which serves pages that were set or
 * scripted raw answers made of sends, pauses, trickles and closes. The service records each
 * request it receives, with its head and its connection. The tests check the exact request line
 * and headers, status handling, which bytes are percent-encoded in the target, and the connect,
 * silence, total-time and body-size limits. They also cover lenient parsing of real answers,
 * connection reuse until disconnect, cookies, and that proxy variables are ignored.
 * UnservedListener supplies a port that completes a connect but never answers, and, once its queue
 * is filled, one where the connect never completes.
 */
#include "http_client.h"
#include "test_service.h"
#include "unanswered_listener.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using Raw = TestService::RawStep;
using Clock = std::chrono::steady_clock;

namespace {

// Collects the text before the first colon of each received header line, so a test can demand an
// exact set of names with nothing extra.
std::set<std::string> headerNames(const TestService::Request& r)
{
    std::set<std::string> names;
    for (const auto& line : r.headers)
        names.insert(line.substr(0, line.find(':')));
    return names;
}

// Milliseconds elapsed on the steady clock, which wall-clock changes do not move.
long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A socket that listens on loopback with the smallest queue and never accepts: the kernel still
// completes the first connect (which then hears nothing), and once the queue is full it drops
// further connection requests, so a connect waits without an answer.
class UnservedListener
{
public:
    // port_ is declared before fd_, so it is first set to 0 and then filled in through the
    // reference by listenOnLoopback while fd_ is initialized.
    UnservedListener() : fd_(UnansweredListener::listenOnLoopback(port_)) {}
    // The filler connections are closed before the listener itself.
    ~UnservedListener()
    {
        for (int fd : fillers_)
            ::close(fd);
        ::close(fd_);
    }
    // Not copyable, so each descriptor has exactly one owner to close it.
    UnservedListener(const UnservedListener&) = delete;
    UnservedListener& operator=(const UnservedListener&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

    // Takes up the queue with connections of our own that are never served.
    void fillQueue() { fillers_ = UnansweredListener::fillQueue(port_); }

private:
    std::uint16_t port_ = 0;
    int fd_ = -1;
    std::vector<int> fillers_;
};

} // namespace

// A plain GET must carry exactly Host, Accept and User-Agent with the fixed values; any extra
// header fails the check on the set of names.
TEST(HttpClient, SendsOnlyTheTwoDefaultHeadersAndReturnsTheBody)
{
    TestService service;
    service.setPage("/page", "hello");
    HttpClient client(HttpLimits{});
    EXPECT_EQ(client.get(service.url("/page")), "hello");

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/page");
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(r.header("Host"), service.hostPort());
    EXPECT_EQ(headerNames(r), (std::set<std::string>{"Host", "Accept", "User-Agent"})) << r.head;
}

// All 256 byte values plus GBK bytes, served with a gb2312 charset, must come back unchanged, so
// the client decodes no text.
TEST(HttpClient, BodyComesBackByteForByte)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += "\xD6\xD0\xCE\xC4"; // GBK text stays as it is
    TestService service;
    service.setPage("/bin", bytes, 200, "text/html; charset=gb2312");
    HttpClient client(HttpLimits{});
    EXPECT_EQ(client.get(service.url("/bin")), bytes);
}

// Each status is served with a Location header pointing at a second page. A status outside 200 to
// 299 must raise an HttpError that names it, and the single recorded request shows the redirect
// was not followed.
TEST(HttpClient, StatusOtherThan2xxRaisesAndRedirectIsNotFollowed)
{
    struct Case
    {
        int status;
        bool raises;
    };
    for (Case c : {Case{200, false}, Case{204, false}, Case{299, false}, Case{302, true},
                   Case{304, true}, Case{404, true}, Case{500, true}}) {
        SCOPED_TRACE(c.status);
        TestService service;
        service.setPage("/s", "body", c.status, "text/html", {{"Location", service.url("/other")}});
        service.setPage("/other", "moved");
        HttpClient client(HttpLimits{});
        if (c.raises) {
            try {
                client.get(service.url("/s"));
                ADD_FAILURE() << "no exception";
            } catch (const HttpError& e) {
                EXPECT_NE(std::string(e.what()).find(std::to_string(c.status)), std::string::npos)
                    << e.what();
            }
        } else {
            EXPECT_NO_THROW(client.get(service.url("/s")));
        }
        EXPECT_EQ(service.requests().size(), 1u);
    }
}

// The service is gone before the request is made, so nothing listens on its port any more.
TEST(HttpClient, RefusedPortRaises)
{
    std::string url;
    {
        TestService gone;
        url = gone.url("/x");
    }
    HttpClient client(HttpLimits{});
    EXPECT_THROW(client.get(url), HttpError);
}

// Every target ends in a 404, which raises, but the recorded request line shows how the target was
// sent. Control bytes, the space, bytes above 127 and the hash sign are percent-encoded; every
// other byte, existing escapes included, is left as it is.
TEST(HttpClient, EncodesOnlyWhatCannotStandInARequestLine)
{
    struct Case
    {
        std::string sent;
        std::string onTheWire;
    };
    const Case cases[] = {
        {"/q?name=a b&x=1\r\nX-Injected: 1", "/q?name=a%20b&x=1%0D%0AX-Injected:%201"},
        {"/q?v=\t\x01\x1F\x7F", "/q?v=%09%01%1F%7F"},
        {"/q?v=\xD6\xD0\xCE\xC4\x80\xFF", "/q?v=%D6%D0%CE%C4%80%FF"},
        // Already escaped values and every other printable byte pass as they stand.
        {"/q?v=%41%zz%&r=http://h/p?a=1&b=2", "/q?v=%41%zz%&r=http://h/p?a=1&b=2"},
        {"/q?v=!\"$'()*+,-.:;<=>@[\\]^_`{|}~", "/q?v=!\"$'()*+,-.:;<=>@[\\]^_`{|}~"},
        {"/a/../b/./c", "/a/../b/./c"},
        // "#" would make the rest a fragment, which is never sent.
        {"/q?v=1#fragment&w=2", "/q?v=1%23fragment&w=2"},
        {"/q?v=#", "/q?v=%23"},
    };
    TestService service;
    HttpClient client(HttpLimits{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        service.clearRequests();
        EXPECT_THROW(client.get(service.url(c.sent)), HttpError); // 404: no page there
        auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.onTheWire);
        // Still three headers: the escaped CR LF did not slip in an X-Injected header.
        EXPECT_EQ(requests[0].headers.size(), 3u) << requests[0].head;
    }
}

// The 400 ms read limit applies to each silence: /silent and /stalls fail once 400 ms pass without
// a byte. /slow sends its ten body bytes 100 ms apart and succeeds after about a second.
TEST(HttpClient, ReadTimeOutIsTheLongestSilenceNotTheWholeTransfer)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n";
    TestService service;
    service.setRaw("/silent", {Raw::pause(3000), Raw::send(head + "0123456789")});
    service.setRaw("/slow", {Raw::send(head), Raw::trickle("0123456789", 100)});
    service.setRaw("/stalls", {Raw::send(head + "01234"), Raw::pause(3000), Raw::send("56789")});

    HttpClient client({.readMs = 400});

    auto start = Clock::now();
    EXPECT_THROW(client.get(service.url("/silent")), HttpError);
    // At least about the limit (350 ms allows for slack), and far below the 3000 ms pause.
    EXPECT_GE(msSince(start), 350);
    EXPECT_LT(msSince(start), 2000);

    start = Clock::now();
    EXPECT_THROW(client.get(service.url("/stalls")), HttpError);
    EXPECT_LT(msSince(start), 2000);

    // About a second in all, but never 400 ms without a byte.
    EXPECT_EQ(client.get(service.url("/slow")), "0123456789");
}

// In the first part the kernel completes the connect to the unaccepting listener, so only the 300
// ms read limit ends the wait. With the queue full, the connect itself hangs, so the 300 ms
// connect limit must end it, while the 60-second read limit plays no part.
TEST(HttpClient, ConnectAndReadTimeOutsBoundAServerThatNeverAnswers)
{
    UnservedListener listener;
    HttpClient client({.connectMs = 300, .readMs = 300});

    // Connected, but no answer comes.
    auto start = Clock::now();
    EXPECT_THROW(client.get(listener.url()), HttpError);
    EXPECT_GE(msSince(start), 250);
    EXPECT_LT(msSince(start), 5000);

    // The connect itself never completes; the read time-out does not count yet.
    listener.fillQueue();
    HttpClient patient({.connectMs = 300, .readMs = 60000});
    start = Clock::now();
    try {
        patient.get(listener.url());
        ADD_FAILURE() << "no exception";
    } catch (const HttpError& e) {
        // "onnect" matches the word whether or not it starts with a capital.
        EXPECT_NE(std::string(e.what()).find("onnect"), std::string::npos) << e.what();
    }
    EXPECT_GE(msSince(start), 250);
    EXPECT_LT(msSince(start), 5000);
}

// A byte comes every 100 ms, well within the 1000 ms read limit, so only the 700 ms total limit
// can end the request; the quick request afterwards shows the client still works.
TEST(HttpClient, TotalTimeOutEndsAnAnswerThatTricklesIn)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n";
    TestService service;
    // About six seconds of header lines, never silent for long.
    service.setRaw("/trickle", {Raw::trickle(head + "ok", 100)});
    service.setRaw("/quick", {Raw::send(head + "ok")});
    HttpClient client({.readMs = 1000, .totalMs = 700});

    auto start = Clock::now();
    try {
        client.get(service.url("/trickle"));
        ADD_FAILURE() << "no exception";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("700 ms"), std::string::npos) << e.what();
    }
    EXPECT_GE(msSince(start), 650);
    EXPECT_LT(msSince(start), 4000);
    EXPECT_EQ(client.get(service.url("/quick")), "ok");
}

// Exactly 1000 bytes pass. Longer bodies fail with a message naming the limit, whether the excess
// shows in a plain body, in an announced Content-Length of a billion, in a body ended by close, or
// in a chunked body whose first chunk of 0x3e8 = 1000 bytes has one more after it. The 60-second
// stall after each means finishing within 30 s shows the client stopped at the limit.
TEST(HttpClient, BodyLimitFailsALongerBodyWithoutReadingIt)
{
    constexpr std::size_t limit = 1000;
    const std::string exact(limit, 'x');
    const std::string longer(limit + 1, 'x');
    // Each long answer stalls for a minute after passing the limit: a client that read on to the
    // end would wait for it.
    const Raw stall = Raw::pause(60000);
    TestService service;
    service.setPage("/exact", exact);
    service.setPage("/longer", longer);
    service.setRaw("/announced",
                   {Raw::send("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n"), stall});
    service.setRaw("/unannounced",
                   {Raw::send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + longer), stall,
                    Raw::send(longer)});
    service.setRaw("/chunked", {Raw::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                          "3e8\r\n" +
                                          exact + "\r\n1\r\nx\r\n"),
                                stall, Raw::send("0\r\n\r\n")});

    HttpClient client({.bodyBytes = limit});
    EXPECT_EQ(client.get(service.url("/exact")), exact);
    for (const char* path : {"/longer", "/announced", "/unannounced", "/chunked"}) {
        SCOPED_TRACE(path);
        auto start = Clock::now();
        try {
            client.get(service.url(path));
            ADD_FAILURE() << "no exception";
        } catch (const HttpError& e) {
            EXPECT_NE(std::string(e.what()).find("longer than 1000 bytes"), std::string::npos)
                << e.what();
        }
        EXPECT_LT(msSince(start), 30000);
    }
    // The client is fine for the next request.
    EXPECT_EQ(client.get(service.url("/exact")), exact);
}

// A 1200 ms delay lies within the 3000 ms read limit, so the answer is waited for.
TEST(HttpClient, WaitsUpToItsLimitsForALateAnswer)
{
    TestService service;
    service.setRaw(
        "/late", {Raw::pause(1200), Raw::send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlate")});
    HttpClient client({.readMs = 3000});
    EXPECT_EQ(client.get(service.url("/late")), "late");
}

// Pins the defaults used by every test that builds its client from HttpLimits{}.
TEST(HttpClient, EveryRequestIsBoundedByDefault)
{
    const HttpLimits limits;
    EXPECT_EQ(limits.connectMs, 10000);
    EXPECT_EQ(limits.readMs, 15000);
    EXPECT_EQ(limits.totalMs, 30000);
    EXPECT_EQ(limits.bodyBytes, 4u * 1024 * 1024);
}

// Bytes that trickle in at a byte every 100 ms, never 300 ms apart, in every part of an answer:
// each byte counts against the silence, whole lines or not; only a real gap is one.
TEST(HttpClient, AnyByteEndsTheSilence)
{
    struct Case
    {
        const char* name;
        std::vector<Raw> steps;
        std::optional<std::string> body; // nothing: a read time-out
    };
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n";
    const std::string chunkedHead =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const Case cases[] = {
        {"status line",
         {Raw::trickle("HTTP/1.1 200 OK\r\n", 100), Raw::send(head.substr(17) + "ok")},
         "ok"},
        {"header line",
         {Raw::send("HTTP/1.1 200 OK\r\n"), Raw::trickle("X-Slow: 0123456789\r\n", 100),
          Raw::send(head.substr(17) + "ok")},
         "ok"},
        {"chunk-size line",
         {Raw::send(chunkedHead), Raw::trickle("000000000002\r\n", 100),
          Raw::send("ok\r\n0\r\n\r\n")},
         "ok"},
        {"a gap inside a header line",
         {Raw::send("HTTP/1.1 200 OK\r\nX-Slow: 01"), Raw::pause(1500),
          Raw::send("23\r\n" + head.substr(17) + "ok")},
         std::nullopt},
    };
    TestService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.setRaw("/t", c.steps);
        // A fresh client for each case with a 300 ms read limit. Each trickle lasts more than a
        // second, so success shows that every single byte reset the silence.
        HttpClient client({.readMs = 300, .totalMs = 10000});
        auto start = Clock::now();
        if (c.body) {
            EXPECT_EQ(client.get(service.url("/t")), *c.body);
            EXPECT_GE(msSince(start), 1000) << "the trickle took its time";
            continue;
        }
        try {
            client.get(service.url("/t"));
            ADD_FAILURE() << "no exception";
        } catch (const HttpError& e) {
            EXPECT_NE(std::string(e.what()).find("read time-out (no data for 300 ms)"),
                      std::string::npos)
                << e.what();
        }
        // The 1500 ms gap must fail soon after 300 ms, before the gap is over.
        EXPECT_GE(msSince(start), 250);
        EXPECT_LT(msSince(start), 1400);
    }
}

// Each answer is sent and then the connection closed. Bare LF line ends, a body ended by close and
// a chunked body are accepted; a short body, a cut-off head, a head with no end, a non-HTTP answer
// and an empty answer raise.
TEST(HttpClient, AnswersAsServersSendThem)
{
    struct Case
    {
        const char* name;
        std::string answer;
        std::optional<std::string> body; // nothing: get() raises
    };
    const Case cases[] = {
        {"LF-only header lines", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "ok"},
        {"no length, ended by close", "HTTP/1.1 200 OK\r\n\r\nto the end", "to the end"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "abc"},
        {"closed mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", std::nullopt},
        {"closed before the headers end", "HTTP/1.1 200 OK\r\nContent-", std::nullopt},
        {"status line alone", "HTTP/1.1 200 OK\r\n", std::nullopt},
        {"no HTTP at all", "hello\r\n\r\n", std::nullopt},
        {"nothing at all", "", std::nullopt},
    };
    TestService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.setRaw("/r", {Raw::send(c.answer), Raw::close()});
        HttpClient client(HttpLimits{});
        if (c.body) {
            EXPECT_EQ(client.get(service.url("/r")), *c.body);
        } else {
            EXPECT_THROW(client.get(service.url("/r")), HttpError);
        }
    }
}

// Two gets share one connection, and disconnect makes the third open a new one; on a client with
// nothing open it does nothing.
TEST(HttpClient, KeepsTheConnectionUntilDisconnect)
{
    TestService service;
    service.setPage("/p", "x");
    HttpClient client(HttpLimits{});
    client.disconnect(); // harmless with nothing open
    client.get(service.url("/p"));
    client.get(service.url("/p"));
    client.disconnect();
    client.get(service.url("/p"));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    EXPECT_NE(requests[1].connection, requests[2].connection);
}

// The cookie goes back without its attributes, and only from the client that received it.
TEST(HttpClient, SendsBackTheCookiesItWasGiven)
{
    TestService service;
    service.setPage("/login", "ok", 200, "text/html", {{"Set-Cookie", "session=abc; Path=/"}});
    service.setPage("/next", "ok");
    HttpClient client(HttpLimits{});
    client.get(service.url("/login"));
    client.get(service.url("/next"));
    EXPECT_EQ(service.requests().at(1).header("Cookie"), "session=abc");
    HttpClient other(HttpLimits{});
    other.get(service.url("/next"));
    EXPECT_EQ(service.requests().at(2).header("Cookie"), std::nullopt);
}

// Both spellings of the proxy variable point at port 1, where nothing serves, so getting the page
// shows the client connects directly. They are removed right after the request, before the checks
// on the body.
TEST(HttpClient, IgnoresProxySettingsOfTheEnvironment)
{
    TestService service;
    service.setPage("/p", "direct");
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    HttpClient client(HttpLimits{});
    std::string body;
    EXPECT_NO_THROW(body = client.get(service.url("/p")));
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    EXPECT_EQ(body, "direct");
}
