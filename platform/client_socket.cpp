#include "client_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The longest a send waits for room in the connection's send buffer.
constexpr int SendWaitMs = 10000;

std::string describe(const std::string& host, int port)
{
    return host + ":" + std::to_string(port);
}

// poll() that goes on waiting after a signal, with the time left.
int pollRetrying(pollfd& p, int ms)
{
    for (;;) {
        int n = ::poll(&p, 1, ms);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

using Addresses = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// A name lookup on a thread of its own: the system's resolver blocks for as long as its server
// takes, and the connect's wait must stay answerable and within its deadline. A lookup given up
// on runs to its end alone and frees what it found; the thread holds its own share of everything
// it touches.
class Lookup
{
public:
    Lookup(const std::string& host, const std::string& service, const addrinfo& hints)
        : shared_(std::make_shared<Shared>())
    {
        shared_->host = host;
        shared_->service = service;
        shared_->hints = hints;
        try {
            std::thread([shared = shared_] { run(*shared); }).detach();
        } catch (const std::system_error& e) {
            throw SocketError("cannot resolve " + host + ": " + e.what());
        }
    }
    ~Lookup()
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->done)
            ::freeaddrinfo(shared_->found);
        else
            shared_->abandoned = true;
        shared_->found = nullptr;
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    // Waits up to ms for the lookup's end; true once it has ended.
    bool wait(int ms)
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        return shared_->cv.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)),
                                    [this] { return shared_->done; });
    }

    // Once ended: the addresses found, or SocketError with the resolver's reason.
    Addresses take()
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->rc != 0) {
            std::string why = shared_->rc == EAI_SYSTEM ? std::strerror(shared_->error)
                                                        : ::gai_strerror(shared_->rc);
            throw SocketError("cannot resolve " + shared_->host + ": " + why);
        }
        return Addresses(std::exchange(shared_->found, nullptr), ::freeaddrinfo);
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::string host;
        std::string service;
        addrinfo hints{};
        bool done = false;
        bool abandoned = false;
        int rc = 0;
        int error = 0;
        addrinfo* found = nullptr;
    };

    static void run(Shared& shared)
    {
        addrinfo* found = nullptr;
        const int rc =
            ::getaddrinfo(shared.host.c_str(), shared.service.c_str(), &shared.hints, &found);
        const int error = errno;
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.abandoned) {
            if (rc == 0)
                ::freeaddrinfo(found);
            return;
        }
        shared.rc = rc;
        shared.error = error;
        shared.found = rc == 0 ? found : nullptr;
        shared.done = true;
        shared.cv.notify_all();
    }

    std::shared_ptr<Shared> shared_;
};

// The addresses of host, found before deadline; null when keepWaiting (run every sliceMs while
// the lookup lasts) gave up. An address in numbers needs no resolver and is taken at once.
// Throws SocketError when the host cannot be resolved or the lookup outlasts the deadline.
Addresses resolve(const std::string& host, const std::string& service, addrinfo hints,
                  Clock::time_point deadline, const std::function<bool()>& keepWaiting, int sliceMs)
{
    addrinfo numeric = hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &numeric, &found) == 0)
        return Addresses(found, ::freeaddrinfo);

    Lookup lookup(host, service, hints);
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            throw SocketError("cannot resolve " + host + ": no answer within the connect time-out");
        const int slice = keepWaiting ? std::min<long long>(left, std::max(sliceMs, 1)) : left;
        if (lookup.wait(slice))
            return lookup.take();
        if (keepWaiting && !keepWaiting())
            return Addresses(nullptr, ::freeaddrinfo);
    }
}

} // namespace

ClientSocket::~ClientSocket()
{
    close();
}

