#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>

struct HttpError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One blocking GET at a time, over libcurl. Default request headers: Accept "text/html, */*" and
// User-Agent "Mozilla/3.0 (compatible; Indy Library)"; no other header but Host (and Cookie, when
// an earlier answer of this client set one). Redirects are not followed, no proxy is used (the
// proxy variables of the environment are ignored), the body is not decoded. A connection that the
// server keeps open is reused by the next get() of the same client until disconnect().
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The longest wait for a connection to be set up (name lookup included); past it get() fails.
    // 0 (the default) or less leaves libcurl's own limit of 300 seconds.
    void setConnectTimeout(int milliseconds);
    int connectTimeout() const { return connectTimeout_; }

    // The longest wait for the next bytes of an answer once connected: when the server sends
    // nothing for that long, get() fails. 0 (the default) or less waits for ever. Connecting is not
    // bounded by it (the connect time-out is).
    void setReadTimeout(int milliseconds);
    int readTimeout() const { return readTimeout_; }

    // The longest a whole get() may take, from the start of the connect to the last byte of the
    // body, so that a server sending a byte now and then (never silent for the read time-out)
    // cannot hold a request open. 0 (the default) or less sets no such limit.
    void setTotalTimeout(int milliseconds);
    int totalTimeout() const { return totalTimeout_; }

    // The largest body get() accepts, in bytes: a longer one fails at once when its Content-Length
    // says so, otherwise as soon as the bytes received pass the limit, without reading the rest.
    // 0 (the default) sets no limit.
    void setBodyLimit(std::size_t bytes) { bodyLimit_ = bytes; }
    std::size_t bodyLimit() const { return bodyLimit_; }

    // Fetches url and returns the body as raw bytes. Bytes that cannot stand in a request line
    // (controls, blank, bytes above 126) and "#" are percent-encoded, so a value holding "#"
    // reaches the server whole instead of being cut off as a fragment; CR and LF never reach the
    // wire. Every other byte goes out as it stands ("%" included, and "/../" is not folded). Throws
    // HttpError on a connection failure, a time-out, a body past the limit or a status other than
    // 2xx.
    std::string get(const std::string& url);

    // Drops any kept connection; harmless when none is open.
    void disconnect();

private:
    void* curl_ = nullptr;  // CURL*, reused so that its settings and cookies last
    void* multi_ = nullptr; // CURLM*, holds the kept connection
    int connectTimeout_ = 0;
    int readTimeout_ = 0;
    int totalTimeout_ = 0;
    std::size_t bodyLimit_ = 0;
};
