#pragma once
#include <stdexcept>
#include <string>

struct HttpError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One blocking GET at a time, over libcurl. Default request headers: Accept "text/html, */*" and
// User-Agent "Mozilla/3.0 (compatible; Indy Library)". Redirects are not followed.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // 0 (the default) waits for ever.
    void setReadTimeout(int milliseconds);
    int readTimeout() const { return readTimeout_; }

    // Fetches url and returns the body as raw bytes. Bytes that cannot stand in a request line
    // (controls, blank, bytes above 126) are percent-encoded; CR and LF never reach the wire.
    // Throws HttpError on a connection failure, a time-out or a status other than 2xx.
    std::string get(const std::string& url);

    // Drops any kept connection; harmless when none is open.
    void disconnect();

private:
    void* curl_ = nullptr;
    int readTimeout_ = 0;
};
