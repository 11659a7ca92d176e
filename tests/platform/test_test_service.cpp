// The local test service itself: the tests of the HTTP client, the socket and the downloader
// lean on what it sends and records, so its file serving and bookkeeping are checked here.
#include "client_socket.h"
#include "service_routes.h"
#include "test_service.h"

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// One exchange on a connection of its own: the request as given, the answer up to the close.
std::string talk(const TestService& service, const std::string& request)
{
    ClientSocket socket;
    socket.setHost("127.0.0.1");
    socket.setPort(service.port());
    socket.open(5000);
    socket.sendText(request);
    std::string answer;
    char buffer[4096];
    // Reads until receiveBuf returns zero or less, so a request must ask for the connection to
    // close, or the loop runs until the 30000 timeout.
    for (int n; (n = socket.receiveBuf(buffer, sizeof buffer, 30000)) > 0;)
        answer.append(buffer, n);
    return answer;
}

std::string get(const std::string& target, const std::string& extra = {})
{
    // Connection: close ends talk's read loop. Each extra header line must already end in CRLF.
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "Connection: close\r\n\r\n";
}

class TestServiceFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        // 3000 bytes that cycle from a to z, so every slice can be told apart by its offset. For
        // example, byte 1000 is 'a' + 1000 % 26 = 'a' + 12 = 'm'.
        for (int i = 0; i < 3000; ++i)
            content += static_cast<char>('a' + i % 26);
        fs::create_directories(root / "up");
        std::ofstream(root / "up" / "a b.exe", std::ios::binary) << content;
        // secret.txt sits in the root, outside the folder served as /up/, so it is the target of
        // the escape attempts below.
        std::ofstream(root / "secret.txt") << "secret";
        service.setFile("/file", root / "up" / "a b.exe");
        service.setFolder("/up/", root / "up");
    }

    QTemporaryDir dir;
    fs::path root;
    std::string content;
    TestService service;
};

} // namespace

