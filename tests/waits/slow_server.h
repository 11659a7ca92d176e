#pragma once
// A server of our own on a loopback port that answers each connection, in the order they come,
// with a scripted reply, and never completes a connection after the last one: once the replies
// are used up it stops accepting and fills its accept queue, so that the kernel drops every
// further SYN.
#include "unanswered_listener.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class SlowServer
{
public:
    struct Reply
    {
        std::string bytes;  // sent at once, after the request's header lines have come
        std::string slowly; // then sent one byte at a time, msApart apart
        int msApart = 0;
        // After the bytes: true keeps the connection open and silent, false closes it.
        bool holdOpen = true;
    };

    explicit SlowServer(std::vector<Reply> replies) : replies_(std::move(replies))
    {
        listener_ = UnansweredListener::listenOnLoopback(port_);
        if (replies_.empty())
            fillers_ = UnansweredListener::fillQueue(port_);
        else
            acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~SlowServer()
    {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& t : replying_)
            t.join();
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return "http://" + hostPort() + path; }
    // The requests' first lines, in the order the connections came.
    std::vector<std::string> requestLines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requestLines_;
    }

private:
    void acceptLoop()
    {
        while (!stop_ && accepted_ < replies_.size()) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const std::size_t index = accepted_;
            // The queue fills before the last reply goes out, so the client's next connect,
            // which may follow that reply at once, is never answered.
            if (index + 1 == replies_.size())
                fillers_ = UnansweredListener::fillQueue(port_);
            ++accepted_;
            replying_.emplace_back([this, fd, index] { reply(fd, index); });
        }
    }

    bool pause(int ms) const
    {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             std::chrono::steady_clock::now() < end;) {
            if (stop_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !stop_;
    }

    void reply(int fd, std::size_t index)
    {
        const Reply& r = replies_[index];
        std::string request;
        char c;
        while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (::recv(fd, &c, 1, 0) != 1)
                break;
            request += c;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requestLines_.push_back(request.substr(0, request.find("\r\n")));
        }
        ::send(fd, r.bytes.data(), r.bytes.size(), MSG_NOSIGNAL);
        for (char byte : r.slowly) {
            if (!pause(r.msApart))
                break;
            ::send(fd, &byte, 1, MSG_NOSIGNAL);
        }
        while (r.holdOpen && pause(20)) {
        }
        ::close(fd);
    }

    std::vector<Reply> replies_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::vector<int> fillers_;
    std::thread acceptor_;
    std::vector<std::thread> replying_;
};
