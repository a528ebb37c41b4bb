// The HTTP client's reading of an answer (status line, headers, chunked and
// other bodies): each input is sent, byte for byte, as the answer of a peer on
// the loopback interface to the client's real GET, and the connection is then
// closed.
#include "FuzzSupport.h"
#include "platform/OrvaneError.h"
#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

namespace {

class Peer : public QObject
{
public:
    Peer()
    {
        FUZZ_CHECK(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/info.ini").arg(m_server.serverPort()); }
    void setAnswer(const QByteArray &answer) { m_answer = answer; }

private:
    // The answer goes out once the request has ended, then the peer closes.
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->write(m_answer);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QByteArray m_answer;
};

Peer *peer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    peer = new Peer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    peer->setAnswer(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    // The order of the notifications: begin at most once, then rising
    // counts of the bytes seen so far, then end exactly when begin came.
    int begins = 0, ends = 0;
    qint64 announced = -1, lastCount = 0;
    QByteArray body;
    platform::HttpCallbacks callbacks;
    callbacks.begin = [&](qint64 total) {
        FUZZ_CHECK(begins == 0 && ends == 0 && lastCount == 0);
        FUZZ_CHECK(total >= 0);
        ++begins;
        announced = total;
    };
    callbacks.work = [&](qint64 count) {
        FUZZ_CHECK(begins == 1 && ends == 0);
        FUZZ_CHECK(count > lastCount);
        lastCount = count;
    };
    callbacks.end = [&] {
        FUZZ_CHECK(begins == 1 && ends == 0);
        ++ends;
    };
    callbacks.sink = [&](const char *bytes, std::size_t n) {
        body.append(bytes, qsizetype(n));
        return true;
    };

    bool ok = true;
    try {
        platform::HttpClient client;
        client.setConnectTimeoutMs(5000);
        client.get(peer->url(), callbacks);
    } catch (const OrvaneError &e) {
        ok = false;
        FUZZ_CHECK(!e.text().isEmpty());
        // The network module is there: every input reaches the real client.
        FUZZ_CHECK(!e.text().startsWith(QStringLiteral("Não foi possível carregar")));
    }
    FUZZ_CHECK(ends == begins);
    FUZZ_CHECK(body.size() <= qsizetype(size));
    if (ok && begins == 1) {
        // A success has its whole body, as many bytes as were counted and,
        // with a length announced, as many as announced.
        FUZZ_CHECK(lastCount == body.size());
        if (announced > 0)
            FUZZ_CHECK(body.size() == announced);
    }
    if (ok && begins == 0)
        FUZZ_CHECK(body.isEmpty()); // bytes in the file were shown as none

    return 0;
}
