#pragma once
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

    // The longest wait for the next bytes of an answer once connected: when the server sends
    // nothing for that long, get() fails. 0 (the default) or less waits for ever. Connecting is not
    // bounded by it (libcurl's connect time-out applies).
    void setReadTimeout(int milliseconds);
    int readTimeout() const { return readTimeout_; }

    // Fetches url and returns the body as raw bytes. Bytes that cannot stand in a request line
    // (controls, blank, bytes above 126) are percent-encoded; CR and LF never reach the wire.
    // Every other byte goes out as it stands ("%" included, and "/../" is not folded); a fragment
    // from "#" on is not sent.
    // Throws HttpError on a connection failure, a time-out or a status other than 2xx.
    std::string get(const std::string& url);

    // Drops any kept connection; harmless when none is open.
    void disconnect();

private:
    void* curl_ = nullptr;  // CURL*, reused so that its settings and cookies last
    void* multi_ = nullptr; // CURLM*, holds the kept connection
    int readTimeout_ = 0;
};
