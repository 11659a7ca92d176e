/*
 * Runs a small HTTP/1.1 server on an IPv4 socket for tests: the constructor binds and starts an
 * accept thread, which gives each connection its own thread running serve. serve reads request
 * heads and bodies, records every request under the shared mutex, finds a route by exact path or
 * else by the longest folder prefix, and answers from a handler's Response, from a file with byte
 * ranges, or with a scripted raw byte sequence. Routes are held as shared_ptr, so a handler runs
 * outside the lock while setters replace it. The destructor sets stopping_, wakes the accept
 * thread through an eventfd, shuts down open sockets and joins every thread.
 */
#include "test_service.h"

#include "ascii_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

// When file is set, serve sends that file and ignores handler; otherwise handler makes the answer.
struct TestService::Route
{
    Handler handler;
    std::optional<fs::path> file;
};

struct TestService::Connection
{
    int fd = -1; // guarded by the service's mutex once the thread runs
    // Taken from accepted_, starting at 1, and copied into each request, so requests on one
    // connection share a number.
    int number = 0;
    std::thread thread;
    // Set by the connection thread after it closes fd; the accept loop joins and erases only
    // connections with done set, so no thread outlives its Connection.
    std::atomic<bool> done{false};
};

namespace {

// Largest head buffered without finding the empty line that ends it; beyond this the client gets
// 431 and the connection closes.
constexpr std::size_t maxHead = 64 * 1024;

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE, so a vanished client ends one connection, not the process.
bool sendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::uint64_t> parseNumber(std::string_view s)
{
    // At most 18 digits, so the value stays below 10^18 and cannot overflow 64 bits; signs, blanks
    // and longer numbers give nullopt.
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

std::string contentTypeFor(const fs::path& file)
{
    // The extension is lowercased first, so "CLIP.HTML" is text/html; unknown extensions get
    // application/octet-stream.
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), lower);
    if (ext == ".htm" || ext == ".html")
        return "text/html";
    if (ext == ".txt" || ext == ".ini")
        return "text/plain";
    if (ext == ".js")
        return "text/javascript";
    if (ext == ".css")
        return "text/css";
    if (ext == ".png")
        return "image/png";
    if (ext == ".gif")
        return "image/gif";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".swf")
        return "application/x-shockwave-flash";
    if (ext == ".wasm")
        return "application/wasm";
    return "application/octet-stream";
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The file under dir that a request path names, or nothing when it would lead outside dir.
std::optional<fs::path> fileUnder(const fs::path& dir, std::string_view rest)
{
    // Escapes are decoded before splitting, so "%2e%2e/x" becomes "../x" and is refused like a
    // literal "..".
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
            hexValue(rest[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    fs::path result = dir;
    std::string_view s = decoded;
    while (!s.empty()) {
        auto slash = s.find('/');
        std::string_view segment = s.substr(0, slash);
        s = slash == std::string_view::npos ? std::string_view{} : s.substr(slash + 1);
        // Empty segments from "//" and "." are dropped: "a//./b.txt" under dir gives dir/a/b.txt.
        if (segment.empty() || segment == ".")
            continue;
        if (segment == ".." || segment.find('\0') != std::string_view::npos)
            return std::nullopt;
        result /= std::string(segment);
    }
    return result;
}

} // namespace

std::string TestService::Request::path() const
{
    return target.substr(0, target.find('?'));
}

std::string TestService::Request::query() const
{
    auto q = target.find('?');
    return q == std::string::npos ? std::string{} : target.substr(q + 1);
}

std::optional<std::string> TestService::Request::header(const std::string& name) const
{
    // Names match without case and both sides are trimmed; the first matching line wins, so a
    // repeated header yields only its first value.
    for (const auto& line : headers) {
        auto colon = line.find(':');
        if (colon != std::string::npos &&
            equalsNoCase(trimBlanks(std::string_view(line).substr(0, colon)), name))
            return std::string(trimBlanks(std::string_view(line).substr(colon + 1)));
    }
    return std::nullopt;
}

TestService::TestService(std::uint16_t port, std::string address) : address_(std::move(address))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(std::string("test service: socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only dotted IPv4 text is accepted; a host name throws here.
    if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) {
        ::close(listenFd_);
        throw std::runtime_error("test service: no IPv4 address: " + address_);
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(listenFd_, 64) < 0) {
        std::string why = std::strerror(errno);
        ::close(listenFd_);
        throw std::runtime_error("test service: cannot listen on " + address_ + ":" +
                                 std::to_string(port) + ": " + why);
    }
    // Reads back the bound port, so port 0 yields the port the kernel picked, which hostPort and
    // url then report.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        throw std::runtime_error(std::string("test service: eventfd: ") + std::strerror(errno));
    }
    // Started last, after every descriptor it polls exists; a throw above leaves no thread to
    // join.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestService::~TestService()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so sleepers in sleepUnlessStopping and closeOrderly see it, and the
        // accept loop checks it before adding a connection.
        stopping_ = true;
    }
    changed_.notify_all();
    // The eventfd write makes the accept thread's poll return; that thread is joined before
    // connections_ is walked, since only it adds to the list.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    acceptThread_.join();
    {
        // Wakes connection threads blocked in recv or send.
        std::lock_guard lock(mutex_);
        for (auto& c : connections_)
            if (c->fd >= 0)
                ::shutdown(c->fd, SHUT_RDWR);
    }
    // Joined without the lock: each connection thread takes mutex_ as it finishes, so holding it
    // here would block them.
    for (auto& c : connections_)
        c->thread.join();
    ::close(wakeFd_);
    ::close(listenFd_);
}

