#include "client_socket.h"
#include "test_service.h"
#include "unanswered_listener.h"

#include <chrono>
#include <gtest/gtest.h>

using Raw = TestService::RawStep;
using Clock = std::chrono::steady_clock;

namespace {

// A request for /r, the path that every raw script below is set on.
const std::string request = "GET /r HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

void openTo(ClientSocket& socket, const TestService& service)
{
    socket.setHost("127.0.0.1");
    socket.setPort(service.port());
    // Connects with a deadline of 5000 ms.
    socket.open(5000);
}

// Reads one line the way the downloader does: a wait, then one byte, until CR LF.
std::string readLine(ClientSocket& socket)
{
    std::string line;
    while (socket.active() && socket.waitForData(5000)) {
        auto byte = socket.readByte(5000);
        if (!byte)
            break;
        line += static_cast<char>(*byte);
        if (line.ends_with("\r\n"))
            return line;
    }
    return {};
}

// Reads block by block until receiveBuf returns 0 or less, so the end of the stream and a run-out
// wait both stop it; no read may exceed the block size.
std::string receiveAll(ClientSocket& socket, int block)
{
    std::string all;
    std::string buffer(block, '\0');
    for (int n; (n = socket.receiveBuf(buffer.data(), block, 5000)) > 0;) {
        EXPECT_LE(n, block);
        all.append(buffer.data(), n);
    }
    return all;
}

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

TEST(ClientSocket, SendsTheWholeTextAsItStands)
{
    TestService service;
    service.setPage("/r", "x");
    ClientSocket socket;
    openTo(socket, service);
    EXPECT_TRUE(socket.active());
    // Non-ASCII bytes, spaces in the path and an upper-case header name must all reach the service
    // byte for byte.
    const std::string text = "GET /r dir/a b\xB2\xE2.exe HTTP/1.1\r\nRANGE: bytes=1000-\r\n"
                             "Host: srv\r\n\r\n";
    socket.sendText(text);
    ASSERT_TRUE(service.waitForRequests(1, 5000));
    EXPECT_EQ(service.requests()[0].head, text);
}

TEST(ClientSocket, ByteAtATimeNeverTakesABytePastTheLineEnd)
{
    TestService service;
    // Header lines and body in one send, so all of it is waiting in the socket at once.
    service.setRaw("/r", {Raw::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-3/4"
                                    "\r\n\r\n\r\nBODY"),
                          Raw::close()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);
    EXPECT_EQ(readLine(socket), "HTTP/1.1 206 Partial Content\r\n");
    EXPECT_EQ(readLine(socket), "Content-Range: bytes 0-3/4\r\n");
    EXPECT_EQ(readLine(socket), "\r\n");
    char buffer[64];
    // After three line reads, a single block read gets everything that is left.
    int n = socket.receiveBuf(buffer, sizeof buffer, 5000);
    // Up to the blank line: the body's own leading CR LF is still there for the block read.
    EXPECT_EQ(std::string(buffer, n), "\r\nBODY");
}

TEST(ClientSocket, EndOfTheConnection)
{
    TestService service;
    service.setRaw("/r", {Raw::send("ab"), Raw::close()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);
    EXPECT_EQ(receiveAll(socket, 4096), "ab");
    // The end reads as nothing, but the peer's close leaves our side open.
    EXPECT_TRUE(socket.waitForData(1000));
    EXPECT_EQ(socket.readByte(1000), std::nullopt);
    char c;
    EXPECT_EQ(socket.receiveBuf(&c, 1, 5000), 0);
    EXPECT_TRUE(socket.active());
    socket.close();
    EXPECT_FALSE(socket.active());
    socket.close(); // no-op when closed
    // A closed socket has no data to wait for, even with a zero wait.
    EXPECT_FALSE(socket.waitForData(0));
}

TEST(ClientSocket, TimeOutGivesNothingAndLeavesTheByteForLater)
{
    TestService service;
    service.setRaw("/r", {Raw::pause(1500), Raw::send("Z"), Raw::close()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);

    auto start = Clock::now();
    // The service pauses 1500 ms before its byte, so both 300 ms waits run out, each lasting at
    // least about 250 ms and ending well before the byte arrives.
    EXPECT_FALSE(socket.waitForData(300));
    EXPECT_GE(msSince(start), 250);
    start = Clock::now();
    EXPECT_EQ(socket.readByte(300), std::nullopt);
    EXPECT_GE(msSince(start), 250);
    EXPECT_LT(msSince(start), 1200);
    EXPECT_TRUE(socket.active());

    // The late byte is still delivered, and the close after it reads as nullopt.
    EXPECT_EQ(socket.readByte(5000), 'Z');
    EXPECT_EQ(socket.readByte(5000), std::nullopt);
}

TEST(ClientSocket, ReceiveBufWaitsForTheFirstByteAndGivesWhatIsThere)
{
    TestService service;
    std::string body(100000, '\0');
    // Byte values from i*7 make any loss or reordering show up in the comparison; the 300 ms pause
    // makes the first read wait.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7);
    service.setRaw("/r", {Raw::pause(300), Raw::send(body), Raw::close()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);
    EXPECT_EQ(receiveAll(socket, 4096), body);
}

TEST(ClientSocket, SocketErrorClosesAndRaises)
{
    TestService service;
    service.setRaw("/r", {Raw::send("x"), Raw::reset()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);
    ASSERT_TRUE(socket.waitForData(5000));
    // The reset may come right behind the byte; either the byte or the error comes first.
    char buffer[16];
    bool raised = false;
    try {
        // Keeps reading until the reset surfaces as a SocketError.
        while (socket.receiveBuf(buffer, sizeof buffer, 5000) > 0) {
        }
    } catch (const SocketError&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(socket.active());
    // After the error has closed the socket, every further receive or send raises again.
    EXPECT_THROW(socket.receiveBuf(buffer, sizeof buffer, 5000), SocketError);
    EXPECT_THROW(socket.sendText("x"), SocketError);
}

TEST(ClientSocket, SendingToAResetPeerRaisesInsteadOfKillingTheProgram)
{
    TestService service;
    service.setRaw("/r", {Raw::reset()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);
    ASSERT_TRUE(socket.waitForData(5000)); // the reset has arrived
    const std::string block(65536, 'x');
    // One 64 KiB block may still be accepted locally by a reset peer's socket; a hundred of them
    // must hit the error, and it must come as SocketError rather than end the process.
    auto sendMany = [&] {
        for (int i = 0; i < 100; ++i)
            socket.sendText(block);
    };
    EXPECT_THROW(sendMany(), SocketError);
    EXPECT_FALSE(socket.active());
}

TEST(ClientSocket, OpenFailuresRaise)
{
    // The port of a service that has already been destroyed, so a connection to it is refused.
    int refused;
    {
        TestService gone;
        refused = gone.port();
    }
    struct Case
    {
        std::string host;
        int port;
    };
    // A host text with a scheme or a port in it, as a badly split address gives, cannot resolve.
    for (const Case& c :
         {Case{"127.0.0.1", refused}, Case{"https:", 80}, Case{"127.0.0.1:8080", 80},
          Case{"no-such-host.invalid", 80}, Case{"", 80}}) {
        SCOPED_TRACE(c.host);
        ClientSocket socket;
        socket.setHost(c.host);
        socket.setPort(c.port);
        EXPECT_THROW(socket.open(5000), SocketError);
        EXPECT_FALSE(socket.active());
    }
}

TEST(ClientSocket, OpensAgainAfterCloseAndResolvesNames)
{
    TestService service;
    service.setPage("/r", "x");
    ClientSocket socket;
    socket.setHost("localhost");
    socket.setPort(service.port());
    EXPECT_EQ(socket.host(), "localhost");
    socket.open(5000);
    socket.sendText("HEAD /r HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_TRUE(service.waitForRequests(1, 5000));
    socket.close();
    // Opening again after close makes a new connection, as the connection recorded for each
    // request shows.
    socket.open(5000);
    socket.sendText(request);
    ASSERT_TRUE(service.waitForRequests(2, 5000));
    auto requests = service.requests();
    EXPECT_NE(requests[0].connection, requests[1].connection);
}

TEST(ClientSocket, ReceiveWithALimitGivesWhatIsThereAndNothingWhenTheWaitRunsOut)
{
    TestService service;
    service.setRaw("/r", {Raw::send("abc"), Raw::pause(1500), Raw::send("Z"), Raw::close()});
    ClientSocket socket;
    openTo(socket, service);
    socket.sendText(request);
    char buffer[16];
    std::string got;
    while (got.size() < 3) {
        int n = socket.receiveBuf(buffer, sizeof buffer, 5000);
        ASSERT_GT(n, 0);
        got.append(buffer, n);
    }
    EXPECT_EQ(got, "abc");
    auto start = Clock::now();
    // A wait that runs out is no end of the stream.
    EXPECT_EQ(socket.receiveBuf(buffer, sizeof buffer, 300), -1);
    EXPECT_GE(msSince(start), 250);
    EXPECT_TRUE(socket.active());
    // The late byte still arrives after the run-out wait, and then the close reads as 0.
    EXPECT_EQ(socket.receiveBuf(buffer, sizeof buffer, 5000), 1);
    EXPECT_EQ(buffer[0], 'Z');
    EXPECT_EQ(socket.receiveBuf(buffer, sizeof buffer, 5000), 0);
}

TEST(ClientSocket, AConnectionThatIsNeverAnsweredFailsAtItsDeadline)
{
    UnansweredListener listener;
    ClientSocket socket;
    socket.setHost("127.0.0.1");
    socket.setPort(listener.port());
    auto start = Clock::now();
    int asked = 0;
    // The callback always says go on, so open() waits out its 600 ms deadline and then raises;
    // asked counts the slices.
    EXPECT_THROW(socket.open(600, [&asked] { return ++asked > 0; }), SocketError);
    EXPECT_GE(msSince(start), 550);
    EXPECT_LT(msSince(start), 3000);
    EXPECT_FALSE(socket.active());
    // Asked every slice while it waited.
    EXPECT_GE(asked, 5);
}

TEST(ClientSocket, AConnectThatIsGivenUpOnEndsWithinASlice)
{
    UnansweredListener listener;
    ClientSocket socket;
    socket.setHost("127.0.0.1");
    socket.setPort(listener.port());
    auto start = Clock::now();
    long long givenUpAt = -1;
    // The callback says go on for the first 200 ms and then gives up: open() returns false instead
    // of raising, and does so within 100 ms of being given up on.
    EXPECT_FALSE(socket.open(10000, [&] {
        if (msSince(start) < 200)
            return true;
        givenUpAt = msSince(start);
        return false;
    }));
    EXPECT_LT(msSince(start) - givenUpAt, 100);
    EXPECT_LT(msSince(start), 1000);
    EXPECT_FALSE(socket.active());
}
