#include "socket_lines.h"

#include "download_socket.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until a byte can be read, within the byte's own wait and the read's deadline; false when
// either ran out or keepWaiting said to stop. keepWaiting runs once a slice has passed since
// nextAsk, also between bytes that trickle in faster than a slice each.
bool waitForByte(DownloadSocket& socket, int timeoutMs, const SocketWait& wait,
                 Clock::time_point& nextAsk)
{
    const auto slice = std::chrono::milliseconds(std::max(wait.sliceMs, 1));
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (wait.deadline)
        end = std::min(end, *wait.deadline);
    for (;;) {
        Clock::time_point now = Clock::now();
        if (wait.keepWaiting && now >= nextAsk) {
            if (!wait.keepWaiting())
                return false;
            nextAsk = Clock::now() + slice;
        }
        auto until = wait.keepWaiting ? std::min(end, nextAsk) : end;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (socket.waitForData(static_cast<int>(std::clamp<long long>(left, 0, timeoutMs))))
            return true;
        if (Clock::now() >= end)
            return false;
    }
}

} // namespace

std::string ReadSocketUntil(DownloadSocket& socket, int timeoutMs, const std::string& terminator,
                            std::size_t maxLength, const SocketWait& wait)
{
    std::string text;
    Clock::time_point nextAsk = Clock::now() + std::chrono::milliseconds(wait.sliceMs);
    while (socket.active()) {
        if (!waitForByte(socket, timeoutMs, wait, nextAsk))
            break;
        auto byte = socket.readByte(timeoutMs);
        if (!byte)
            break;
        text += static_cast<char>(*byte);
        if (text.ends_with(terminator))
            return text;
        if (text.size() >= maxLength)
            break;
    }
    return {};
}
