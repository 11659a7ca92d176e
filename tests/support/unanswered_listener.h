#pragma once
// A server that never completes a connection: it listens on a loopback port with the smallest
// accept queue and never accepts; once that queue is full, the kernel drops every further SYN,
// so a client's connect gets no answer at all, as from a host that has gone.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class UnansweredListener
{
public:
    // Listens on a free port and fills the accept queue. Throws std::runtime_error when it cannot.
    UnansweredListener() : listener_(listenOnLoopback(port_)) { fillers_ = fillQueue(port_); }
    ~UnansweredListener()
    {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    std::uint16_t port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // Connects to port until a connection stays unanswered: the ones before it fill the queue.
    // For a listener of one's own that should stop answering from now on.
    static std::vector<int> fillQueue(std::uint16_t port)
    {
        std::vector<int> fillers;
        for (int i = 0; i < 8; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                continue;
            if (errno != EINPROGRESS)
                break;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) == 0)
                return fillers; // this one's SYN was dropped: the queue is full
        }
        throw std::runtime_error("the accept queue does not fill");
    }

    // A socket listening on a free loopback port, whose number it leaves in port, with the
    // smallest accept queue, so that a few connections of one's own fill it. Throws
    // std::runtime_error when it cannot.
    static int listenOnLoopback(std::uint16_t& port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd, 0) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot listen on a loopback port");
        }
        port = ntohs(a.sin_port);
        return fd;
    }

private:
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::vector<int> fillers_;
};
