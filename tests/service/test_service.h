#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The local test service: an HTTP/1.1 server of our own on 127.0.0.1 that plays the online
// service for tests (in-process) and for the run script (the zelmora_test_service program).
//
// Threads: the service accepts on a background thread and serves each connection on a thread of
// its own, so a test may block its GUI thread on a synchronous request and still get an answer.
// Handlers therefore run on a service thread: they must not touch widgets. Every public method is
// thread-safe.
//
// Routing: a request's path (its target without the query) is looked up among the exact routes
// (setPage, setHandler, setRaw, setFile); failing that, the longest matching setFolder prefix
// serves a file; failing that, 404. A later set* call for the same path replaces the earlier one.
//
// Connections: HTTP/1.1 connections are kept alive unless the request says "Connection: close";
// HTTP/1.0 ones are closed after the answer unless it says "Connection: keep-alive". A raw answer
// always ends its connection.
class TestService
{
public:
    // One request as it arrived.
    struct Request
    {
        std::string method;               // "GET"
        std::string target;               // "/a/b?x=1", as sent (query included)
        std::string version;              // "HTTP/1.1"
        std::vector<std::string> headers; // header lines in order, as sent, without CR LF
        std::string body;                 // by Content-Length; empty without one
        std::string head;                 // the exact bytes from the request line to the empty line
        int connection = 0;               // which connection it came on: 1, 2, ... in accept order

        std::string path() const;  // target up to "?"
        std::string query() const; // target after "?", empty without one
        // Value of the first header with that name (compared case-insensitively), blanks around
        // it dropped; nothing when there is no such header.
        std::optional<std::string> header(const std::string& name) const;
    };

    // One step of a raw answer.
    struct RawStep
    {
        enum class Kind {
            Send,  // bytes, one send; with ms > 0 one byte at a time, ms apart (slow bytes)
            Pause, // ms of silence
            Close, // orderly close (FIN) here; later steps are not run
            Reset  // abortive close (RST) here: the client's next read fails with a socket error
        };
        Kind kind = Kind::Send;
        std::string bytes;
        int ms = 0;

        static RawStep send(std::string bytes) { return {Kind::Send, std::move(bytes), 0}; }
        static RawStep trickle(std::string bytes, int msApart)
        {
            return {Kind::Send, std::move(bytes), msApart};
        }
        static RawStep pause(int ms) { return {Kind::Pause, {}, ms}; }
        static RawStep close() { return {Kind::Close, {}, 0}; }
        static RawStep reset() { return {Kind::Reset, {}, 0}; }
    };

    // An answer. The service adds Content-Type (unless empty) and Content-Length, and
    // "Connection: close" when it ends the connection. A HEAD request gets the headers alone.
    // When raw is not empty, the rest is ignored and the steps are played as they stand; so a
    // handler may answer, say, a HEAD in the ordinary way and the GET that follows with raw bytes.
    struct Response
    {
        int status = 200;
        std::string reason; // empty: the usual phrase for the status
        std::string contentType = "text/html";
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool close = false; // end the connection after this answer
        std::vector<RawStep> raw;
    };

    using Handler = std::function<Response(const Request&)>;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // Listens on address:port (0: a free port) and starts serving; address is an IPv4 address in
    // dotted form, a loopback one (127.x.y.z) for anything but a test of its own. Throws
    // std::runtime_error when the address or the port cannot be had.
    explicit TestService(std::uint16_t port = 0, std::string address = "127.0.0.1");
    // Stops serving: ends every connection and joins every thread.
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    std::uint16_t port() const { return port_; }
    // "<address>:<port>"
    std::string hostPort() const;
    // "http://<address>:<port>" + target
    std::string url(const std::string& target = "/") const;

    // A scripted answer for path.
    void setPage(const std::string& path, std::string body, int status = 200,
                 std::string contentType = "text/html", Headers headers = {});
    // A computed answer for path; the handler runs on a service thread.
    void setHandler(const std::string& path, Handler handler);
    // A raw answer for path: the steps' bytes instead of an answer made by the service.
    void setRaw(const std::string& path, std::vector<RawStep> steps);
    // The file at file for path, read when asked for: HEAD gives its headers, a GET with
    // "Range: bytes=N-" or "bytes=N-M" (header name in any case) gives 206 with
    // "Content-Range: bytes N-M/T", a range starting at or past the end gives 416 with
    // "Content-Range: bytes */T". A missing file gives 404.
    void setFile(const std::string& path, std::filesystem::path file);
    // Every path that begins with prefix (for example "/update/") is served as a file from the
    // folder dir, as setFile does; a path that leads outside dir gives 404.
    void setFolder(const std::string& prefix, std::filesystem::path dir);
    // Forgets the route of path (a later request gets 404).
    void remove(const std::string& path);

    // Every request seen so far, in the order of arrival (recorded before it is answered).
    std::vector<Request> requests() const;
    // Waits until at least n requests have been seen; false when timeoutMs passes first.
    bool waitForRequests(std::size_t n, int timeoutMs) const;
    void clearRequests();

private:
    struct Route;
    struct Connection;

    void acceptLoop();
    void serve(Connection& connection);
    // Plays a raw answer; true when it should end with an orderly close.
    bool playRaw(int fd, const std::vector<RawStep>& steps) const;
    void closeOrderly(int fd) const;
    std::shared_ptr<const Route> findRoute(const std::string& path) const;
    void setRoute(const std::string& path, Route route);
    // Waits ms, or less when the service stops; false when it stops.
    bool sleepUnlessStopping(int ms) const;

    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    std::string address_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::pair<std::string, std::shared_ptr<const Route>>> routes_;
    std::vector<std::pair<std::string, std::filesystem::path>> folders_;
    std::vector<Request> requests_;
    std::list<std::unique_ptr<Connection>> connections_;
    int accepted_ = 0;

    std::thread acceptThread_;
};