std::string TestService::hostPort() const
{
    return address_ + ":" + std::to_string(port_);
}

std::string TestService::url(const std::string& target) const
{
    return "http://" + hostPort() + target;
}

void TestService::setRoute(const std::string& path, Route route)
{
    // The route is built before the lock is taken; replacing the shared_ptr lets a request that
    // already holds the old route finish with it.
    auto shared = std::make_shared<const Route>(std::move(route));
    std::lock_guard lock(mutex_);
    for (auto& [p, r] : routes_) {
        if (p == path) {
            r = shared;
            return;
        }
    }
    routes_.emplace_back(path, shared);
}

void TestService::setPage(const std::string& path, std::string body, int status,
                          std::string contentType, Headers headers)
{
    Response response;
    response.status = status;
    response.contentType = std::move(contentType);
    response.headers = std::move(headers);
    response.body = std::move(body);
    // The lambda holds its own copy and returns a fresh copy for each request.
    setHandler(path, [response](const Request&) { return response; });
}

void TestService::setHandler(const std::string& path, Handler handler)
{
    setRoute(path, Route{std::move(handler), std::nullopt});
}

void TestService::setRaw(const std::string& path, std::vector<RawStep> steps)
{
    Response response;
    response.raw = std::move(steps);
    // An empty script becomes one Close step, so serve still takes the raw path and the client
    // sees the connection close with no reply.
    if (response.raw.empty())
        response.raw.push_back(RawStep::close());
    setHandler(path, [response](const Request&) { return response; });
}

void TestService::setFile(const std::string& path, fs::path file)
{
    setRoute(path, Route{{}, std::move(file)});
}

void TestService::setFolder(const std::string& prefix, fs::path dir)
{
    std::lock_guard lock(mutex_);
    for (auto& [p, d] : folders_) {
        if (p == prefix) {
            d = std::move(dir);
            return;
        }
    }
    folders_.emplace_back(prefix, std::move(dir));
}

void TestService::remove(const std::string& path)
{
    std::lock_guard lock(mutex_);
    // Removes exact routes only; folders stay, so a removed path inside a folder is still served
    // from it.
    std::erase_if(routes_, [&](const auto& r) { return r.first == path; });
}

std::vector<TestService::Request> TestService::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestService::waitForRequests(std::size_t n, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // The predicate is tested first, so a count already reached returns true at once; false means
    // the timeout passed.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= n; });
}

