#pragma once
#include "download_socket.h"

#include <QObject>
#include <memory>

// Holds a client socket for as long as its Qt parent lives. The wizard's socket belongs to the
// application object, not to the window, so that it lives until the program ends.
class SocketOwner : public QObject
{
public:
    explicit SocketOwner(QObject* parent)
        : QObject(parent), socket_(std::make_unique<ClientSocketConnection>())
    {
    }

    DownloadSocket* socket() const { return socket_.get(); }

private:
    std::unique_ptr<DownloadSocket> socket_;
};
