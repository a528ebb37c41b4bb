// A loopback HTTP server that answers with scripted bytes and records requests.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A scripted HTTP server on 127.0.0.1 for tests and test tools. Each request
// (read up to its blank line and recorded byte for byte) is answered with the
// next scripted response, in the order the requests arrive, on whichever
// connection they come. With nothing scripted the connection is closed.
class LoopbackServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        QByteArray head;         // status line, header lines and the blank line, exactly as sent
        QByteArray body;         // sent after the head
        int chunkSize = 0;       // > 0: the body goes out in pieces of this size...
        int chunkDelayMs = 0;    // ...each this long after the previous one
        bool closeAfter = false; // close once sent (a body delimited by the close)
        bool hang = false;       // record the request, never answer, keep the connection open
    };

    // "HTTP/1.1 200 OK" with a Content-Length header and the body.
    static Response withLength(const QByteArray &statusLine, const QByteArray &body,
                               const QByteArray &extraHeaders = {});

    explicit LoopbackServer(QObject *parent = nullptr);
    ~LoopbackServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const; // path starts with '/'

    void enqueue(const Response &response);
    void script(const QList<Response> &responses);

    QList<QByteArray> requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

signals:
    void requestReceived(const QByteArray &request);

private:
    struct Connection
    {
        QByteArray pending; // received bytes not yet taken as a request
        bool answering = false;
        bool hung = false;
    };

    void accept();
    void serve(QTcpSocket *socket);
    void sendBody(QTcpSocket *socket, const Response &response, qsizetype offset);
    void finishResponse(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_open;
    QQueue<Response> m_script;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