void TestService::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::shared_ptr<const TestService::Route> TestService::findRoute(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [p, r] : routes_)
        if (p == path)
            return r;
    // Exact routes win over folders; among folders the longest matching prefix wins, so with "/"
    // and "/zelmora/" both set, "/zelmora/a.txt" uses the second with rest "a.txt".
    const std::pair<std::string, fs::path>* best = nullptr;
    for (const auto& folder : folders_)
        if (path.starts_with(folder.first) && (!best || folder.first.size() > best->first.size()))
            best = &folder;
    if (!best)
        return nullptr;
    auto file = fileUnder(best->second, std::string_view(path).substr(best->first.size()));
    if (!file)
        return nullptr;
    return std::make_shared<const Route>(Route{{}, *file});
}

bool TestService::sleepUnlessStopping(int ms) const
{
    std::unique_lock lock(mutex_);
    // True when the full time passed, false as soon as stopping_ is set, so scripted pauses end
    // quickly at shutdown.
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_; });
}

void TestService::acceptLoop()
{
    for (;;) {
        std::array<pollfd, 2> fds{{{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any readiness of the eventfd ends the loop, even when a client is also waiting.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept skips this round instead of stopping the service.
        if (fd < 0)
            continue;
        std::lock_guard lock(mutex_);
        // Checked under the lock that the destructor holds to set it, so no connection is added
        // once shutdown began.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Threads of ended connections are joined here, so a long test does not pile them up.
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        // The Connection lives in a unique_ptr, so its address stays fixed while its thread uses c
        // by reference, even as the vector grows.
        auto connection = std::make_unique<Connection>();
        Connection& c = *connection;
        c.fd = fd;
        c.number = ++accepted_;
        connections_.push_back(std::move(connection));
        // fd becomes -1 under the lock, so the destructor's shutdown never touches a descriptor
        // that was already closed.
        c.thread = std::thread([this, &c] {
            serve(c);
            std::lock_guard lock(mutex_);
            ::close(c.fd);
            c.fd = -1;
            c.done = true;
        });
    }
}

namespace {

enum class After { KeepAlive, Close };

std::string headFor(int status, const std::string& reason, const std::string& contentType,
                    const TestService::Headers& headers, std::uint64_t length, bool close)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       (reason.empty() ? reasonFor(status) : reason) + "\r\n";
    // A caller's own Content-Length header, matched in any case, replaces the computed one; an
    // empty content type omits Content-Type, as for 416.
    bool ownLength = false;
    for (const auto& [name, value] : headers)
        ownLength = ownLength || equalsNoCase(name, "Content-Length");
    if (!contentType.empty())
        head += "Content-Type: " + contentType + "\r\n";
    if (!ownLength)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    return head;
}

// Answers a request for a file; false when the connection failed.
bool sendFile(int fd, const TestService::Request& request, const fs::path& file, bool close)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        std::string body = "Not Found";
        return sendAll(fd, headFor(404, {}, "text/plain", {}, body.size(), close) +
                               (request.method == "HEAD" ? std::string{} : body));
    }
    std::ifstream in(file, std::ios::binary);
    const std::uint64_t total = fs::file_size(file, ec);
    if (!in || ec) {
        std::string body = "Forbidden";
        return sendAll(fd, headFor(403, {}, "text/plain", {}, body.size(), close) +
                               (request.method == "HEAD" ? std::string{} : body));
    }
    // Without a usable range the whole file goes out: first 0, last total - 1, status 200.
    std::uint64_t first = 0;
    std::uint64_t last = total == 0 ? 0 : total - 1;
    int status = 200;
    TestService::Headers headers;
    // Only GET honours Range; a HEAD with Range gets the 200 headers for the whole file.
    if (auto range = request.header("Range"); range && request.method == "GET") {
        std::string_view r = *range;
        if (r.size() > 6 && equalsNoCase(r.substr(0, 6), "bytes=")) {
            r.remove_prefix(6);
            auto dash = r.find('-');
            auto from = dash == std::string_view::npos ? std::nullopt
                                                       : parseNumber(trimBlanks(r.substr(0, dash)));
            std::string_view toText =
                dash == std::string_view::npos ? std::string_view{} : trimBlanks(r.substr(dash + 1));
            auto to = toText.empty() ? from : parseNumber(toText); // open end: up to the last
            // A range we cannot read is ignored, as HTTP allows: the whole file follows.
            if (from && to && *from <= *to) {
                if (*from >= total) {
                    headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
                    return sendAll(fd, headFor(416, {}, "", headers, 0, close));
                }
                first = *from;
                last = toText.empty() ? total - 1 : std::min(*to, total - 1);
                status = 206;
                headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                          std::to_string(last) + "/" +
                                                          std::to_string(total));
            }
        }
    }
    // An empty file gives length 0 and no body, whatever last holds.
    const std::uint64_t length = total == 0 ? 0 : last - first + 1;
    headers.emplace_back("Accept-Ranges", "bytes");
    if (!sendAll(fd, headFor(status, {}, contentTypeFor(file), headers, length, close)))
        return false;
    if (request.method == "HEAD")
        return true;
    in.seekg(static_cast<std::streamoff>(first));
    std::vector<char> block(64 * 1024);
    std::uint64_t left = length;
    while (left > 0) {
        auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
        in.read(block.data(), n);
        if (in.gcount() != n)
            return false; // the file shrank under us: the client sees a short body
        if (!sendAll(fd, std::string_view(block.data(), static_cast<std::size_t>(n))))
            return false;
        left -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// Parses a request head (request line and header lines, each ended by LF or CR LF).
std::optional<TestService::Request> parseHead(std::string head)
{
    TestService::Request request;
    std::string_view s = head;
    bool first = true;
    while (!s.empty()) {
        auto lf = s.find('\n');
        std::string_view line = s.substr(0, lf);
        s = lf == std::string_view::npos ? std::string_view{} : s.substr(lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            // The target may hold blanks (some clients send bytes unescaped): the method ends at
            // the first blank and the version begins after the last one.
            auto a = line.find(' ');
            auto b = line.rfind(' ');
            // Fewer than two blanks gives nullopt, which serve answers with 400 and a close.
            // Example: "GET /a b HTTP/1.1" gives method GET, target "/a b", version HTTP/1.1.
            if (a == std::string_view::npos || a == b)
                return std::nullopt;
            request.method = line.substr(0, a);
            request.target = line.substr(a + 1, b - a - 1);
            request.version = line.substr(b + 1);
            first = false;
        } else if (!line.empty()) {
            // Header lines are stored raw; Request::header splits them when asked.
            request.headers.emplace_back(line);
        }
    }
    request.head = std::move(head);
    return request;
}

} // namespace

bool TestService::playRaw(int fd, const std::vector<RawStep>& steps) const
{
    for (const auto& step : steps) {
        switch (step.kind) {
        case RawStep::Kind::Send:
            // With ms of 0 or less the bytes go out in one send; otherwise one byte at a time with
            // a pause of ms after each, ending early when the service stops.
            if (step.ms <= 0) {
                if (!sendAll(fd, step.bytes))
                    return false;
                break;
            }
            for (char c : step.bytes)
                if (!sendAll(fd, std::string_view(&c, 1)) || !sleepUnlessStopping(step.ms))
                    return false;
            break;
        case RawStep::Kind::Pause:
            if (!sleepUnlessStopping(step.ms))
                return false;
            break;
        case RawStep::Kind::Close:
            // Close returns true, so serve closes in order; later steps are not played.
            return true;
        case RawStep::Kind::Reset: {
            // A zero linger makes the close done by the connection thread send a reset; false
            // keeps serve from calling closeOrderly.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            return false;
        }
        }
    }
    return true;
}

void TestService::closeOrderly(int fd) const
{
    // Closing with unread bytes from the client would send a reset instead of the end of the
    // stream; so our FIN goes first, then we read until the client closes its side (5 s at most).
    ::shutdown(fd, SHUT_WR);
    std::array<char, 4096> sink{};
    // 50 rounds of 100 ms give the 5 s bound; each round also ends the wait when the service is
    // stopping.
    for (int i = 0; i < 50; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            ssize_t n = ::recv(fd, sink.data(), sink.size(), 0);
            // n == 0 is the client's end of stream; any error but EINTR also ends the wait.
            if (n == 0 || (n < 0 && errno != EINTR))
                return;
        }
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
    }
}

