/*
 * Tests DownloadFile against a scripted HTTP service on the loopback address. Each test sets what
 * the service answers to HEAD and GET, runs one download over a real socket into a temporary
 * folder, then checks the returned flag, the log text the RecordingObserver gathered, the requests
 * the service saw and the bytes left on disk. The Downloader fixture owns the service, folder,
 * socket and observer, so every test starts fresh, and the parameterized suites reuse it with
 * tables of cases. As the expectations show, a download sends HEAD for the length, then a GET
 * whose range starts at the local file's size, and appends what arrives.
 */
#include "codepage.h"
#include "download_socket.h"
#include "downloader.h"
#include "file_bytes.h"
#include "recording_observer.h"
#include "test_service.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace {

using Raw = TestService::RawStep;

// The exact User-Agent line both requests must carry; the request test compares whole request
// heads, so any change to the downloader's header text shows up there.
const std::string UserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n";

// Builds size pseudo-random bytes from a linear congruential step with a fixed seed. The seed and
// step never change, so content(42) equals the first 42 bytes of content(50000); the tests rely on
// this when they treat a prefix as a partly downloaded file.
std::string content(std::size_t size)
{
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // Only the top byte of each state is kept, because the low bits of such a generator repeat
        // with short periods.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Large files are compared by hash so that a failing check prints two short values instead of
// megabytes.
QByteArray sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256);
}

// lengthLine may be empty or malformed on purpose; when it is not empty it must bring its own
// CRLF, since the blank line that ends the headers follows directly.
std::string headAnswer(const std::string& lengthLine)
{
    return "HTTP/1.1 200 OK\r\n" + lengthLine + "Accept-Ranges: bytes\r\n\r\n";
}

class Downloader : public ::testing::Test
{
protected:
    // folder ends with a slash so that paths can be joined by plain concatenation; the update
    // subfolder must exist before DownloadFile opens files in it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        std::filesystem::create_directory(folder + "update");
    }

    // One download over a real socket to the test service's port.
    bool download(const std::string& address, const std::string& localPath)
    {
        // The port is passed apart from the address; the address test below shows that a port
        // written in the address is not used.
        return DownloadFile(socket, address, localPath, service.port(), observer);
    }

    // The address never names a port, so it reaches the service only through the port argument.
    std::string address(const std::string& path) const { return "http://127.0.0.1/" + path; }
    std::string local(const std::string& name) const { return folder + "update/" + name; }
    // The whole log text is compared in the tests, so an empty string means nothing at all was
    // logged.
    QString log() const { return observer.logText(); }

    // HEAD and GET of path answered by the scripted bytes.
    void script(const std::string& path, std::vector<Raw> head, std::vector<Raw> get)
    {
        // The handler copies both step lists, so they outlive this call. Any method other than
        // HEAD gets the GET steps.
        service.setHandler("/" + path, [head, get](const TestService::Request& r) {
            TestService::Response response;
            response.raw = r.method == "HEAD" ? head : get;
            return response;
        });
    }

    TestService service;
    QTemporaryDir dir;
    std::string folder;
    // A single socket object serves every download in a test, including the second download after
    // a failure or an abort.
    ClientSocketConnection socket;
    RecordingObserver observer;
};

// localBytes counts how many of the served file's first bytes exist locally before the download; 0
// means no local file is written at all.
struct RequestCase
{
    const char* name;
    std::size_t localBytes;
};

