/*
 * Serves files from a folder over HTTP/1.0 on a loopback port the system picks. The constructor
 * attaches each new connection's readyRead to answer, which gathers bytes until the headers end,
 * then writes one response and closes. "/slow" gets no reply, "/download" gets 10000 bytes as an
 * attachment, and other paths are read from root_ plus the path, or answered 404.
 */
#pragma once
// A small HTTP server of the control tests, on a free loopback port.
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// Serves the files of one folder over HTTP/1.0 on a free loopback port; "/slow" never answers,
// "/download" answers with an attachment.
class FileServer : public QObject
{
public:
    explicit FileServer(const QString& root) : root_(root)
    {
        // Port 0 lets the system choose a free port; url reads it back through serverPort.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
    }

private:
    void answer(QTcpSocket* s)
    {
        // A request can arrive in pieces, so the bytes so far are kept on the socket until the
        // blank line that ends the headers.
        QByteArray request = s->property("request").toByteArray() + s->readAll();
        s->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /a.html?x=1 HTTP/1.0" gives "/a.html", with the query dropped.
        QByteArray path = request.split(' ').value(1).split('?').first();
        // The socket stays open with no answer, so a client waits until it gives up.
        if (path == "/slow")
            return;
        QByteArray head = "HTTP/1.0 200 OK\r\nConnection: close\r\n", body;
        if (path == "/download") {
            head += "Content-Type: application/octet-stream\r\n"
                    "Content-Disposition: attachment; filename=\"setup.bin\"\r\n";
            body = QByteArray(10000, 'z');
        } else {
            QFile f(root_ + QString::fromUtf8(path));
            if (!f.open(QIODevice::ReadOnly)) {
                s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                s->disconnectFromHost();
                return;
            }
            body = f.readAll();
            head += path.endsWith(".swf") ? "Content-Type: application/x-shockwave-flash\r\n"
                                          : "Content-Type: text/html; charset=utf-8\r\n";
        }
        s->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QString root_;
    QTcpServer server_;
};
