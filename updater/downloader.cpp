#include "downloader.h"

#include "codepage.h"
#include "download_observer.h"
#include "download_socket.h"
#include "files.h"
#include "header_tests.h"
#include "safe_files.h"
#include "socket_lines.h"
#include "url_parts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int HeaderByteWaitMs = 60000;
// Every wait is cut into slices this long, each followed by the observer's waiting() and the
// abort check: an abort takes effect within about one slice.
constexpr int SliceMs = 50;
constexpr int BlockSize = 4096;
// A wide receive window lets the server send ahead while a block is written and the window's
// messages are handled.
constexpr int ReceiveBufferBytes = 4 << 20;
// Limits that keep a server from holding the header reads for ever.
constexpr std::size_t MaxHeaderLineBytes = 8192;
constexpr int MaxHeaderLines = 100;
constexpr const char* UserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n";

// What a download works with.
struct DownloadState
{
    // The path part of the address, without a leading "/": it begins most log lines.
    std::string RemotePath;
    // The host part of the address: the host line of both requests and the host connected to.
    std::string RemoteHost;
    // Set when the GET answer carried a "Content-Range:" line.
    bool HasRange = false;
};

struct DownloadFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The user aborted: the download ends where it stands, sends nothing more and logs nothing (the
// abort has its own log line).
struct DownloadAborted
{
};

// Lets the observer take the user's input during a wait; throws DownloadAborted when that was
// an abort.
void keepWaiting(DownloadObserver& observer)
{
    observer.waiting();
    if (observer.aborted())
        throw DownloadAborted();
}

void openConnection(DownloadSocket& socket, DownloadObserver& observer, int timeoutMs)
{
    if (observer.aborted())
        throw DownloadAborted();
    if (!socket.open(timeoutMs, [&observer] {
            observer.waiting();
            return !observer.aborted();
        }))
        throw DownloadAborted();
}

// A download that must not go on, with the log line that says why (after the remote path).
struct DownloadRefused : DownloadFailed
{
    explicit DownloadRefused(const QString& why) : DownloadFailed("refused"), logLine(why) {}
    QString logLine;
};

// The local file, written with plain write(2): each block reaches the file before the next
// receive, without a buffer of our own or a stream's bookkeeping in between.
class LocalFile
{
public:
    LocalFile() = default;
    // Opens an existing file below folder for writing at its end, or creates it empty, following
    // no link below folder. Anything at its name but a file of its own (a link, a file another
    // name shares, a pipe, a folder) is no part of a download: an empty file takes its place.
    // Throws DownloadFailed.
    LocalFile(const std::string& path, std::string folder) : path_(path)
    {
        if (folder.empty())
            folder = path.substr(0, path.rfind('/') + 1);
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        if (path.compare(0, folder.size(), folder) != 0)
            throw DownloadFailed("cannot open " + path);
        fd_ = SafeFiles::openOwnBelow(folder.empty() ? std::string(".") : folder,
                                      path.substr(folder.size()), O_WRONLY, 0666);
        if (!fd_)
            throw DownloadFailed("cannot open " + path);
        off_t end = ::lseek(fd_.get(), 0, SEEK_END);
        if (end < 0 || end > INT32_MAX)
            throw DownloadFailed("cannot measure " + path);
        size_ = static_cast<std::int32_t>(end);
    }

    std::int32_t size() const { return size_; }

    void write(const char* data, std::size_t size)
    {
        if (!Files::writeAll(fd_.get(), std::string_view(data, size)))
            throw DownloadFailed("cannot write " + path_);
    }

    // Throws DownloadFailed when the file system reports a failed write only now.
    void close()
    {
        if (fd_ && !fd_.close())
            throw DownloadFailed("cannot write " + path_);
    }

private:
    FileDescriptor fd_;
    std::string path_;
    std::int32_t size_ = 0;
};

// Reads the header lines of one answer up to and including the empty line, handing each to test.
// All of them must come within deadlineMs; while they are waited for the observer may take the
// user's input, and an abort ends the wait.
template <class Test>
void readHeaderLines(DownloadSocket& socket, DownloadObserver& observer, int deadlineMs, Test test)
{
    SocketWait wait;
    wait.deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    wait.keepWaiting = [&observer] {
        observer.waiting();
        return !observer.aborted();
    };
    wait.sliceMs = SliceMs;
    int lines = 0;
    while (socket.active()) {
        if (observer.aborted())
            throw DownloadAborted();
        std::string line =
            ReadSocketUntil(socket, HeaderByteWaitMs, "\r\n", MaxHeaderLineBytes, wait);
        if (observer.aborted())
            throw DownloadAborted();
        if (line.empty() || Clock::now() > *wait.deadline)
            throw DownloadFailed("a header line did not come");
        test(line);
        if (line == "\r\n")
            return;
        if (++lines > MaxHeaderLines)
            throw DownloadFailed("too many header lines");
    }
    throw DownloadFailed("the connection closed in the header lines");
}

// The floor under a body's rate: each window of floorWindowMs must bring its share of bytes.
class BodyFloor
{
public:
    explicit BodyFloor(const DownloadLimits& limits)
        : window_(std::max(limits.floorWindowMs, 1)),
          share_(static_cast<std::int64_t>(std::max(limits.floorBytesPerSecond, 0)) *
                 std::max(limits.floorWindowMs, 1) / 1000),
          windowEnds_(Clock::now() + window_)
    {
    }

    // The bytes of one block came.
    void received(int bytes) { got_ += bytes; }
    // True once a window has ended without its share. A window that brought it is followed by
    // the next, counted from now.
    bool below()
    {
        const auto now = Clock::now();
        if (now < windowEnds_)
            return false;
        if (got_ < share_)
            return true;
        got_ = 0;
        windowEnds_ = now + window_;
        return false;
    }
    // The latest moment by which more bytes must come for the body to stay above the floor.
    Clock::time_point fallsBelowAt() const
    {
        return got_ < share_ ? windowEnds_ : std::max(windowEnds_, Clock::now()) + window_;
    }

private:
    std::chrono::milliseconds window_;
    std::int64_t share_;
    std::int64_t got_ = 0;
    Clock::time_point windowEnds_;
};

// One block of the body, at most want bytes: 0 when the connection has ended, or has brought no
// byte for silenceMs, or the body has fallen below its floor. Bytes already there are taken at
// once, with no wait and no clock reading, so a fast transfer pays nothing for the slices.
// Throws DownloadAborted, SocketError.
int receiveBlock(DownloadSocket& socket, char* block, int want, DownloadObserver& observer,
                 int silenceMs, const BodyFloor& floor)
{
    int got = socket.receiveBuf(block, want, 0);
    if (got >= 0)
        return got;
    const auto giveUpAt =
        std::min(Clock::now() + std::chrono::milliseconds(silenceMs), floor.fallsBelowAt());
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUpAt - Clock::now());
        if (left.count() <= 0)
            return 0;
        got = socket.receiveBuf(block, want,
                                static_cast<int>(std::min<long long>(left.count(), SliceMs)));
        if (got >= 0)
            return got;
        keepWaiting(observer);
    }
}