// Lets gtest print a failing case by its name instead of its fields.
void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloaderRequests : public Downloader, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(DownloaderRequests, SendsBothRequestsByteForByteAndAppendsTheRest)
{
    const std::size_t total = 50000;
    const std::string file = content(total);
    // A blank and bytes above 127 go into the request lines as they are.
    const std::string name = "up/a b\xB2\xE2.exe";
    writeBytes(folder + "served.bin", file);
    service.setFile("/" + name, folder + "served.bin");
    const std::size_t have = GetParam().localBytes;
    // The NewFile case writes no file, so the downloader has to create it.
    if (have > 0)
        writeBytes(local("a.exe"), file.substr(0, have));

    ASSERT_TRUE(download(address(name), local("a.exe")));

    auto requests = service.requests();
    // Exactly one HEAD and one GET; a retry or a third request fails here.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].head, "HEAD /" + name +
                                    " HTTP/1.1\r\n"
                                    "Pragma: no-cache\r\n"
                                    "Cache-Control: no-cache\r\n" +
                                    UserAgent + "Host: 127.0.0.1\r\n\r\n");
    // The range is open-ended and starts at the local size: "RANGE: bytes=0-" for NewFile and
    // "RANGE: bytes=1000-" for Resumed.
    EXPECT_EQ(requests[1].head,
              "GET /" + name +
                  " HTTP/1.1\r\n"
                  "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" +
                  UserAgent + "RANGE: bytes=" + std::to_string(have) +
                  "-\r\nHost: 127.0.0.1\r\n\r\n");
    // HEAD and GET arrive on different connections, so the downloader has to reconnect between
    // them.
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_EQ(sha256(readBytes(local("a.exe"))), sha256(file));
    // Only the completion line starts with the local path converted by fromCp936; the failure
    // lines in the other tests start with the name taken from the address.
    EXPECT_EQ(log(), fromCp936(local("a.exe")) + QStringLiteral("文件下载完成\n"));

    // Every block is reported, growing by at most a block, the last with the whole part; then
    // the end of the body, so that progress held back shows.
    const auto part = static_cast<std::int32_t>(total - have);
    // part is 50000 for NewFile and 49000 for Resumed: progress counts only the bytes of this GET,
    // not the whole file.
    ASSERT_FALSE(observer.progressValues.empty());
    std::int32_t before = 0;
    for (const auto& [partSize, recvSize] : observer.progressValues) {
        EXPECT_EQ(partSize, part);
        EXPECT_GT(recvSize, before);
        EXPECT_LE(recvSize - before, 4096);
        before = recvSize;
    }
    EXPECT_EQ(observer.progressValues.back(), std::make_pair(part, part));
    EXPECT_EQ(observer.ends, 1);
}