void TestService::serve(Connection& connection)
{
    const int fd = connection.fd;
    std::string buffer;
    std::array<char, 16 * 1024> chunk{};
    // Appends one recv's worth to buffer; false on end of stream or error, which ends the
    // connection without an answer.
    auto receiveMore = [&]() {
        for (;;) {
            ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer.append(chunk.data(), static_cast<std::size_t>(n));
            return true;
        }
    };

    for (;;) {
        // The head ends with an empty line; LF alone is taken as a line end too.
        std::size_t end = std::string::npos;
        for (;;) {
            auto crlf = buffer.find("\r\n\r\n");
            auto lflf = buffer.find("\n\n");
            // The terminator that ends first wins, since crlf + 2 <= lflf equals crlf + 4 <= lflf
            // + 2. For "GET / HTTP/1.1\r\n\r\n" only CR LF CR LF is found and end is 18.
            if (crlf != std::string::npos && (lflf == std::string::npos || crlf + 2 <= lflf))
                end = crlf + 4;
            else if (lflf != std::string::npos)
                end = lflf + 2;
            if (end != std::string::npos)
                break;
            // Checked only after a search fails, so a head completed by the last recv passes even
            // past the limit.
            if (buffer.size() > maxHead) {
                sendAll(fd, headFor(431, {}, "text/plain", {}, 0, true));
                return;
            }
            if (!receiveMore())
                return;
        }
        auto request = parseHead(buffer.substr(0, end));
        // Bytes after the head stay in buffer as the body or the next pipelined request.
        buffer.erase(0, end);
        if (!request) {
            sendAll(fd, headFor(400, {}, "text/plain", {}, 0, true));
            return;
        }
        if (auto length = request->header("Content-Length")) {
            auto n = parseNumber(*length);
            if (!n) {
                sendAll(fd, headFor(400, {}, "text/plain", {}, 0, true));
                return;
            }
            // Waits until the whole body is buffered, then splits it off.
            while (buffer.size() < *n)
                if (!receiveMore())
                    return;
            request->body = buffer.substr(0, *n);
            buffer.erase(0, *n);
        }
        // Recorded before any answer is made, so waitForRequests may return while the answer is
        // still pending, and requests answered 404 are recorded too.
        request->connection = connection.number;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        changed_.notify_all();

        auto connectionHeader = request->header("Connection");
        // HTTP/1.0 closes unless the client asks for keep-alive; other versions keep the
        // connection unless it asks for close.
        bool close = request->version == "HTTP/1.0"
                         ? !(connectionHeader && equalsNoCase(*connectionHeader, "keep-alive"))
                         : (connectionHeader && equalsNoCase(*connectionHeader, "close"));

        auto route = findRoute(request->path());
        if (route && route->file) {
            // A failed send or a closing request ends the connection; otherwise the loop reads the
            // next request.
            if (!sendFile(fd, *request, *route->file, close) || close)
                return;
            continue;
        }
        Response response;
        if (route) {
            try {
                // Runs without mutex_, so a handler may call the service's own methods; an
                // exception becomes a 500 whose body is its message.
                response = route->handler(*request);
            } catch (const std::exception& e) {
                response = Response{};
                response.status = 500;
                response.contentType = "text/plain";
                response.body = e.what();
            }
        } else {
            response.status = 404;
            response.contentType = "text/plain";
            response.body = "Not Found";
        }

        // A raw script ends the connection in every case; only a script that returned true is
        // followed by closeOrderly.
        if (!response.raw.empty()) {
            if (playRaw(fd, response.raw))
                closeOrderly(fd);
            return;
        }

        // The response can force a close but cannot keep open a connection the request closes.
        close = close || response.close;
        std::string out = headFor(response.status, response.reason, response.contentType,
                                  response.headers, response.body.size(), close);
        // HEAD keeps the Content-Length of the body it does not send.
        if (request->method != "HEAD")
            out += response.body;
        if (!sendAll(fd, out) || close)
            return;
    }
}
