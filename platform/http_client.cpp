#include "http_client.h"

#include "ascii_text.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a request that waits lets its caller handle messages.
constexpr int WaitSliceMs = 50;
constexpr int StandardHttpPort = 80;

// What one transfer collects; the callbacks run inside curl_multi_perform on our own thread.
struct Transfer
{
    std::size_t bodyLimit = 0; // 0: none
    bool tooLong = false;      // the body passed bodyLimit (or its announced length did)
    std::string body;
    std::string statusLine;
    bool headersEnded = false;
    bool connected = false;
    Clock::time_point lastData;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    // Returning less than was given makes curl end the transfer there, so the rest is never read.
    if (t->bodyLimit > 0 && size * count > t->bodyLimit - t->body.size()) {
        t->tooLong = true;
        return 0;
    }
    try {
        t->body.append(data, size * count);
    } catch (...) {
        return 0; // curl then fails the transfer: no exception may cross its C frames
    }
    t->lastData = Clock::now();
    return size * count;
}

// Whether a "Content-Length:" value says more than limit bytes; a value that is no number is
// left to libcurl, which refuses it.
bool announcesMoreThan(std::string_view value, std::size_t limit)
{
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    unsigned long long length = 0;
    std::size_t digits = 0;
    for (; digits < value.size() && value[digits] >= '0' && value[digits] <= '9'; ++digits) {
        if (length > limit)
            return true; // further digits only make it larger
        length = length * 10 + static_cast<unsigned>(value[digits] - '0');
    }
    return digits > 0 && length > limit;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Each answer's status line starts over (an interim "100 Continue" is followed by the real
    // one).
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        t->statusLine.assign(line);
        t->headersEnded = false;
    } else if (line == "\r\n" || line == "\n") {
        t->headersEnded = true;
    } else if (t->bodyLimit > 0 && startsWithNoCase(line, "content-length:") &&
               announcesMoreThan(line.substr(15), t->bodyLimit)) {
        t->tooLong = true;
        return 0;
    }
    t->lastData = Clock::now();
    return size * count;
}

