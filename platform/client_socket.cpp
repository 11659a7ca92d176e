#include "client_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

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
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    if (int rc = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); rc != 0) {
        std::string why = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
        throw SocketError("cannot resolve " + host_ + ": " + why);
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // A failure leaves the kernel's own size, which works too, only slower.
        if (receiveBuffer_ > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) < 0) {
            error = errno;
            // A server that never answers (its SYNs dropped) would hold a blocking connect for
            // minutes; this one is waited for in slices, each a chance to give up.
            if (error == EINPROGRESS || error == EINTR) {
                pollfd p{fd, POLLOUT, 0};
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
                        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                            error = errno;
                        break;
                    }
                    if (keepWaiting && !keepWaiting()) {
                        ::close(fd);
                        return false;
                    }
                }
            }
        }
        if (error == 0) {
            // The reads and sends wait with poll themselves; a receive that finds nothing must
            // come back at once rather than block.
            fd_ = fd;
            return true;
        }
        why = std::strerror(error);
        ::close(fd);
        if (error == ETIMEDOUT && Clock::now() >= deadline)
            break;
    }
    throw SocketError("cannot connect to " + describe(host_, port_) + ": " + why);
}

void ClientSocket::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void ClientSocket::fail(const std::string& operation, int error)
{
    close();
    throw SocketError(operation + " " + describe(host_, port_) + ": " + std::strerror(error));
}

void ClientSocket::sendText(const std::string& text)
{
    if (fd_ < 0)
        throw SocketError("cannot send to " + describe(host_, port_) + ": not connected");
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL: a peer that has gone gives EPIPE here instead of killing the program.
        ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A peer that reads nothing fills the send buffer; it gets a while to make room.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd p{fd_, POLLOUT, 0};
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
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // The end of the stream and a socket error count as readable: the next read reports them.
    return pollRetrying(p, ms < 0 ? 0 : ms) > 0;
}

std::optional<unsigned char> ClientSocket::readByte(int ms)
{
    if (fd_ < 0)
        throw SocketError("cannot read from " + describe(host_, port_) + ": not connected");
    if (!waitForData(ms))
        return std::nullopt;
    // Exactly one byte is taken from the socket and nothing is buffered, so whatever follows
    // (a body after the header lines) is still there for receiveBuf.
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::recv(fd_, &byte, 1, 0);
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
    if (fd_ < 0)
        throw SocketError("cannot receive from " + describe(host_, port_) + ": not connected");
    if (size <= 0)
        return 0;
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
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
