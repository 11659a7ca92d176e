#pragma once
#include "client_socket.h"

#include <functional>
#include <optional>
#include <string>

// The connection a download runs over: what the downloader needs of a socket. Tests and
// the program alike hand in a ClientSocketConnection, a real socket.
class DownloadSocket
{
public:
    virtual ~DownloadSocket() = default;

    virtual void setHost(const std::string& host) = 0;
    virtual void setPort(int port) = 0;
    // The receive buffer asked for the connections opened from now on (see ClientSocket).
    virtual void setReceiveBuffer(int bytes) = 0;
    // Closes any open connection, then resolves and connects within timeoutMs, running
    // keepWaiting every so often while it waits; false from it gives up and gives false. Throws
    // SocketError when the host cannot be resolved, the connection fails or the wait runs out.
    virtual bool open(int timeoutMs, const std::function<bool()>& keepWaiting) = 0;
    // Does nothing when no connection is open.
    virtual void close() = 0;
    // True from a successful open until we close it or a socket error closes it; the peer's close
    // does not change it.
    virtual bool active() const = 0;
    // Sends the whole text. Throws SocketError on failure.
    virtual void sendText(const std::string& text) = 0;
    // Waits up to ms until a read would not block; false when the wait ran out.
    virtual bool waitForData(int ms) = 0;
    // One byte, or nothing at the end of the stream or after ms without data. Throws SocketError.
    virtual std::optional<unsigned char> readByte(int ms) = 0;
    // Up to size bytes, waiting at most ms for the first; 0 at the end of the stream, -1 when the
    // wait ran out. Throws SocketError.
    virtual int receiveBuf(char* buffer, int size, int ms) = 0;
};

// A DownloadSocket over the platform's TCP client socket.
class ClientSocketConnection final : public DownloadSocket
{
public:
    void setHost(const std::string& host) override { socket_.setHost(host); }
    void setPort(int port) override { socket_.setPort(port); }
    void setReceiveBuffer(int bytes) override { socket_.setReceiveBuffer(bytes); }
    bool open(int timeoutMs, const std::function<bool()>& keepWaiting) override
    {
        return socket_.open(timeoutMs, keepWaiting);
    }
    void close() override { socket_.close(); }
    bool active() const override { return socket_.active(); }
    void sendText(const std::string& text) override { socket_.sendText(text); }
    bool waitForData(int ms) override { return socket_.waitForData(ms); }
    std::optional<unsigned char> readByte(int ms) override { return socket_.readByte(ms); }
    int receiveBuf(char* buffer, int size, int ms) override
    {
        return socket_.receiveBuf(buffer, size, ms);
    }

private:
    ClientSocket socket_;
};
