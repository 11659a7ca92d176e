#include "downloader.h"

#include "codepage.h"
#include "download_observer.h"
#include "download_socket.h"
#include "header_tests.h"
#include "socket_lines.h"
#include "url_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

constexpr int HeaderByteWaitMs = 60000;
// A body that stays silent this long counts as ended.
constexpr int BodyWaitMs = 60000;
constexpr int BlockSize = 4096;
// Limits that keep a server from holding the header reads for ever.
constexpr std::size_t MaxHeaderLineBytes = 8192;
constexpr int MaxHeaderLines = 100;
constexpr const char* UserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n";

// The local file's size when the download in progress started: the first byte asked for.
std::int32_t LocalSize = 0;

DownloadState state;

struct DownloadFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using LocalFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing file for reading and writing, or creates it empty; the write position is at
// its end. size is its length.
LocalFile openLocalFile(const std::string& path, std::int32_t& size)
{
    LocalFile file(std::fopen(path.c_str(), "r+b"));
    if (!file && errno == ENOENT)
        file.reset(std::fopen(path.c_str(), "w+b"));
    if (!file)
        throw DownloadFailed("cannot open " + path);
    // Blocks go to the file as they come: nothing is held back in a buffer of our own.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (fseeko(file.get(), 0, SEEK_END) != 0)
        throw DownloadFailed("cannot seek " + path);
    off_t end = ftello(file.get());
    if (end < 0 || end > INT32_MAX)
        throw DownloadFailed("cannot measure " + path);
    size = static_cast<std::int32_t>(end);
    return file;
}

// Reads the header lines of one answer up to and including the empty line, handing each to test.
template <class Test>
void readHeaderLines(DownloadSocket& socket, DownloadObserver& observer, Test test)
{
    int lines = 0;
    while (socket.active() && !observer.aborted()) {
        std::string line = ReadSocketUntil(socket, HeaderByteWaitMs, "\r\n", MaxHeaderLineBytes);
        if (line.empty())
            throw DownloadFailed("a header line did not come");
        test(line);
        if (line == "\r\n")
            return;
        if (++lines > MaxHeaderLines)
            throw DownloadFailed("too many header lines");
    }
}

} // namespace

const DownloadState& lastDownload()
{
    return state;
}

bool DownloadFile(DownloadSocket& socket, const std::string& address, const std::string& localPath,
                  int port, DownloadObserver& observer)
{
    bool result = false;

    state.HasRange = 0;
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
        file = openLocalFile(localPath, LocalSize);
        // The address comes from the update server's description: a line break in it would add
        // header lines of the server's choosing to our requests.
        if ((state.RemotePath + state.RemoteHost).find_first_of("\r\n") != std::string::npos)
            throw DownloadFailed("the address cannot stand in a request line");

        socket.close();
        socket.setHost(state.RemoteHost);
        socket.setPort(port);
        socket.open();
        socket.sendText("HEAD /" + state.RemotePath + " HTTP/1.1\r\n" +
                        "Pragma: no-cache\r\n"
                        "Cache-Control: no-cache\r\n" +
                        UserAgent + "Host: " + state.RemoteHost + "\r\n\r\n");
        std::optional<std::int32_t> totalSize;
        readHeaderLines(socket, observer, [&](const std::string& line) {
            if (auto length = ContentLengthTest(line))
                totalSize = length;
        });
        // Without the whole length every local file would look complete.
        if (!totalSize)
            throw DownloadFailed("the HEAD answer gives no length");

        socket.close();
        socket.open();
        socket.sendText("GET /" + state.RemotePath + " HTTP/1.1\r\n" +
                        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" +
                        UserAgent + "RANGE: bytes=" + std::to_string(LocalSize) + "-\r\n" +
                        "Host: " + state.RemoteHost + "\r\n\r\n");
        std::optional<std::int32_t> announced;
        bool chunked = false;
        readHeaderLines(socket, observer, [&](const std::string& line) {
            if (ContentRangeTest(line))
                state.HasRange = 1;
            if (auto length = ContentLengthTest(line))
                announced = length;
            if (ChunkedTest(line))
                chunked = true;
        });
        partSize = announced.value_or(0);

        recvSize = 0;
        std::int64_t presentSize = LocalSize;
        char block[BlockSize];
        for (;;) {
            if (!socket.active() || observer.aborted() || !state.HasRange)
                break;
            if (presentSize >= *totalSize) {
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
            int got = socket.receiveBuf(block, want, BodyWaitMs);
            if (partSize <= recvSize) {
                result = true;
                observer.log(fromCp936(state.RemotePath) +
                             QStringLiteral("实际收到文件长度大于服务器标识长度，跳过下载"));
                break;
            }
            if (got <= 0)
                throw DownloadFailed("the connection ended in the body");
            if (std::fwrite(block, 1, static_cast<std::size_t>(got), file.get()) !=
                static_cast<std::size_t>(got))
                throw DownloadFailed("cannot write " + localPath);
            recvSize += got;
            presentSize += got;

            bodyStarted = true;
            observer.progress(partSize, recvSize);
        }
        endBody();
        LocalFile closing = std::move(file);
        if (std::fclose(closing.release()) != 0)
            throw DownloadFailed("cannot write " + localPath);
    } catch (const std::exception&) {
        file.reset();
        endBody();
        result = false;
        observer.log(fromCp936(state.RemotePath) + QStringLiteral("服务器连接失败，取消下载"));
    }
    try {
        socket.close();
    } catch (...) {
    }
    return result;
}
