#pragma once
#include <optional>
#include <stdexcept>
#include <string>

struct SocketError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A blocking TCP client socket over POSIX sockets and poll.
class ClientSocket
{
public:
    ClientSocket() = default;
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    void setHost(const std::string& host) { host_ = host; }
    void setPort(int port) { port_ = port; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // Resolves and connects, blocking. Throws SocketError when that fails.
    void open();
    // No-op when closed.
    void close();
    // True from a successful open until we close it or a socket error closes it; the peer's close
    // does not change it.
    bool active() const { return fd_ >= 0; }

    // Sends the whole text. Throws SocketError (and closes) on failure.
    void sendText(const std::string& text);
    // Waits up to ms for data or the end of the stream; true when a read would not block.
    bool waitForData(int ms);
    // One byte, or nothing at the end of the stream or after ms without data.
    std::optional<unsigned char> readByte(int ms);
    // Waits for at least one byte, then returns up to size bytes; 0 at the end of the stream.
    // Throws SocketError (and closes) on a socket error.
    int receiveBuf(char* buffer, int size);

private:
    std::string host_;
    int port_ = 0;
    int fd_ = -1;
};
