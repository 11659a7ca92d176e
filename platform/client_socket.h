#pragma once
#include "file_descriptor.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

struct SocketError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A TCP client socket over POSIX sockets and poll (IPv4; host names resolved with getaddrinfo).
// Every wait has a limit in milliseconds. Nothing is buffered on our side: every read takes its
// bytes straight from the socket. A socket error closes the connection before SocketError is
// thrown; using a closed socket to send or read throws SocketError too.
class ClientSocket
{
public:
    ClientSocket() = default;
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    void setHost(const std::string& host) { host_ = host; }
    void setPort(int port) { port_ = port; }
    // The size asked of the kernel for the connection's receive buffer, set before connecting, so
    // that the window the peer is offered is wide from the start; 0 (the default) leaves the
    // kernel's own sizing. Counts from the next open().
    void setReceiveBuffer(int bytes) { receiveBuffer_ = bytes; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // Closes any open connection, then resolves the host and connects, waiting at most timeoutMs
    // for both, the name lookup included. While it waits, keepWaiting (when given) runs every
    // sliceMs; its false gives up: the socket stays closed and open returns false. True once
    // connected. Throws SocketError when the host cannot be resolved, the connection fails or the
    // wait runs out.
    bool open(int timeoutMs, const std::function<bool()>& keepWaiting = {}, int sliceMs = 50);
    // No-op when closed.
    void close();
    // True from a successful open until we close it or a socket error closes it; the peer's close
    // does not change it.
    bool active() const { return static_cast<bool>(fd_); }

    // Sends the whole text, waiting at most 10 s for room to send. Throws SocketError (and
    // closes) on failure.
    void sendText(const std::string& text);
    // Waits up to ms for data or the end of the stream; true when a read would not block. False
    // at once when closed.
    bool waitForData(int ms);
    // One byte, or nothing at the end of the stream or after ms without data. Takes that one byte
    // and no more from the connection. Throws SocketError (and closes) on a socket error.
    std::optional<unsigned char> readByte(int ms);
    // Up to size bytes, waiting at most ms for the first; 0 at the end of the stream, -1 when the
    // wait ran out without a byte. Bytes already there are taken without waiting, so a fast
    // transfer pays for no poll per block. Throws SocketError (and closes) on a socket error. A
    // size of 0 or less returns 0 at once.
    int receiveBuf(char* buffer, int size, int ms);

private:
    [[noreturn]] void fail(const std::string& operation, int error);

    std::string host_;
    int port_ = 0;
    int receiveBuffer_ = 0;
    FileDescriptor fd_;
};
