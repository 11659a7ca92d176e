#pragma once
// A name server of our own that answers late, and a network of the test program's own in which
// the system's resolver asks it: the program's requests then resolve a host name through it
// exactly as they resolve any other.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace OwnNetwork {

// Moves the calling process into a network and a mount namespace of its own: a loopback
// interface brought up, and a resolver setting that names 127.0.0.1 bound over /etc/resolv.conf
// there, so that neither the machine's setting nor another program sees it. Must run before any
// thread starts (each thread keeps the namespaces it started in), so call it from a static
// initializer. False when the process may not have namespaces of its own.
inline bool enter()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq lo{};
    std::snprintf(lo.ifr_name, sizeof lo.ifr_name, "lo");
    const bool up = ::ioctl(s, SIOCGIFFLAGS, &lo) == 0 &&
                    (lo.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &lo) == 0);
    ::close(s);
    if (!up)
        return false;
    char path[] = "/tmp/zelmora_resolv_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    // One try that waits longer than any lookup here, so that a late answer is never asked for
    // twice.
    const std::string setting = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    const bool written =
        ::write(fd, setting.data(), setting.size()) == static_cast<ssize_t>(setting.size());
    ::close(fd);
    const bool bound = written && ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    return bound;
}

} // namespace OwnNetwork

// A name server on 127.0.0.1:53 (of the test program's own network) that knows one name, at
// 127.0.0.1. It answers the nth address query for the name after delaysMs[n] (the last delay for
// every later one), every other query for the name at once with no address, and other names at
// once as unknown.
class SlowResolver
{
public:
    SlowResolver(std::string name, std::vector<int> delaysMs)
        : name_(std::move(name)), delaysMs_(std::move(delaysMs))
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (listening_)
            thread_ = std::thread([this] { serve(); });
    }
    ~SlowResolver()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    SlowResolver(const SlowResolver&) = delete;
    SlowResolver& operator=(const SlowResolver&) = delete;

    bool listening() const { return listening_; }
    // The address queries for the name seen so far.
    int addressQueries() const { return addressQueries_; }

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::string answer;
        sockaddr_in to;
    };

    void serve()
    {
        std::vector<Pending> pending;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) {
                char query[512];
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n = ::recvfrom(fd_, query, sizeof query, 0,
                                             reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n > 0)
                    take(std::string(query, static_cast<std::size_t>(n)), from, pending);
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                ::sendto(fd_, it->answer.data(), it->answer.size(), 0,
                         reinterpret_cast<const sockaddr*>(&it->to), sizeof it->to);
                it = pending.erase(it);
            }
        }
    }

    // The question's name in dotted form and where the question ends; false when malformed.
    static bool question(const std::string& q, std::string& name, std::size_t& end)
    {
        std::size_t at = 12;
        name.clear();
        while (at < q.size() && q[at] != 0) {
            const std::size_t length = static_cast<unsigned char>(q[at]);
            if (length > 63 || at + 1 + length > q.size())
                return false;
            if (!name.empty())
                name += '.';
            for (std::size_t i = 0; i < length; ++i)
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(q[at + 1 + i])));
            at += 1 + length;
        }
        end = at + 5; // the closing zero, the type and the class
        return end <= q.size();
    }

    void take(const std::string& q, const sockaddr_in& from, std::vector<Pending>& pending)
    {
        std::string name;
        std::size_t end = 0;
        if (q.size() < 12 || !question(q, name, end))
            return;
        const unsigned type =
            (static_cast<unsigned char>(q[end - 4]) << 8) | static_cast<unsigned char>(q[end - 3]);
        const bool known = name == name_;
        const bool address = known && type == 1;
        // Header: the query's id, an answer to a recursive question, one question, the answers.
        std::string answer = q.substr(0, 2);
        answer += '\x81';
        answer += known ? '\x80' : '\x83'; // no error, or no such name
        answer += std::string("\0\1\0", 3);
        answer += address ? '\1' : '\0';
        answer += std::string(4, '\0');
        answer += q.substr(12, end - 12);
        if (address)
            // The name by reference to the question, A, IN, no caching, 4 bytes: 127.0.0.1.
            answer += std::string("\xc0\x0c\0\1\0\1\0\0\0\0\0\4\x7f\0\0\1", 16);
        int delay = 0;
        if (address) {
            const int n = addressQueries_++;
            if (!delaysMs_.empty())
                delay = delaysMs_[std::min<std::size_t>(n, delaysMs_.size() - 1)];
        }
        pending.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), answer, from});
    }

    std::string name_;
    std::vector<int> delaysMs_;
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> addressQueries_{0};
    std::thread thread_;
};