// Called once connected (or when a kept connection is reused), before the request goes out: the
// read time-out counts from here, as the connect has a time-out of its own.
int onConnected(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Percent-encodes the bytes that cannot stand in a request line: controls, blank, DEL and bytes
// above 126, and "#", from which libcurl would drop the rest of the address as a fragment (our
// addresses carry no fragment, but their query values may hold a "#"). Everything else, "%"
// included, passes unchanged, so values that are already escaped keep their escaping. Done before
// libcurl sees the address: libcurl refuses an address with a blank or a control byte instead of
// encoding it.
std::string encodeForRequestLine(std::string_view url)
{
    return hexEscaped(url, "%", [](unsigned char c) { return c < 0x21 || c > 0x7E || c == '#'; });
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

HttpClient::HttpClient(const HttpLimits& limits, int httpPort) : limits_(limits)
{
    limits_.connectMs = std::max(limits_.connectMs, 1);
    limits_.readMs = std::max(limits_.readMs, 1);
    limits_.totalMs = std::max(limits_.totalMs, 1);
    limits_.bodyBytes = std::max<std::size_t>(limits_.bodyBytes, 1);
    initCurlOnce();
    curl_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (httpPort != StandardHttpPort) {
        // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT", an empty host matching any and keeping it.
        const std::string to =
            ":" + std::to_string(StandardHttpPort) + "::" + std::to_string(httpPort);
        connectTo_ = curl_slist_append(nullptr, to.c_str());
    }
    if (!curl_ || !multi_ || (httpPort != StandardHttpPort && !connectTo_)) {
        curl_easy_cleanup(static_cast<CURL*>(curl_));
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
        curl_slist_free_all(static_cast<curl_slist*>(connectTo_));
        throw HttpError("cannot set up the HTTP client (libcurl)");
    }
    auto* curl = static_cast<CURL*>(curl_);
    // In memory: cookies last as long as we do. Set once (see get()).
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // libcurl resolves names on a thread of its own and, when the connect time-out ends the
    // lookup, would otherwise wait for that thread: a resolver that answers late would hold the
    // request (and the window) for as long as it takes. The thread is left to finish alone.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    if (connectTo_)
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(connectTo_));
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_slist_free_all(static_cast<curl_slist*>(connectTo_));
}

void HttpClient::disconnect()
{
    // The request under way holds the multi handle: it drops the connection itself once it has
    // let go of it.
    if (running_) {
        disconnected_ = true;
        return;
    }
    // The kept connection lives in the multi handle's connection cache; a fresh multi handle
    // drops it.
    CURLM* fresh = curl_multi_init();
    if (!fresh)
        return;
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = fresh;
}

std::string HttpClient::get(const std::string& url, const std::function<void()>& whileWaiting)
{
    auto* curl = static_cast<CURL*>(curl_);
    auto* multi = static_cast<CURLM*>(multi_);
    const std::string address = encodeForRequestLine(url);
    const std::string what = "GET " + address;
    // A get from inside whileWaiting would share the one transfer of the get that waits.
    if (running_)
        throw HttpError(what + ": another request of this client is under way");
    struct Running
    {
        HttpClient& client;
        explicit Running(HttpClient& client) : client(client)
        {
            client.running_ = true;
            client.disconnected_ = false;
        }
        ~Running() { client.running_ = false; }
    } running(*this);

    Transfer t;
    t.bodyLimit = limits_.bodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    if (!headers)
        throw HttpError(what + ": out of memory");

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectMs));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);

    // The multi interface lets us wait for the socket ourselves, so the read time-out is measured
    // to the millisecond (libcurl's own low-speed check counts in whole seconds) and counts every
    // byte: libcurl reports header lines only once they are whole, so a line that trickles in
    // would look like silence to its callbacks. Once connected, the socket becoming ready is
    // bytes coming (or the end of the connection, which ends the transfer).
    const auto start = Clock::now();
    const auto total = std::chrono::milliseconds(limits_.totalMs);
    const auto silence = std::chrono::milliseconds(limits_.readMs);
    curl_multi_add_handle(multi, curl);
    bool timedOut = false;
    bool overallTimedOut = false;
    CURLMcode multiError = CURLM_OK;
    for (;;) {
        int running = 0;
        multiError = curl_multi_perform(multi, &running);
        if (multiError != CURLM_OK || running == 0)
            break;
        const auto now = Clock::now();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + total - now);
        if (left.count() <= 0) {
            overallTimedOut = true;
            break;
        }
        long long waitMs = std::min<long long>(whileWaiting ? WaitSliceMs : 1000, left.count() + 1);
        if (t.connected) {
            auto quiet =
                std::chrono::duration_cast<std::chrono::milliseconds>(t.lastData + silence - now);
            if (quiet.count() <= 0) {
                timedOut = true;
                break;
            }
            waitMs = std::min<long long>(waitMs, quiet.count() + 1);
        }
        int ready = 0;
        multiError = curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), &ready);
        if (multiError != CURLM_OK)
            break;
        if (ready > 0 && t.connected)
            t.lastData = Clock::now();
        if (whileWaiting) {
            whileWaiting();
            if (disconnected_)
                break;
        }
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
            result = message->data.result;
            done = true;
        }
    }
    // Taking an unfinished transfer off the multi handle closes its connection, so a late answer
    // cannot be read as the answer of the next get().
    curl_multi_remove_handle(multi, curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle must not keep pointers to this call's header list, error text and transfer.
    // Not curl_easy_reset: it turns the cookie engine's setting off, and turning it on again at
    // every call leaks libcurl's list of cookie files.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, nullptr);
    curl_slist_free_all(headers);

    if (disconnected_) {
        disconnected_ = false;
        running_ = false;
        disconnect();
        throw HttpError(what + ": disconnected while the request was under way");
    }
    if (overallTimedOut)
        throw HttpError(what + ": time-out (the request took longer than " +
                        std::to_string(limits_.totalMs) + " ms)");
    if (t.tooLong)
        throw HttpError(what + ": the answer's body is longer than " +
                        std::to_string(limits_.bodyBytes) + " bytes");
    if (timedOut)
        throw HttpError(what + ": read time-out (no data for " + std::to_string(limits_.readMs) +
                        " ms)");
    if (multiError != CURLM_OK)
        throw HttpError(what + ": " + curl_multi_strerror(multiError));
    if (!done)
        throw HttpError(what + ": the transfer ended without a result");
    if (result != CURLE_OK)
        throw HttpError(what + ": " + (errorText[0] ? errorText : curl_easy_strerror(result)));
    // libcurl takes an answer that ends inside its header lines as complete.
    if (!t.headersEnded)
        throw HttpError(what + ": the connection ended before the answer's headers did");
    if (status < 200 || status > 299)
        throw HttpError(what + ": " +
                        (t.statusLine.empty() ? "status " + std::to_string(status) : t.statusLine));
    return std::move(t.body);
}