// The third argument names each instantiated test after its case, for example
// Files/DownloaderRequests.SendsBothRequestsByteForByteAndAppendsTheRest/Resumed.
INSTANTIATE_TEST_SUITE_P(Files, DownloaderRequests,
                         ::testing::Values(RequestCase{"NewFile", 0}, RequestCase{"Resumed", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// One server answer per case: what the download gives, what it logs and what the file holds.
struct AnswerCase
{
    const char* name;
    std::string head;       // the HEAD answer's bytes; the service closes after them
    std::string get;        // the GET answer's bytes, likewise
    std::size_t localBytes; // the local file's size before (its first bytes of "file")
    // The value DownloadFile must return.
    bool result;
    const char* logSuffix;  // the only log line, after the path; empty: no line
    std::size_t bytesAfter; // the local file's size after
};

// The served file for the answer table; each local file and each expected result is a prefix of
// it.
const std::string file42 = content(42);

// A 206 answer that always claims bytes 0-41 of 42; extra carries the length line under test, and
// the body follows the blank line as given, even when it is shorter or longer than the length line
// says.
std::string rangeAnswer(const std::string& extra, const std::string& body)
{
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-41/42\r\n" + extra + "\r\n" +
           body;
}

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloaderAnswers : public Downloader, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(DownloaderAnswers, EndAsTheServerAnswered)
{
    const AnswerCase& c = GetParam();
    // Each side is a single send, after which the service closes, so the body ends where the
    // case's bytes end.
    script("f.bin", {Raw::send(c.head)}, {Raw::send(c.get)});
    if (c.localBytes > 0)
        writeBytes(local("f.bin"), file42.substr(0, c.localBytes));

    bool result = download(address("f.bin"), local("f.bin"));

    EXPECT_EQ(result, c.result);
    QString expectedLog;
    if (*c.logSuffix) {
        // Picks the start of the expected line: the converted local path before Complete, the
        // plain name "f.bin" before any other suffix. For Failed the whole log is "f.bin" followed
        // by that suffix and a newline.
        QString start = QString(c.logSuffix).startsWith(QStringLiteral("文件下载完成"))
                            ? fromCp936(local("f.bin"))
                            : QStringLiteral("f.bin");
        expectedLog = start + QString::fromUtf8(c.logSuffix) + "\n";
    }
    EXPECT_EQ(log(), expectedLog);
    // The file must exist in every case, failures included, because it is created before any
    // connection is made.
    ASSERT_TRUE(std::filesystem::exists(local("f.bin")));
    EXPECT_EQ(std::filesystem::file_size(local("f.bin")), c.bytesAfter);
    // Whatever was written must be a prefix of the served bytes, so surplus or garbage bytes
    // written past the part fail here.
    EXPECT_EQ(readBytes(local("f.bin")), file42.substr(0, c.bytesAfter));
}

// The three log suffixes the table expects. Complete is also found by prefix in the test bodies to
// decide how the line starts.
const char* const Failed = "服务器连接失败，取消下载";
const char* const Complete = "文件下载完成";
const char* const PartDone = "实际收到文件长度大于服务器标识长度，跳过下载";

// Each case gives one HEAD answer and one GET answer; the comments inside the list explain the
// groups.
INSTANTIATE_TEST_SUITE_P(
    Answers, DownloaderAnswers,
    ::testing::Values(
        AnswerCase{"Whole", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, true, Complete, 42},
        // The length line's name in any case, blanks after the value.
        AnswerCase{"LowerCaseLength", headAnswer("content-length: 42\r\n"),
                   rangeAnswer("content-length: 42\r\n", file42), 0, true, Complete, 42},
        AnswerCase{"UpperCaseLength", headAnswer("CONTENT-LENGTH: 42  \r\n"),
                   rangeAnswer("CONTENT-LENGTH: 42 \t\r\n", file42), 0, true, Complete, 42},
        // Without a blank after the colon the HEAD answer gives no length at all.
        AnswerCase{"LengthWithoutBlank", headAnswer("Content-Length:42\r\n"),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        AnswerCase{"LengthNotANumber", headAnswer("Content-Length: abc\r\n"),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        AnswerCase{"LengthTooLarge", headAnswer("Content-Length: 2147483648\r\n"),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        AnswerCase{"HeadWithoutLength", headAnswer(""),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        // A body of unknown length: nothing is written.
        AnswerCase{"GetWithoutLength", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("", file42), 0, false, Failed, 0},
        AnswerCase{"ChunkedBody", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("Transfer-Encoding: chunked\r\n", "2a\r\n" + file42 + "\r\n0\r\n\r\n"),
                   0, false, Failed, 0},
        AnswerCase{"GetLengthNotANumber", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("Content-Length: 4x2\r\n", file42), 10, false, Failed, 10},
        // A server without ranges: no log line, nothing written, a partial file keeps its size.
        AnswerCase{"NoRangeNewFile", headAnswer("Content-Length: 42\r\n"),
                   "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n" + file42, 0, false, "", 0},
        AnswerCase{"NoRangePartialFile", headAnswer("Content-Length: 42\r\n"),
                   "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n" + file42, 17, false, "", 17},
        // The part ends before the file and the server closes: the part counts as done.
        AnswerCase{"PartEndsEarly", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("Content-Length: 30\r\n", file42.substr(0, 30)), 0, true, PartDone,
                   30},
        // More bytes than announced: the surplus is not written.
        AnswerCase{"SurplusAfterThePart", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("Content-Length: 30\r\n", file42.substr(0, 30) + "garbage"), 0,
                   true, PartDone, 30},
        // The connection ends inside the body: failure, the bytes stay.
        AnswerCase{"CloseInTheBody", headAnswer("Content-Length: 42\r\n"),
                   rangeAnswer("Content-Length: 42\r\n", file42.substr(0, 25)), 0, false, Failed,
                   25},
        // Lines ended by LF alone never end the headers.
        AnswerCase{"LfOnlyHeaders", "HTTP/1.1 200 OK\nContent-Length: 42\n\n",
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        AnswerCase{"HeadersCutShort", "HTTP/1.1 200 OK\r\nContent-Length: 42\r\n",
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        // Limits on the header reads.
        AnswerCase{"HeaderLineTooLong",
                   headAnswer("Content-Length: 42\r\nX-Long: " + std::string(9000, 'x') + "\r\n"),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        AnswerCase{"TooManyHeaderLines",
                   [] {
                       // With the status line, the length line and Accept-Ranges, this makes 123
                       // header lines, which must fail.
                       std::string lines;
                       for (int i = 0; i < 120; ++i)
                           lines += "X-Line-" + std::to_string(i) + ": y\r\n";
                       return headAnswer("Content-Length: 42\r\n" + lines);
                   }(),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, false, Failed, 0},
        AnswerCase{"ManyButFewEnoughHeaderLines",
                   [] {
                       // This makes 93 header lines, which must still pass, so the limit on header
                       // lines lies between these two counts.
                       std::string lines;
                       for (int i = 0; i < 90; ++i)
                           lines += "X-Line-" + std::to_string(i) + ": y\r\n";
                       return headAnswer("Content-Length: 42\r\n" + lines);
                   }(),
                   rangeAnswer("Content-Length: 42\r\n", file42), 0, true, Complete, 42}),
    [](const auto& info) { return std::string(info.param.name); });

// The local file already holds all 1000 bytes, so the range sent starts at the end of the file.
TEST_F(Downloader, ACompleteFileEndsRightAfterTheHeadersWithoutAReceive)
{
    const std::string file = content(1000);
    writeBytes(local("done.bin"), file);
    // The answer a server gives to a range past the end; the connection then stays silent, so a
    // receive would hang here.
    script("done.bin", {Raw::send(headAnswer("Content-Length: 1000\r\n"))},
           {Raw::send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n"
                      "Content-Length: 5\r\n\r\n"),
            Raw::pause(3000), Raw::send("oops!")});
    // The GET answer pauses 3000 ms before its body; finishing within 1500 ms shows that no body
    // receive waited through that pause.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(download(address("done.bin"), local("done.bin")));
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(log(), fromCp936(local("done.bin")) + QStringLiteral("文件下载完成\n"));
    // The file is left exactly as it was; neither the 416 body nor "oops!" is appended.
    EXPECT_EQ(readBytes(local("done.bin")), file);
}

TEST_F(Downloader, ACloseInTheBodyLeavesTheBytesAndTheNextDownloadResumesAfterThem)
{
    const std::size_t total = 300000;
    const std::string file = content(total);
    // The cut is not a multiple of any block size, so the resume offset has to come from the file
    // size and not from a count of whole blocks.
    const std::size_t cut = 123457;
    script("big.bin", {Raw::send(headAnswer("Content-Length: 300000\r\n"))},
           {Raw::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-299999/300000\r\n"
                      "Content-Length: 300000\r\n\r\n" +
                      file.substr(0, cut)),
            Raw::close()});
    EXPECT_FALSE(download(address("big.bin"), local("big.bin")));
    EXPECT_EQ(log(), QStringLiteral("big.bin服务器连接失败，取消下载\n"));
    EXPECT_EQ(readBytes(local("big.bin")), file.substr(0, cut));

    writeBytes(folder + "served.bin", file);
    service.setFile("/big.bin", folder + "served.bin");
    // Clearing requests and log entries makes the checks below see only the second download.
    service.clearRequests();
    observer.entries.clear();
    EXPECT_TRUE(download(address("big.bin"), local("big.bin")));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second GET must ask for bytes from the cut on, proving the resume uses the kept bytes.
    EXPECT_EQ(requests[1].header("RANGE"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(sha256(readBytes(local("big.bin"))), sha256(file));
}

// Only the first 8192 bytes arrive before a 5000 ms pause, which leaves time to abort in between.
TEST_F(Downloader, AnAbortInTheBodyEndsTheFileAndTheNextDownloadRuns)
{
    const std::string file = content(200000);
    writeBytes(folder + "served.bin", file);
    script("slow.bin", {Raw::send(headAnswer("Content-Length: 200000\r\n"))},
           {Raw::send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-199999/200000\r\n"
                      "Content-Length: 200000\r\n\r\n" +
                      file.substr(0, 8192)),
            Raw::pause(5000), Raw::send(file.substr(8192))});
    // The user aborts as soon as the first block shows, as a click handled then would.
    observer.onProgress = [this] { observer.abortRequested = true; };
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(download(address("slow.bin"), local("slow.bin")));
    // Finishing well before the pause ends shows the abort is acted on without waiting for more
    // data.
    EXPECT_LT(t.elapsed(), 3000) << "the abort waited for the next block";
    EXPECT_EQ(log(), QString()) << "an abort is logged by whoever asked for it";
    std::size_t kept = std::filesystem::file_size(local("slow.bin"));
    EXPECT_GT(kept, 0u);
    // At most the first send can have been written, since the abort came before the pause ended.
    EXPECT_LE(kept, 8192u);
    // The abort takes effect after the first progress report, so there is no second report.
    EXPECT_EQ(observer.progressValues.size(), 1u);
    EXPECT_TRUE(observer.abortRequested);

    // Without clearing the hook, the second download would abort itself on its first block.
    observer.onProgress = nullptr;
    service.setFile("/slow.bin", folder + "served.bin");
    EXPECT_TRUE(download(address("slow.bin"), local("slow.bin")));
    // starts counts both downloads, the aborted one included.
    EXPECT_EQ(observer.starts, 2);
    EXPECT_FALSE(observer.abortRequested) << "a new download forgets the abort";
    EXPECT_EQ(sha256(readBytes(local("slow.bin"))), sha256(file));
}

// Each address fails before any request: the expected log shows which part of the address is taken
// as the name.
TEST_F(Downloader, AddressesThatCannotBeReachedEndThroughTheFailurePath)
{
    struct Case
    {
        const char* address;
        const char* logged;
    };
    // A port stays in the host text and https is no scheme here: neither host resolves.
    const Case cases[] = {{"http://127.0.0.1:8080/up/a.exe", "up/a.exe"},
                          {"https://127.0.0.1/up/a.exe", "/127.0.0.1/up/a.exe"},
                          {"http://no-such-host.invalid/up/a.exe", "up/a.exe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Each case starts with no log and no local file, so the empty file found afterwards was
        // made by that case.
        observer.entries.clear();
        std::filesystem::remove(local("a.exe"));
        EXPECT_FALSE(download(c.address, local("a.exe")));
        EXPECT_EQ(log(),
                  QString::fromLatin1(c.logged) + QStringLiteral("服务器连接失败，取消下载\n"));
        // The local file is made before any connection.
        EXPECT_TRUE(std::filesystem::exists(local("a.exe")));
        EXPECT_EQ(std::filesystem::file_size(local("a.exe")), 0u);
    }
    // None of the three addresses reached the service, so every failure came before a request was
    // sent.
    EXPECT_TRUE(service.requests().empty());
}

// The address carries a CRLF and a second request line; a download that sent it would inject
// headers and a request for /b.exe.
TEST_F(Downloader, AnAddressWithALineBreakSendsNothing)
{
    service.setPage("/a.exe", "x");
    EXPECT_FALSE(
        download(address("a.exe HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /b.exe"), local("a.exe")));
    // Only the end of the log is checked, because the logged name holds the line breaks from the
    // address.
    EXPECT_TRUE(log().endsWith(QStringLiteral("服务器连接失败，取消下载\n")));
    // No request reached the service, so the check comes before anything is sent.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(Downloader, ALocalFileThatCannotBeMadeEndsThroughTheFailurePath)
{
    service.setPage("/a.exe", "x");
    // Its folder is a regular file, which stops root too.
    writeBytes(folder + "notadir", "");
    // Creating the local file fails because its parent is a regular file, so the download stops
    // before connecting.
    EXPECT_FALSE(download(address("a.exe"), folder + "notadir/a.exe"));
    EXPECT_EQ(log(), QStringLiteral("a.exe服务器连接失败，取消下载\n"));
    // No request was sent, which confirms that the local file is opened before the HEAD.
    EXPECT_TRUE(service.requests().empty());
}

// The file's length known beforehand (the signed one): the HEAD length must be it, and nothing
// past it is written whatever the GET announces.
struct KnownLengthCase
{
    const char* name;
    std::string head;
    std::string get;
    bool result;
    const char* logSuffix;
    std::size_t bytesAfter;
    // Whether a GET must follow the HEAD; a HEAD length that differs from the known one stops
    // before it.
    bool getSent;
};

void PrintTo(const KnownLengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownloaderKnownLength : public Downloader,
                              public ::testing::WithParamInterface<KnownLengthCase>
{
};

// 6000 bytes, so a GET can announce and send more than the known length of 5000.
const std::string file6000 = content(6000);

TEST_P(DownloaderKnownLength, HoldsTheFileToIt)
{
    const KnownLengthCase& c = GetParam();
    script("f.bin", {Raw::send(c.head)}, {Raw::send(c.get)});
    // Only length is set; the other limits keep their defaults.
    DownloadLimits limits;
    limits.length = 5000;

    bool result =
        DownloadFile(socket, address("f.bin"), local("f.bin"), service.port(), observer, limits);

    EXPECT_EQ(result, c.result);
    // As in the answer table, the completion line starts with the converted local path and the
    // others with "f.bin"; here every case logs exactly one line.
    QString start = QString::fromUtf8(c.logSuffix).startsWith(QStringLiteral("文件下载完成"))
                        ? fromCp936(local("f.bin"))
                        : QStringLiteral("f.bin");
    EXPECT_EQ(log(), start + QString::fromUtf8(c.logSuffix) + "\n");
    // In AGetPastTheLength the file stops at 5000 bytes even though 6000 arrive.
    EXPECT_EQ(readBytes(local("f.bin")), file6000.substr(0, c.bytesAfter));
    std::vector<std::string> methods;
    for (const TestService::Request& r : service.requests())
        methods.push_back(r.method);
    const std::vector<std::string> expected =
        c.getSent ? std::vector<std::string>{"HEAD", "GET"} : std::vector<std::string>{"HEAD"};
    // The list of methods proves that a mismatched HEAD length ends the download with no GET at
    // all.
    EXPECT_EQ(methods, expected);
}

// A HEAD length one byte over or under the known length fails alike, so only an exact match goes
// on to the GET.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DownloaderKnownLength,
    ::testing::Values(KnownLengthCase{"TheKnownLength", headAnswer("Content-Length: 5000\r\n"),
                                      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
                                      "0-4999/5000\r\n"
                                      "Content-Length: 5000\r\n\r\n" +
                                          file6000.substr(0, 5000),
                                      true, "文件下载完成", 5000, true},
                      KnownLengthCase{"ALongerHead", headAnswer("Content-Length: 5001\r\n"),
                                      "never asked for", false,
                                      "服务器标识长度与签名长度不符，取消下载", 0, false},
                      KnownLengthCase{"AShorterHead", headAnswer("Content-Length: 4999\r\n"),
                                      "never asked for", false,
                                      "服务器标识长度与签名长度不符，取消下载", 0, false},
                      // The GET announces and sends more than the known length:
                      // cut there, and a failure.
                      KnownLengthCase{"AGetPastTheLength", headAnswer("Content-Length: 5000\r\n"),
                                      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
                                      "0-5999/6000\r\n"
                                      "Content-Length: 6000\r\n\r\n" +
                                          file6000,
                                      false,
                                      "服务器标识长度大于签名长度，文件截至签名长度，取消下"
                                      "载",
                                      5000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Header lines that come one byte now and then, for longer than
// any test waits.
std::vector<Raw> tricklingHeaders()
{
    // The header never reaches its blank line: 625 bytes at one byte each 50 ms keep the read
    // going far past any deadline used below.
    return {Raw::trickle("HTTP/1.1 200 OK\r\nX-Slow: " + std::string(600, 's'), 50)};
}

TEST_F(Downloader, HeaderLinesTricklingPastTheirDeadlineEndThroughTheFailurePath)
{
    script("slow.bin", tricklingHeaders(), {});
    DownloadLimits limits;
    // The deadline covers the whole header read, not the wait for each single byte.
    limits.headerDeadlineMs = 800;
    QElapsedTimer t;
    t.start();

    bool result = DownloadFile(socket, address("slow.bin"), local("slow.bin"), service.port(),
                               observer, limits);

    EXPECT_FALSE(result);
    // 700 rather than 800 leaves room for timer slack while still showing that the download waited
    // for the deadline.
    EXPECT_GE(t.elapsed(), 700);
    // The trickle alone lasts 30 s; a byte every 50 ms never runs
    // into the wait for one byte.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(log(), QStringLiteral("slow.bin服务器连接失败，取消下载\n"));
}

TEST_F(Downloader, AnAbortWhileTheHeaderLinesTrickleEndsTheDownload)
{
    script("slow.bin", tricklingHeaders(), {});
    QElapsedTimer t;
    t.start();
    // onWaiting runs while the download waits for header bytes; after 300 ms it requests an abort,
    // the way a user click handled at that point would.
    observer.onWaiting = [&] {
        if (t.elapsed() >= 300)
            observer.abortRequested = true;
    };

    bool result = download(address("slow.bin"), local("slow.bin"));

    EXPECT_FALSE(result);
    EXPECT_GT(observer.waits, 0);
    // Ending within a second shows the abort is noticed between trickled bytes, long before the
    // trickle ends.
    EXPECT_LT(t.elapsed(), 1000);
    // An abort is no failure of the connection, and nothing more is asked for after it.
    EXPECT_EQ(log(), QString());
    // Only the HEAD was sent: the abort during its headers prevents the GET.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].method, "HEAD");
}

} // namespace
