#pragma once
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

struct HttpError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// How long one request may wait on its server, and how much it may take. Past any of them the
// request fails.
struct HttpLimits
{
    // Setting up the connection, name lookup included.
    int connectMs = 10000;
    // The longest silence once connected: no byte at all, of header lines or body, for this long.
    int readMs = 15000;
    // The whole request, from the start of the connect to the last byte of the body, so that a
    // server sending a byte now and then (never silent for readMs) cannot hold it open.
    int totalMs = 30000;
    // The largest body: a longer one fails at once when its Content-Length says so, otherwise as
    // soon as the bytes received pass it, without reading the rest.
    std::size_t bodyBytes = 4 * 1024 * 1024;
};

// One blocking GET at a time, over libcurl, within the client's limits. The name lookup counts
// against the connect time-out: a resolver that answers later is left behind, not waited for.
// Default request headers: Accept "text/html, */*" and User-Agent "Mozilla/3.0 (compatible; Indy
// Library)"; no other header but Host (and Cookie, when an earlier answer of this client set one).
// Redirects are not followed, no proxy is used (the proxy variables of the environment are
// ignored), the body is not decoded. A connection that the server keeps open is reused by the next
// get() of the same client until disconnect().
class HttpClient
{
public:
    // A limit below 1 counts as 1. Connections to port 80 go to httpPort instead: the programs
    // keep 80, a test gives the port of its own server. Throws HttpError when libcurl cannot be
    // set up.
    explicit HttpClient(const HttpLimits& limits, int httpPort = 80);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Fetches url and returns the body as raw bytes. Bytes that cannot stand in a request line
    // (controls, blank, bytes above 126) and "#" are percent-encoded, so a value holding "#"
    // reaches the server whole instead of being cut off as a fragment; CR and LF never reach the
    // wire. Every other byte goes out as it stands ("%" included, and "/../" is not folded). Throws
    // HttpError on a connection failure, a time-out, a body past the limit or a status other than
    // 2xx, and when disconnect() was called while it ran. whileWaiting, when given, runs every few
    // tens of milliseconds for as long as the request waits on its server (the name lookup
    // included), so that the caller may handle its messages; it may call disconnect().
    std::string get(const std::string& url, const std::function<void()>& whileWaiting = {});

    // Drops any kept connection; harmless when none is open. Called while get() waits, it ends
    // that request, which then fails.
    void disconnect();

private:
    void* curl_ = nullptr;      // CURL*, reused so that its settings and cookies last
    void* multi_ = nullptr;     // CURLM*, holds the kept connection
    void* connectTo_ = nullptr; // curl_slist* sending port 80's connections elsewhere, or null
    HttpLimits limits_;
    bool running_ = false;      // a get() is under way
    bool disconnected_ = false; // disconnect() came while it was
};
