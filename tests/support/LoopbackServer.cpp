// The loopback HTTP server of the download suites.
#include "support/LoopbackServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

LoopbackServer::Response LoopbackServer::withLength(const QByteArray &statusLine, const QByteArray &body,
                                                    const QByteArray &extraHeaders)
{
    Response r;
    r.head = statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n";
    r.body = body;
    return r;
}

LoopbackServer::LoopbackServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qWarning("LoopbackServer: cannot listen: %s", qPrintable(m_server.errorString()));
}

LoopbackServer::~LoopbackServer()
{
    m_server.close();
    // Open connections are children of the listening socket and go with it;
    // forget them first so their destruction finds nothing to update.
    for (QTcpSocket *socket : m_open.keys())
        socket->disconnect(this);
    m_open.clear();
}

QString LoopbackServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LoopbackServer::enqueue(const Response &response) { m_script.enqueue(response); }

void LoopbackServer::script(const QList<Response> &responses)
{
    for (const Response &r : responses)
        m_script.enqueue(r);
}

void LoopbackServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        m_open.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_open[socket].pending += socket->readAll();
            serve(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Only the pointer's value is used once the socket is gone.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_open.remove(socket); });
    }
}

void LoopbackServer::serve(QTcpSocket *socket)
{
    Connection &c = m_open[socket];
    if (c.answering || c.hung)
        return;
    const qsizetype end = c.pending.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray request = c.pending.left(end + 4);
    c.pending.remove(0, end + 4);
    m_requests.append(request);
    emit requestReceived(request);

    if (m_script.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    const Response response = m_script.dequeue();
    if (response.hang) {
        m_open[socket].hung = true;
        return;
    }
    m_open[socket].answering = true;
    socket->write(response.head);
    sendBody(socket, response, 0);
}

void LoopbackServer::sendBody(QTcpSocket *socket, const Response &response, qsizetype offset)
{
    if (response.chunkSize <= 0) {
        socket->write(response.body);
        finishResponse(socket, response);
        return;
    }
    if (offset >= response.body.size()) {
        finishResponse(socket, response);
        return;
    }
    // The socket is the timer's context: a client that hangs up cancels the rest.
    QTimer::singleShot(response.chunkDelayMs, socket, [this, socket, response, offset] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray piece = response.body.mid(offset, response.chunkSize);
        socket->write(piece);
        sendBody(socket, response, offset + piece.size());
    });
}

void LoopbackServer::finishResponse(QTcpSocket *socket, const Response &response)
{
    m_open[socket].answering = false;
    if (response.closeAfter) {
        socket->disconnectFromHost(); // after what is still buffered has gone out
        return;
    }
    serve(socket); // a kept-alive connection may already hold the next request
}
