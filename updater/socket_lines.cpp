#include "socket_lines.h"

#include "download_socket.h"

std::string ReadSocketUntil(DownloadSocket& socket, int timeoutMs, const std::string& terminator,
                            std::size_t maxLength)
{
    std::string text;
    while (socket.active()) {
        if (!socket.waitForData(timeoutMs))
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