void ignoreCloseFailure(LocalFile& file)
{
    try {
        file.close();
    } catch (const DownloadFailed&) {
    }
}

} // namespace

bool DownloadFile(DownloadSocket& socket, const std::string& address, const std::string& localPath,
                  int port, DownloadObserver& observer, const DownloadLimits& limits)
{
    bool result = false;
    DownloadState state;
    // The local file's size when the download started: the first byte asked for.
    std::int32_t LocalSize = 0;

    state.HasRange = false;
    observer.downloadStarts();
    state.RemotePath = UrlPath(address);
    state.RemoteHost = UrlHost(address);

    LocalFile file;
    std::int32_t partSize = 0;
    std::int32_t recvSize = 0;
    bool bodyStarted = false;
    auto endBody = [&] {
        if (std::exchange(bodyStarted, false))
            observer.progressEnds();
    };
    try {
        file = LocalFile(localPath, limits.folder);
        LocalSize = file.size();
        // The address comes from the update server's description: a line break in it would add
        // header lines of the server's choosing to our requests.
        if ((state.RemotePath + state.RemoteHost).find_first_of("\r\n") != std::string::npos)
            throw DownloadFailed("the address cannot stand in a request line");

        socket.close();
        socket.setHost(state.RemoteHost);
        socket.setPort(port);
        socket.setReceiveBuffer(ReceiveBufferBytes);
        openConnection(socket, observer, limits.connectMs);
        socket.sendText("HEAD /" + state.RemotePath + " HTTP/1.1\r\n" +
                        "Pragma: no-cache\r\n"
                        "Cache-Control: no-cache\r\n" +
                        UserAgent + "Host: " + state.RemoteHost + "\r\n\r\n");
        std::optional<std::int32_t> totalSize;
        readHeaderLines(socket, observer, limits.headerDeadlineMs, [&](const std::string& line) {
            if (auto length = ContentLengthTest(line))
                totalSize = length;
        });
        // Without the whole length every local file would look complete.
        if (!totalSize)
            throw DownloadFailed("the HEAD answer gives no length");
        // A server that announces another length than the one known beforehand serves another
        // file, or would fill the disk: nothing of it is asked for.
        if (limits.length && static_cast<std::uint64_t>(*totalSize) != *limits.length)
            throw DownloadRefused(QStringLiteral("服务器标识长度与签名长度不符，取消下载"));

        socket.close();
        openConnection(socket, observer, limits.connectMs);
        socket.sendText("GET /" + state.RemotePath + " HTTP/1.1\r\n" +
                        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" +
                        UserAgent + "RANGE: bytes=" + std::to_string(LocalSize) + "-\r\n" +
                        "Host: " + state.RemoteHost + "\r\n\r\n");
        std::optional<std::int32_t> announced;
        bool chunked = false;
        readHeaderLines(socket, observer, limits.headerDeadlineMs, [&](const std::string& line) {
            if (ContentRangeTest(line))
                state.HasRange = true;
            if (auto length = ContentLengthTest(line))
                announced = length;
            if (ChunkedTest(line))
                chunked = true;
        });
        partSize = announced.value_or(0);

        recvSize = 0;
        std::int64_t presentSize = LocalSize;
        BodyFloor floor(limits);
        char block[BlockSize];
        for (;;) {
            if (!socket.active() || observer.aborted() || !state.HasRange)
                break;
            if (presentSize >= *totalSize) {
                // The part announced went past the known length: the bytes up to it are kept,
                // the rest never asked for.
                if (limits.length && recvSize > 0 && partSize > recvSize)
                    throw DownloadRefused(
                        QStringLiteral("服务器标识长度大于签名长度，文件截至签名长度，取消下载"));
                result = true;
                observer.log(fromCp936(localPath) + QStringLiteral("文件下载完成"));
                break;
            }
            // Without the part's length, or with chunk framing in the body, there is no telling
            // where the file's bytes end.
            if (!announced || chunked)
                throw DownloadFailed("the GET answer gives no length of its body");
            // Past the announced part nothing more is written, so nothing more is asked for.
            int want = partSize > recvSize ? std::min(BlockSize, partSize - recvSize) : BlockSize;
            // Nor past the known length of the whole file.
            if (limits.length)
                want = static_cast<int>(std::min<std::int64_t>(want, *totalSize - presentSize));
            int got = receiveBlock(socket, block, want, observer, limits.bodySilenceMs, floor);
            if (partSize <= recvSize) {
                result = true;
                observer.log(fromCp936(state.RemotePath) +
                             QStringLiteral("实际收到文件长度大于服务器标识长度，跳过下载"));
                break;
            }
            if (got <= 0)
                throw DownloadFailed("the connection ended in the body");
            floor.received(got);
            if (floor.below())
                throw DownloadFailed("the body came slower than its floor");
            file.write(block, static_cast<std::size_t>(got));
            recvSize += got;
            presentSize += got;

            bodyStarted = true;
            observer.progress(partSize, recvSize);
        }
        endBody();
        file.close();
    } catch (const DownloadAborted&) {
        ignoreCloseFailure(file);
        endBody();
        result = false;
    } catch (const std::exception& e) {
        ignoreCloseFailure(file);
        endBody();
        result = false;
        auto* refused = dynamic_cast<const DownloadRefused*>(&e);
        // A failure that follows an abort is the abort's.
        if (!observer.aborted())
            observer.log(fromCp936(state.RemotePath) +
                         (refused ? refused->logLine : QStringLiteral("服务器连接失败，取消下载")));
    }
    try {
        socket.close();
    } catch (...) {
    }
    return result;
}
