#pragma once
#include <cstddef>
#include <string>

class DownloadSocket;

// Reads from the socket up to and including terminator, one byte at a time, waiting up to
// timeoutMs for each byte, so that no byte after the terminator is taken from the connection.
// Gives the empty text when the connection ends first, when a byte does not come in time, or when
// maxLength bytes came without the terminator.
// Throws SocketError on a socket failure.
std::string ReadSocketUntil(DownloadSocket& socket, int timeoutMs, const std::string& terminator,
                            std::size_t maxLength = std::string::npos);
