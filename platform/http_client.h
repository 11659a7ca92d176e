#pragma once
#include <cstddef>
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

// One blocking GET at a time, over libcurl, within the client's limits. Default request headers:
// Accept "text/html, */*" and User-Agent "Mozilla/3.0 (compatible; Indy Library)"; no other
// header but Host (and Cookie, when an earlier answer of this client set one). Redirects are not
// followed, no proxy is used (the proxy variables of the environment are ignored), the body is
// not decoded. A connection that the server keeps open is reused by the next get() of the same
// client until disconnect().
class HttpClient
{
public:
    // A limit below 1 counts as 1. Throws HttpError when libcurl cannot be set up.
    explicit HttpClient(const HttpLimits& limits);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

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
    HttpLimits limits_;
};