bool ClientSocket::open(int timeoutMs, const std::function<bool()>& keepWaiting, int sliceMs)
{
    close();
    if (port_ <= 0 || port_ > 65535)
        throw SocketError("cannot connect to " + describe(host_, port_) + ": no such port");
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The lookup counts against the connect's deadline and waits as the connect does.
    const Addresses addresses =
        resolve(host_, std::to_string(port_), hints, deadline, keepWaiting, sliceMs);
    if (!addresses)
        return false;

    std::string why = "no address";
    for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
        FileDescriptor fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) {
            why = std::strerror(errno);
            continue;
        }
        // A failure leaves the kernel's own size, which works too, only slower.
        if (receiveBuffer_ > 0)
            ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
        int error = 0;
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) < 0) {
            error = errno;
            // A server that never answers (its SYNs dropped) would hold a blocking connect for
            // minutes; this one is waited for in slices, each a chance to give up.
            if (error == EINPROGRESS || error == EINTR) {
                pollfd p{fd.get(), POLLOUT, 0};
                for (;;) {
                    auto left =
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now())
                            .count();
                    if (left <= 0) {
                        error = ETIMEDOUT;
                        break;
                    }
                    int slice =
                        keepWaiting ? std::min<long long>(left, std::max(sliceMs, 1)) : left;
                    int n = pollRetrying(p, slice);
                    if (n < 0) {
                        error = errno;
                        break;
                    }
                    if (n > 0) {
                        socklen_t len = sizeof error;
                        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                            error = errno;
                        break;
                    }
                    if (keepWaiting && !keepWaiting())
                        return false;
                }
            }
        }
        if (error == 0) {
            // The reads and sends wait with poll themselves; a receive that finds nothing must
            // come back at once rather than block.
            fd_ = std::move(fd);
            return true;
        }
        why = std::strerror(error);
        if (error == ETIMEDOUT && Clock::now() >= deadline)
            break;
    }
    throw SocketError("cannot connect to " + describe(host_, port_) + ": " + why);
}

void ClientSocket::close()
{
    fd_ = FileDescriptor();
}

void ClientSocket::fail(const std::string& operation, int error)
{
    close();
    throw SocketError(operation + " " + describe(host_, port_) + ": " + std::strerror(error));
}

void ClientSocket::sendText(const std::string& text)
{
    if (!fd_)
        throw SocketError("cannot send to " + describe(host_, port_) + ": not connected");
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL: a peer that has gone gives EPIPE here instead of killing the program.
        ssize_t n = ::send(fd_.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A peer that reads nothing fills the send buffer; it gets a while to make room.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{fd_.get(), POLLOUT, 0};
                int ready = pollRetrying(p, SendWaitMs);
                if (ready > 0)
                    continue;
                fail("cannot send to", ready == 0 ? ETIMEDOUT : errno);
            }
            fail("cannot send to", errno);
        }
        sent += static_cast<std::size_t>(n);
    }
}

bool ClientSocket::waitForData(int ms)
{
    if (!fd_)
        return false;
    pollfd p{fd_.get(), POLLIN, 0};
    // The end of the stream and a socket error count as readable: the next read reports them.
    return pollRetrying(p, ms < 0 ? 0 : ms) > 0;
}

std::optional<unsigned char> ClientSocket::readByte(int ms)
{
    if (!fd_)
        throw SocketError("cannot read from " + describe(host_, port_) + ": not connected");
    if (!waitForData(ms))
        return std::nullopt;
    // Exactly one byte is taken from the socket and nothing is buffered, so whatever follows
    // (a body after the header lines) is still there for receiveBuf.
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::recv(fd_.get(), &byte, 1, 0);
        if (n == 1)
            return byte;
        if (n == 0)
            return std::nullopt;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::nullopt;
        fail("cannot read from", errno);
    }
}

int ClientSocket::receiveBuf(char* buffer, int size, int ms)
{
    if (!fd_)
        throw SocketError("cannot receive from " + describe(host_, port_) + ": not connected");
    if (size <= 0)
        return 0;
    for (;;) {
        ssize_t n = ::recv(fd_.get(), buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail("cannot receive from", errno);
        if (!waitForData(ms))
            return -1;
    }
}
