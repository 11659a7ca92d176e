#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class DownloadSocket;

// How long a read of socket lines may wait beyond the wait for each byte.
struct SocketWait
{
    // No byte is waited for past this moment.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Runs every sliceMs while no byte has come; false ends the read as a byte that did not come.
    std::function<bool()> keepWaiting;
    int sliceMs = 100;
};

// Reads from the socket up to and including terminator, one byte at a time, waiting up to
// timeoutMs for each byte, so that no byte after the terminator is taken from the connection.
// Gives the empty text when the connection ends first, when a byte does not come in time (or by
// the deadline, or keepWaiting said to stop), or when maxLength bytes came without the
// terminator. Throws SocketError on a socket failure.
std::string ReadSocketUntil(DownloadSocket& socket, int timeoutMs, const std::string& terminator,
                            std::size_t maxLength = std::string::npos, const SocketWait& wait = {});