TEST_F(TestServiceFiles, HeadGivesTheLengthWithoutBody)
{
    std::string answer =
        talk(service, "HEAD /file HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_NE(answer.find("\r\nContent-Length: 3000\r\n"), std::string::npos) << answer;
    // HEAD reports the whole file's length, but the answer stops after the blank line, with no
    // body.
    EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << answer;
}

TEST_F(TestServiceFiles, RangesAsTheDownloaderAsksForThem)
{
    struct Case
    {
        std::string range; // header line, empty for none
        std::string status;
        std::string contentRange; // empty: no such line
        std::string body;
    };
    const Case cases[] = {
        {"", "200 OK", "", content},
        {"RANGE: bytes=1000-", "206 Partial Content", "bytes 1000-2999/3000", content.substr(1000)},
        {"range: bytes=0-", "206 Partial Content", "bytes 0-2999/3000", content},
        {"Range: bytes=10-19", "206 Partial Content", "bytes 10-19/3000", content.substr(10, 10)},
        {"Range: bytes=2999-", "206 Partial Content", "bytes 2999-2999/3000", content.substr(2999)},
        {"Range: bytes=3000-", "416 Range Not Satisfiable", "bytes */3000", ""},
        {"Range: bytes=5000-", "416 Range Not Satisfiable", "bytes */3000", ""},
        {"Range: lines=1-", "200 OK", "", content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        std::string answer = talk(service, get("/file", c.range.empty() ? "" : c.range + "\r\n"));
        auto end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        // The head keeps the last header's CRLF, so every header search can be anchored on CRLF at
        // both ends.
        std::string head = answer.substr(0, end + 2);
        EXPECT_TRUE(head.starts_with("HTTP/1.1 " + c.status + "\r\n")) << head;
        if (c.contentRange.empty())
            EXPECT_EQ(head.find("Content-Range"), std::string::npos) << head;
        else
            EXPECT_NE(head.find("\r\nContent-Range: " + c.contentRange + "\r\n"), std::string::npos)
                << head;
        // The length must match the slice, for example 10 for bytes=10-19 and 0 for a 416 answer.
        EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n"),
                  std::string::npos)
            << head;
        EXPECT_EQ(answer.substr(end + 4), c.body);
    }
}

TEST_F(TestServiceFiles, FolderServesItsFilesAndNothingOutside)
{
    // The downloader sends names unescaped, the HTTP client escaped: both find the file.
    EXPECT_TRUE(talk(service, get("/up/a b.exe")).ends_with(content));
    EXPECT_TRUE(talk(service, get("/up/a%20b.exe")).ends_with(content));
    for (std::string target :
         {"/up/../secret.txt", "/up/%2E%2E/secret.txt", "/up/missing", "/elsewhere"}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(talk(service, get(target)).starts_with("HTTP/1.1 404 ")) << target;
    }
}

TEST(TestService, RecordsEveryRequestAsSent)
{
    TestService service;
    service.setPage("/p", "page", 200, "text/plain", {{"X-Extra", "1"}});
    const std::string first = "GET /p?a=1&b=%20 HTTP/1.1\r\nHost: h\r\nx-lower:  v \r\n\r\n";
    const std::string second = "POST /p HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\n"
                               "data";
    // Both requests go out in one send. The first has no Connection header, so the service answers
    // it and keeps reading on the same connection.
    std::string answer = talk(service, first + second);
    // Both on one kept-alive connection; the second asked for the close.
    EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
                      "X-Extra: 1\r\n\r\npage"
                      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
                      "X-Extra: 1\r\nConnection: close\r\n\r\npage");
    ASSERT_TRUE(service.waitForRequests(2, 1000));
    auto r = service.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].method, "GET");
    EXPECT_EQ(r[0].target, "/p?a=1&b=%20");
    EXPECT_EQ(r[0].path(), "/p");
    EXPECT_EQ(r[0].query(), "a=1&b=%20");
    // Header lines are recorded exactly as sent, spaces included, while header() matches the name
    // in any case and trims the value.
    EXPECT_EQ(r[0].headers, (std::vector<std::string>{"Host: h", "x-lower:  v "}));
    EXPECT_EQ(r[0].header("X-LOWER"), "v");
    EXPECT_EQ(r[0].head, first);
    EXPECT_EQ(r[1].method, "POST");
    // The POST body is read by its Content-Length of 4.
    EXPECT_EQ(r[1].body, "data");
    EXPECT_EQ(r[0].connection, r[1].connection);

    service.clearRequests();
    auto start = std::chrono::steady_clock::now();
    // With the record emptied, the wait runs out its full 200 ms. The 150 ms bound leaves slack
    // for the timer.
    EXPECT_FALSE(service.waitForRequests(1, 200));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST(TestService, HandlersRawAnswersAndUnknownPaths)
{
    TestService service;
    // A response with an empty content type gets no Content-Type line, as the expected answer
    // below shows.
    service.setHandler("/h", [](const TestService::Request& r) {
        TestService::Response response;
        response.status = r.method == "HEAD" ? 204 : 201;
        response.contentType = "";
        response.body = r.query();
        return response;
    });
    // Raw steps are played byte for byte. After close, the last send never goes out.
    service.setRaw("/raw", {TestService::RawStep::send("HTTP/1.0 200 OK\nX: y\n\nbody"),
                            TestService::RawStep::close(), TestService::RawStep::send("never")});
    service.setHandler("/throws", [](const TestService::Request&) -> TestService::Response {
        throw std::runtime_error("broken handler");
    });

    EXPECT_EQ(talk(service, get("/h?q=1")),
              "HTTP/1.1 201 Created\r\nContent-Length: 3\r\nConnection: close\r\n\r\nq=1");
    EXPECT_EQ(talk(service, get("/raw")), "HTTP/1.0 200 OK\nX: y\n\nbody");
    // An exception from a handler becomes a 500 answer rather than ending the service.
    EXPECT_TRUE(talk(service, get("/throws")).starts_with("HTTP/1.1 500 "));
    EXPECT_TRUE(talk(service, get("/nothing")).starts_with("HTTP/1.1 404 Not Found\r\n"));
    service.remove("/h");
    EXPECT_TRUE(talk(service, get("/h")).starts_with("HTTP/1.1 404 "));
}

TEST(TestService, StopsWhileAnswersAreStillPlaying)
{
    auto start = std::chrono::steady_clock::now();
    ClientSocket socket;
    {
        TestService service;
        // The pause would hold the connection for 60 s. Waiting for the request ensures the pause
        // has begun before the service is destroyed at the end of the block.
        service.setRaw("/slow", {TestService::RawStep::pause(60000)});
        socket.setHost("127.0.0.1");
        socket.setPort(service.port());
        socket.open(5000);
        socket.sendText(get("/slow"));
        ASSERT_TRUE(service.waitForRequests(1, 5000));
    }
    // Destroying the service must cut the pause short and close the connection, which the client
    // then reads as zero bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    char c;
    EXPECT_EQ(socket.receiveBuf(&c, 1, 5000), 0);
}

TEST(TestService, RoutesOfTheProgramServeTheRootFolder)
{
    QTemporaryDir dir;
    std::ofstream(fs::path(dir.path().toStdString()) / "index.htm") << "<p>index</p>";
    TestService service;
    registerServiceRoutes(service, dir.path().toStdString());
    std::string answer = talk(service, get("/index.htm"));
    // The root folder's .htm files are served as text/html.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with("<p>index</p>"));
}
