// The HTTP client against a loopback server: requests, answers, failures and the file.
#include "platform/Modules.h"
#include "platform/OrvaneError.h"
#include "platform/Override.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/net/HttpClient.h"
#include "support/LoopbackServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

using platform::ExclusiveFile;
using platform::HttpCallbacks;
using platform::HttpClient;
using Response = LoopbackServer::Response;

// Registers LoopbackServer::Response as a metatype, which lets answers_data use it as a column
// type and answers read it back with QFETCH.
Q_DECLARE_METATYPE(LoopbackServer::Response)

namespace {

// Everything one get() reported, in order.
struct Record
{
    // Every byte handed to the sink, appended in arrival order; tests compare it with the whole
    // body they expect to have arrived.
    QByteArray sunk;
    QStringList events; // "begin N", "work N", "end"

    // The lambdas capture this, so the Record must outlive every get() that uses the returned
    // callbacks. The sink always accepts, so nothing here stops a transfer; sinkStops swaps in its
    // own sink to test that.
    HttpCallbacks callbacks()
    {
        HttpCallbacks cb;
        // The rows in answers_data expect 0 here when the answer has no Content-Length (chunked or
        // ended by close), and the announced length otherwise.
        cb.begin = [this](qint64 total) { events << QStringLiteral("begin %1").arg(total); };
        // The expected outlines only hold if the last report equals the whole body: "work 13" is
        // expected even when the server sends 13 bytes in pieces of 4, 4, 4 and 1.
        cb.work = [this](qint64 count) { events << QStringLiteral("work %1").arg(count); };
        cb.end = [this] { events << QStringLiteral("end"); };
        // Returning true tells the client to go on; a false return ends the download with a write
        // failure, as sinkStops shows.
        cb.sink = [this](const char *data, std::size_t size) {
            sunk.append(data, qsizetype(size));
            return true;
        };
        return cb;
    }

    // The work reports collapsed to the last one: how a body was split into
    // pieces on its way is not ours to fix.
    QStringList outline() const
    {
        // Example: begin 13, work 4, work 8, work 13, end collapses to begin 13, work 13, end.
        // Only runs of adjacent work entries merge, so begin and end always stay.
        QStringList out;
        for (const QString &e : events) {
            if (e.startsWith(QLatin1String("work")) && !out.isEmpty() && out.last().startsWith(QLatin1String("work")))
                out.last() = e;
            else
                out << e;
        }
        return out;
    }
};

// The failure text, or an empty string when get() succeeded.
QString fetch(HttpClient &client, const QString &url, const HttpCallbacks &cb)
{
    // Only OrvaneError is turned into text; any other exception leaves fetch and fails the test.
    // Rows that expect success therefore expect an empty string.
    try {
        client.get(url, cb);
    } catch (const OrvaneError &e) {
        return e.text();
    }
    return {};
}

// The exact bytes the client must send, header order included. cookieLine must carry its own CRLF
// and is placed straight after Host; with the default empty value no Cookie header appears.
QByteArray expectedRequest(const QByteArray &target, quint16 port, const QByteArray &cookieLine = {})
{
    return "GET " + target +
        " HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
        QByteArray::number(port) + "\r\n" + cookieLine +
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
        "Accept-Encoding: identity\r\n"
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
        "\r\n";
}

// The marker cannot equal any content the tests expect, so a file that fails to open never passes
// as empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Decodes each item as UTF-8, so rows can write accented expectations as plain string literals.
QStringList strings(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// The C library's message for an errno value, decoded with the local 8-bit codec; ExclusiveFile's
// refusals are expected to end with this text.
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Each slot ending in _data fills the row table that QtTest runs the slot of the same name over,
// once per row.
class TestHttp : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes_data();
    void requestBytes();
    void answers_data();
    void answers();
    void cookies_data();
    void cookies();
    void failsBeforeAnswer_data();
    void failsBeforeAnswer();
    void connectTimeout_data();
    void connectTimeout();
    void sinkStops_data();
    void sinkStops();
    void waitKeepsTimersRunning();
    void idleWaitCostsNoProcessor();
    void nestedGet_data();
    void nestedGet();

    void missingModule();
    void exclusiveFileHoldsOthersOff();
    void exclusiveFileRefused_data();
    void exclusiveFileRefused();
};

void TestHttp::requestBytes_data()
{
    // requestBytes replaces {host} before the call, so a row never depends on the port the server
    // happened to get.
    QTest::addColumn<QString>("link"); // {host} stands for the server's address and port
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("proxyInEnvironment");

    QTest::newRow("path and query") << QStringLiteral("http://{host}/docs/a.html?q=1&r=two")
                                    << QByteArray("/docs/a.html?q=1&r=two") << false;
    QTest::newRow("no path") << QStringLiteral("http://{host}") << QByteArray("/") << false;
    QTest::newRow("query without a path") << QStringLiteral("http://{host}?x=1") << QByteArray("/?x=1") << false;
    // Non-ASCII characters are sent as their UTF-8 bytes, percent-encoded: ç becomes %C3%A7, ã
    // becomes %C3%A3, and the blank becomes %20.
    QTest::newRow("accents and blanks") << QStringLiteral("http://{host}/ação?x=a b")
                                        << QByteArray("/a%C3%A7%C3%A3o?x=a%20b") << false;
    // Percent signs are passed through as written, even when no two hex digits follow them, so an
    // already encoded %20 is not encoded a second time.
    QTest::newRow("stray %") << QStringLiteral("http://{host}/my%20file%.ini?q=100%&r=%zz")
                             << QByteArray("/my%20file%.ini?q=100%&r=%zz") << false;
    // Each of these characters is replaced by its hex code, for example the quote by %22 and the
    // tab by %09.
    QTest::newRow("characters a request line cannot hold")
        << QStringLiteral("http://{host}/a\"b<c>d^e`f{g|h}i\\j\tk\x7f")
        << QByteArray("/a%22b%3Cc%3Ed%5Ee%60f%7Bg%7Ch%7Di%5Cj%09k%7F") << false;
    QTest::newRow("dot segments as written")
        << QStringLiteral("http://{host}/a/../b/./c.ini") << QByteArray("/a/../b/./c.ini") << false;
    // The fragment, stray % included, never reaches the wire; the query before it is kept.
    QTest::newRow("fragment not sent") << QStringLiteral("http://{host}/info.ini?v=2#top%")
                                       << QByteArray("/info.ini?v=2") << false;
    // Credentials in the link are left out of the request entirely; expectedRequest has no header
    // that could carry them.
    QTest::newRow("user and password dropped")
        << QStringLiteral("http://user:pa%40ss@{host}/info.ini") << QByteArray("/info.ini") << false;
    QTest::newRow("user name dropped") << QStringLiteral("http://user@{host}?a@b") << QByteArray("/?a@b") << false;
    // The variable points at port 1 on loopback, where nothing answers; the row passes only if the
    // request still goes straight to the server.
    QTest::newRow("http_proxy ignored") << QStringLiteral("http://{host}/p") << QByteArray("/p") << true;
}

void TestHttp::requestBytes()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, target);
    QFETCH(bool, proxyInEnvironment);

    // Setting the variable only for the proxy row, while unsetting it unconditionally at scope
    // exit, keeps any row from leaking it into the next one.
    if (proxyInEnvironment)
        qputenv("http_proxy", "http://127.0.0.1:1");
    const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });

    LoopbackServer server;
    // The answer itself hardly matters here; it only has to let get() finish without error so the
    // recorded request can be checked.
    server.enqueue(LoopbackServer::withLength("HTTP/1.1 200 OK", "x"));
    HttpClient client;
    Record rec;
    link.replace(QStringLiteral("{host}"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QCOMPARE(fetch(client, link, rec.callbacks()), QString());
    // Exactly one request, byte for byte: a retry or an extra request would change the list.
    QCOMPARE(server.requests(), QList<QByteArray>{expectedRequest(target, server.port())});
}

void TestHttp::answers_data()
{
    // Columns: the answer the server plays, the failure text (empty for success), the collapsed
    // callback outline and the bytes that reached the sink.
    QTest::addColumn<Response>("response");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("outline");
    QTest::addColumn<QByteArray>("sunk");

    const QByteArray text = "Olá, mundo!\n"; // 13 bytes in UTF-8
    const QString ok;
    // r is reused across rows, so a field set on it stays until r is reassigned: the chunk
    // settings of the row in pieces stop at the chunked row, and closeAfter set for 404 cut off
    // holds for every cut-off row after it.
    Response r;

    r = LoopbackServer::withLength("HTTP/1.1 200 OK", text);
    QTest::newRow("content-length") << r << ok << strings({"begin 13", "work 13", "end"}) << text;

    r.chunkSize = 4;
    r.chunkDelayMs = 5;
    QTest::newRow("content-length in pieces") << r << ok << strings({"begin 13", "work 13", "end"}) << text;

    // The chunk sizes add up to the same 13 bytes: "Olá," is 5 bytes in UTF-8 and " mundo!\n" is
    // 8.
    r = Response{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "5\r\nOlá,\r\n8\r\n mundo!\n\r\n0\r\n\r\n"};
    QTest::newRow("chunked") << r << ok << strings({"begin 0", "work 13", "end"}) << text;

    r = Response{"HTTP/1.1 200 OK\r\n\r\n", text};
    r.closeAfter = true;
    // With no length and no chunking, the server closing the connection is what ends the body.
    QTest::newRow("delimited by close") << r << ok << strings({"begin 0", "work 13", "end"}) << text;

    r = Response{"HTTP/1.1 200 OK\r\n\r\n", {}};
    r.closeAfter = true;
    // Unlike the rows with a known empty body below, this one still reports begin and end, since
    // the end is only learned when the connection closes.
    QTest::newRow("empty, delimited by close") << r << ok << strings({"begin 0", "end"}) << QByteArray();

    r = Response{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n", text};
    // The interim answer is passed over; its lack of a length does not matter, and the final
    // answer's Content-Length of 13 drives the callbacks.
    QTest::newRow("interim 100 skipped") << r << ok << strings({"begin 13", "work 13", "end"}) << text;

    r = LoopbackServer::withLength("HTTP/1.1 200 OK", {});
    // A body announced as empty, like the 204 below, is expected to produce no callbacks at all.
    QTest::newRow("content-length 0") << r << ok << QStringList() << QByteArray();

    r = Response{"HTTP/1.1 204 No Content\r\n\r\n", {}};
    QTest::newRow("204") << r << ok << QStringList() << QByteArray();

    r = LoopbackServer::withLength("HTTP/1.1 404 Not Found", "<h1>gone</h1>");
    // The failure text is the status line. The refused body is still counted by begin, work and
    // end, but none of it reaches the sink.
    QTest::newRow("404") << r << QStringLiteral("HTTP/1.1 404 Not Found") << strings({"begin 13", "work 13", "end"})
                         << QByteArray();

    r = Response{"HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n", "5\r\ngone!\r\n0\r\n\r\n"};
    QTest::newRow("404, chunked") << r << QStringLiteral("HTTP/1.1 404 Not Found")
                                  << strings({"begin 0", "work 5", "end"}) << QByteArray();

    r = LoopbackServer::withLength("HTTP/1.1 301 Moved Permanently", "moved", "Location: /elsewhere\r\n");
    QTest::newRow("301 not followed") << r << QStringLiteral("HTTP/1.1 301 Moved Permanently")
                                      << strings({"begin 5", "work 5", "end"}) << QByteArray();

    // The status line is reported exactly as received, including its trailing blanks.
    r = LoopbackServer::withLength("HTTP/1.0 503 Fora do ar  ", "x");
    QTest::newRow("status line kept as sent")
        << r << QStringLiteral("HTTP/1.0 503 Fora do ar  ") << strings({"begin 1", "work 1", "end"}) << QByteArray();

    // The byte \xe3 in the reason is read as Latin-1, so the message shows ã.
    r = Response{"HTTP/1.1 404 N\xe3o encontrado\r\nContent-Length: 0\r\n\r\n", {}};
    QTest::newRow("Latin-1 reason") << r << QStringLiteral("HTTP/1.1 404 Não encontrado") << QStringList()
                                    << QByteArray();

    // When an interim answer is followed by a final one, the final one's status line is the one
    // reported.
    r = Response{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", {}};
    QTest::newRow("last status line wins")
        << r << QStringLiteral("HTTP/1.1 500 Internal Server Error") << QStringList() << QByteArray();

    // 10 announced minus 5 received leaves the 5 bytes the message names; the 5 bytes that did
    // arrive still reach the sink.
    r = Response{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "12345"};
    r.closeAfter = true;
    QTest::newRow("body shorter than announced")
        << r << QStringLiteral("transfer closed with 5 bytes remaining to read")
        << strings({"begin 10", "work 5", "end"}) << QByteArray("12345");

    // Against the previous row, a refused status wins over the short-body message, and nothing
    // reaches the sink.
    r = Response{"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n", "12345"};
    r.closeAfter = true;
    QTest::newRow("refused and short") << r << QStringLiteral("HTTP/1.1 404 Not Found")
                                       << strings({"begin 10", "work 5", "end"}) << QByteArray();

    // Answers that end before their headers do.
    const QString cutOff = QStringLiteral("The server closed the connection before the end of the answer's headers.");
    // Once the status line is complete, a refused answer is reported by that line even though its
    // headers never end; an accepted one gets the cutOff message instead.
    r = Response{"HTTP/1.1 404 Not Found\r\n", {}};
    r.closeAfter = true;
    QTest::newRow("404 cut off") << r << QStringLiteral("HTTP/1.1 404 Not Found") << QStringList() << QByteArray();

    r.head = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n";
    QTest::newRow("404 cut off after a 100")
        << r << QStringLiteral("HTTP/1.1 404 Not Found") << QStringList() << QByteArray();

    r.head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n";
    QTest::newRow("200 cut off") << r << cutOff << QStringList() << QByteArray();

    // Without its CRLF the status line is never complete, so the answer counts as empty.
    r.head = "HTTP/1.1 200 OK";
    QTest::newRow("cut off in the status line")
        << r << QStringLiteral("Empty reply from server") << QStringList() << QByteArray();

    r.head = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n";
    QTest::newRow("200 cut off after a 100") << r << cutOff << QStringList() << QByteArray();

    r.head = "HTTP/1.1 100 Continue\r\n\r\n";
    QTest::newRow("nothing after a 100") << r << cutOff << QStringList() << QByteArray();

    // Only a 100 is passed over without a final answer after it.
    r = Response{"HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n\r\n",
                 "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    // After a 101 the client does not look for another answer, so the 200 sent after it is never
    // read and the 101 line is the failure.
    QTest::newRow("unsolicited 101") << r << QStringLiteral("HTTP/1.1 101 Switching Protocols") << QStringList()
                                     << QByteArray();

    r = Response{"HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n", {}};
    r.closeAfter = true;
    // A 103 is passed over like a 100 only when a final answer follows, as the next row shows;
    // here the connection closes first, so the 103 line is the failure.
    QTest::newRow("103 and nothing after")
        << r << QStringLiteral("HTTP/1.1 103 Early Hints") << QStringList() << QByteArray();

    r = Response{"HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n", text};
    QTest::newRow("103 then 200") << r << ok << strings({"begin 13", "work 13", "end"}) << text;

    // First lines that are not an HTTP status line: curl would take some of
    // them as "HTTP/1.0 200" and refuses the others in its own words.
    const QString notStatus = QStringLiteral("The server's answer does not begin with an HTTP status line: \"%1\"");
    // These are rejected with the client's own message, quoting the first line that is not an HTTP
    // status line.
    r = LoopbackServer::withLength("http/1.1 404 Not Found", "<h1>gone</h1>");
    QTest::newRow("lower-case status line")
        << r << notStatus.arg(QStringLiteral("http/1.1 404 Not Found")) << QStringList() << QByteArray();

    // The check applies to the final answer's line after an interim 100 as well.
    r = LoopbackServer::withLength("HTTP/1.1 100 Continue\r\n\r\nHttp/1.1 200 OK", "x");
    QTest::newRow("lower-case after a 100")
        << r << notStatus.arg(QStringLiteral("Http/1.1 200 OK")) << QStringList() << QByteArray();

    // A line without a version is refused in curl's words.
    r = LoopbackServer::withLength("HTTP 200 OK", "x");
    QTest::newRow("no version") << r << QStringLiteral("Received HTTP/0.9 when not allowed") << QStringList()
                                << QByteArray();

    // A status code with more than three digits is also refused in curl's words.
    r = LoopbackServer::withLength("HTTP/1.1 2000 OK", "x");
    QTest::newRow("four-digit status") << r << QStringLiteral("Unsupported response code in HTTP response")
                                       << QStringList() << QByteArray();

    // The quote replaces the control character with ? and shows 60 characters: the 13 of "HTTP/1.1
    // 200?" plus 47 O's, then "...".
    r = LoopbackServer::withLength("HTTP/1.1 200\x01" + QByteArray(100, 'O'), "x");
    QTest::newRow("long, with a control character")
        << r << notStatus.arg(QStringLiteral("HTTP/1.1 200?") + QString(47, u'O') + QStringLiteral("..."))
        << QStringList() << QByteArray();

    // Lines too long for any honest server.
    r = LoopbackServer::withLength("HTTP/1.1 200 " + QByteArray(200 * 1024, 'K'), "x");
    // The line is 200 KiB, twice the limit the message names.
    QTest::newRow("status line over 100 KiB")
        << r << QStringLiteral("The server sent a status line longer than 100 KiB.") << QStringList() << QByteArray();

    // The same 100 KiB limit applies to a single header line.
    r = LoopbackServer::withLength("HTTP/1.1 200 OK", "x", "X-Big: " + QByteArray(200 * 1024, 'K') + "\r\n");
    QTest::newRow("header line over 100 KiB")
        << r << QStringLiteral("The server sent a header line longer than 100 KiB.") << QStringList() << QByteArray();

    // Each line is under 1 KiB, but 400 of them add up to about 406 KB. The limit is 307200, 300 ×
    // 1024. The expected 307774 is below the full size, so the total is counted at the point the
    // limit is passed.
    QByteArray many;
    for (int i = 0; i < 400; ++i)
        many += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'f') + "\r\n";
    r = LoopbackServer::withLength("HTTP/1.1 200 OK", "x", many);
    QTest::newRow("headers over 300 KiB")
        << r << QStringLiteral("Too large response headers: 307774 > 307200") << QStringList() << QByteArray();
}

// One request per row: the client neither retries nor follows a redirect.
void TestHttp::answers()
{
    QFETCH(Response, response);
    QFETCH(QString, error);
    QFETCH(QStringList, outline);
    QFETCH(QByteArray, sunk);

    LoopbackServer server;
    server.enqueue(response);
    HttpClient client;
    Record rec;
    QCOMPARE(fetch(client, server.url(QStringLiteral("/f")), rec.callbacks()), error);
    QCOMPARE(rec.outline(), outline);
    QCOMPARE(rec.sunk, sunk);
    QCOMPARE(server.requests().size(), 1);
}

void TestHttp::cookies_data()
{
    QTest::addColumn<QByteArray>("firstHead");
    QTest::addColumn<QString>("secondPath");
    QTest::addColumn<QByteArray>("cookieLine");

    // A cookie is stored even from a refused answer, as the next row expects.
    QTest::newRow("from an accepted answer")
        << QByteArray("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("/next") << QByteArray("Cookie: sid=abc\r\n");
    QTest::newRow("from a refused answer")
        << QByteArray("HTTP/1.1 403 Forbidden\r\nSet-Cookie: sid=abc; Path=/\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("/next") << QByteArray("Cookie: sid=abc\r\n");
    // In this row the Cookie line lists the cookies in the reverse of the order they were set.
    QTest::newRow("two cookies")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; Path=/\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("/next") << QByteArray("Cookie: b=2; a=1\r\n");
    // A cookie scoped to /private is not sent to /public, so the request has no Cookie line.
    QTest::newRow("other path")
        << QByteArray("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/private\r\nContent-Length: 0\r\n\r\n")
        << QStringLiteral("/public") << QByteArray();
}

// The first get() is made only to fill the jar; its result is ignored, since the 403 row makes it
// throw.
void TestHttp::cookies()
{
    QFETCH(QByteArray, firstHead);
    QFETCH(QString, secondPath);
    QFETCH(QByteArray, cookieLine);

    LoopbackServer server;
    // script queues both answers in order, one per connection the client makes.
    server.script({Response{firstHead, {}}, LoopbackServer::withLength("HTTP/1.1 200 OK", {})});
    HttpClient client;
    Record rec;
    fetch(client, server.url(QStringLiteral("/first")), rec.callbacks());
    QCOMPARE(fetch(client, server.url(secondPath), rec.callbacks()), QString());
    QCOMPARE(server.requests().size(), 2);
    // curl's cookie engine writes its line straight after Host.
    QCOMPARE(server.requests().at(1), expectedRequest(secondPath.toLatin1(), server.port(), cookieLine));

    // Each client keeps its own jar.
    server.enqueue(LoopbackServer::withLength("HTTP/1.1 200 OK", {}));
    // A fresh client starts with an empty jar, so its request carries no Cookie line.
    HttpClient fresh;
    QCOMPARE(fetch(fresh, server.url(secondPath), rec.callbacks()), QString());
    QCOMPARE(server.requests().at(2), expectedRequest(secondPath.toLatin1(), server.port()));
}

// Without the network module a download fails at once with the loader's
// reason, and the same client works once the module is there.
void TestHttp::missingModule()
{
    QTemporaryDir empty;
    // Held in an optional, so reset() can end the override halfway through the test while keeping
    // the same client.
    std::optional<platform::Override<platform::modules::Folder>> elsewhere(empty.path());

    LoopbackServer server;
    server.enqueue(LoopbackServer::withLength("HTTP/1.1 200 OK", "x"));
    HttpClient client;
    Record rec;
    const QString failure = fetch(client, server.url(QStringLiteral("/info.ini")), rec.callbacks());
    QVERIFY2(failure.startsWith(QStringLiteral("Não foi possível carregar o módulo de rede: ")), qPrintable(failure));
    QVERIFY2(failure.contains(empty.filePath(platform::modules::fileName(QStringLiteral("net")))), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral(" não existe")), qPrintable(failure));
    // The module failure comes before any connection, so the server saw nothing.
    QVERIFY(server.requests().isEmpty());

    // Restoring the module folder lets the same client succeed, so the earlier failure does not
    // stick to the client.
    elsewhere.reset();
    QCOMPARE(fetch(client, server.url(QStringLiteral("/info.ini")), rec.callbacks()), QString());
    QCOMPARE(server.requests().size(), 1);
}

void TestHttp::failsBeforeAnswer_data()
{
    // errorPattern is a regular expression anchored at both ends; the port and the milliseconds
    // vary, so the connection-refused pattern matches them with \d+.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("errorPattern");

    QTest::newRow("https") << QStringLiteral("https") << true
                           << QStringLiteral(R"(^Protocol "https" not supported or disabled in libcurl$)");
    QTest::newRow("ftp") << QStringLiteral("ftp") << true
                         << QStringLiteral(R"(^Protocol "ftp" not supported or disabled in libcurl$)");
    QTest::newRow("connection refused")
        << QStringLiteral("http") << false
        << QStringLiteral("^Failed to connect to 127\\.0\\.0\\.1 port \\d+ after \\d+ ms: %1$")
               .arg(QRegularExpression::escape(QStringLiteral("Couldn't connect to server")));
}

void TestHttp::failsBeforeAnswer()
{
    QFETCH(QString, scheme);
    QFETCH(bool, portOpen);
    QFETCH(QString, errorPattern);

    LoopbackServer server;
    server.enqueue(LoopbackServer::withLength("HTTP/1.1 200 OK", "x"));
    quint16 port = server.port();
    // The scratch listener closes at the brace, freeing a port nothing listens on, so a connection
    // to it is refused.
    if (!portOpen) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    HttpClient client;
    Record rec;
    const QString error = fetch(client, QStringLiteral("%1://127.0.0.1:%2/x").arg(scheme).arg(port), rec.callbacks());
    QVERIFY2(QRegularExpression(errorPattern).match(error).hasMatch(), qPrintable(error));
    // A failure before any answer reports no callbacks at all.
    QVERIFY(rec.events.isEmpty());
    QTest::qWait(20); // a connection made anyway would be accepted by now
    // The real server, on its own port, must not have been contacted.
    QCOMPARE(server.connectionCount(), 0);
}

// A listener whose accept queue is full drops further connection attempts
// without answering, so a connect to it neither succeeds nor fails.
class StuffedListener
{
public:
    // Binding to port 0 lets the system choose a port, which getsockname writes back into addr;
    // the same addr is then the connect target. On any setup failure the constructor returns with
    // full() false.
    StuffedListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // Up to 8 non-blocking connects are made. One that completes at once shows the queue still
        // had room; one still in progress with no writability after 100 ms shows the attempt was
        // dropped, meaning the queue is full, and the loop stops there.
        for (int i = 0; i < 8 && !m_full; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_clients.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0)
                continue;
            pollfd p{fd, POLLOUT, 0};
            m_full = errno == EINPROGRESS && ::poll(&p, 1, 100) == 0;
        }
    }
    // Closing the client sockets and the listener releases the port when the test ends.
    ~StuffedListener()
    {
        for (int fd : m_clients)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool full() const { return m_full; }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_clients;
    quint16 m_port = 0;
    bool m_full = false;
};

void TestHttp::connectTimeout_data()
{
    QTest::addColumn<bool>("nonRoutable");

    QTest::newRow("non-routable address") << true;
    QTest::newRow("loopback listener with a full queue") << false;
}

void TestHttp::connectTimeout()
{
    QFETCH(bool, nonRoutable);

    StuffedListener stuffed;
    // This address is expected not to answer, so only the connect timeout can end the attempt; the
    // row skips if the machine's network answers it anyway.
    QString url = QStringLiteral("http://10.255.255.1/");
    if (!nonRoutable) {
        // If all 8 connects were taken, the full-queue case cannot be produced here, so the row is
        // skipped.
        if (!stuffed.full())
            QSKIP("This system accepts every connection to a full listener");
        url = QStringLiteral("http://127.0.0.1:%1/").arg(stuffed.port());
    }
    HttpClient client;
    // With a 300 ms timeout, the elapsed time must be at least 250 ms, leaving room for timer
    // granularity, and well below 5 s.
    client.setConnectTimeoutMs(300);
    Record rec;
    QElapsedTimer clock;
    clock.start();
    const QString error = fetch(client, url, rec.callbacks());
    if (nonRoutable && error != QStringLiteral("Connect timed out."))
        QSKIP(qPrintable(QStringLiteral("This machine's network answers 10.255.255.1: ") + error));
    QCOMPARE(error, QStringLiteral("Connect timed out."));
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY(clock.elapsed() < 5000);
}

void TestHttp::sinkStops_data()
{
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("error");

    // A false return yields the client's write-failure text; a thrown OrvaneError reaches fetch
    // with its own text.
    QTest::newRow("sink returns false") << false << QStringLiteral("Failure writing output to destination");
    QTest::newRow("sink throws") << true << QStringLiteral("disco cheio");
}

void TestHttp::sinkStops()
{
    QFETCH(bool, throws);
    QFETCH(QString, error);

    LoopbackServer server;
    // 4000 bytes in pieces of 1000. The sink must be called once only, so the transfer stops at
    // the first refusal.
    Response r = LoopbackServer::withLength("HTTP/1.1 200 OK", QByteArray(4000, 'z'));
    r.chunkSize = 1000;
    server.enqueue(r);
    HttpClient client;
    Record rec;
    HttpCallbacks cb = rec.callbacks();
    int sinkCalls = 0;
    cb.sink = [&](const char *, std::size_t) {
        ++sinkCalls;
        if (throws)
            throw OrvaneError(QStringLiteral("disco cheio"));
        return false;
    };
    QCOMPARE(fetch(client, server.url(QStringLiteral("/big")), cb), error);
    QCOMPARE(sinkCalls, 1);
    // begin and end are still reported, but no work report, since the first piece was refused.
    QCOMPARE(rec.events, (strings({"begin 4000", "end"})));
}

void TestHttp::waitKeepsTimersRunning()
{
    LoopbackServer server;
    // Six bytes 40 ms apart keep get() waiting for about 240 ms.
    Response r = LoopbackServer::withLength("HTTP/1.1 200 OK", QByteArray(6, 'a'));
    r.chunkSize = 1;
    r.chunkDelayMs = 40;
    server.enqueue(r);

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    HttpClient client;
    Record rec;
    QCOMPARE(fetch(client, server.url(QStringLiteral("/slow")), rec.callbacks()), QString());
    QCOMPARE(rec.sunk, QByteArray(6, 'a'));
    // The timer fires every 10 ms; at least 10 ticks show that get() runs the event loop while it
    // waits.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // about 24 in 240 ms
}

void TestHttp::idleWaitCostsNoProcessor()
{
    LoopbackServer server;
    Response r = LoopbackServer::withLength("HTTP/1.1 200 OK", "ab");
    r.chunkSize = 1;
    // Two bytes 250 ms apart make get() wait about 500 ms in all.
    r.chunkDelayMs = 250;
    server.enqueue(r);

    HttpClient client;
    Record rec;
    // std::clock measures processor time for the process, not wall time.
    const std::clock_t before = std::clock();
    QCOMPARE(fetch(client, server.url(QStringLiteral("/idle")), rec.callbacks()), QString());
    const double cpuMs = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    // Waiting 500 ms in a polling loop would burn most of them.
    QVERIFY2(cpuMs < 150, qPrintable(QString::number(cpuMs)));
}

void TestHttp::nestedGet_data()
{
    QTest::addColumn<bool>("fromSink");

    QTest::newRow("from a timer") << false;
    QTest::newRow("from inside the sink") << true;
}

void TestHttp::nestedGet()
{
    QFETCH(bool, fromSink);

    LoopbackServer server;
    Response outer = LoopbackServer::withLength("HTTP/1.1 200 OK", "outer");
    outer.chunkSize = 1;
    outer.chunkDelayMs = 30;
    server.script({outer, LoopbackServer::withLength("HTTP/1.1 200 OK", "inner")});

    HttpClient client;
    QStringList order;
    Record innerRec;
    bool started = false;
    // The inner get() runs on the same client while the outer one is still in progress; order
    // records which of the two finishes first.
    auto runInner = [&] {
        order << QStringLiteral("inner starts");
        const QString error = fetch(client, server.url(QStringLiteral("/inner")), innerRec.callbacks());
        order << QStringLiteral("inner done: ") + (error.isEmpty() ? QStringLiteral("ok") : error);
    };

    Record outerRec;
    HttpCallbacks cb = outerRec.callbacks();
    if (fromSink) {
        // The original sink is captured by value, so the wrapper still appends the outer bytes to
        // outerRec.
        const auto sink = cb.sink;
        cb.sink = [&, sink](const char *data, std::size_t size) {
            // std::exchange returns the old value, so the inner get() starts only on the first
            // call.
            if (!std::exchange(started, true))
                runInner();
            return sink(data, size);
        };
    } else {
        // The zero-delay timer can only fire from the event loop that the outer get() runs while
        // waiting, so the inner get() ends before the outer.
        cb.begin = [&](qint64) {
            if (!std::exchange(started, true))
                QTimer::singleShot(0, runInner);
        };
    }
    QCOMPARE(fetch(client, server.url(QStringLiteral("/outer")), cb), QString());
    order << QStringLiteral("outer done");

    // In both rows the inner get() finishes first, and each Record holds only its own body.
    QCOMPARE(order, (strings({"inner starts", "inner done: ok", "outer done"})));
    QCOMPARE(outerRec.sunk, QByteArray("outer"));
    QCOMPARE(innerRec.sunk, QByteArray("inner"));
}

void TestHttp::exclusiveFileHoldsOthersOff()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dados.bin"));
    {
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        // The seed is longer than what is written later, so the reads after each opening show that
        // opening empties the file.
        seed.write("old content, longer than the new");
    }

    auto first = std::make_unique<ExclusiveFile>(path);
    QCOMPARE(readFile(path), QByteArray()); // cut once held
    // While held, the write can already be read through an ordinary QFile.
    QVERIFY(first->write("novo", 4));

    try {
        ExclusiveFile second(path);
        QFAIL("a second opening succeeded");
    } catch (const OrvaneError &e) {
        // The text quotes the path with native separators, followed by the client's message for a
        // file in use.
        QCOMPARE(e.text(),
                 QStringLiteral("Cannot create file \"%1\". O arquivo já está sendo usado por outro processo")
                     .arg(QDir::toNativeSeparators(path)));
    }
    // The refused second opening left the held file's content in place.
    QCOMPARE(readFile(path), QByteArray("novo"));

    // Releasing the first holder lets a new opening succeed, and that opening empties the file
    // again.
    first.reset();
    ExclusiveFile third(path);
    QCOMPARE(readFile(path), QByteArray());
}

void TestHttp::exclusiveFileRefused_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("error");

    // "sub/" names the folder created below, which gives EISDIR; a parent that does not exist
    // gives ENOENT.
    QTest::newRow("the folder itself") << QStringLiteral("sub/") << int(EISDIR);
    QTest::newRow("missing parent") << QStringLiteral("nowhere/file.bin") << int(ENOENT);
}

void TestHttp::exclusiveFileRefused()
{
    QFETCH(QString, relativePath);
    QFETCH(int, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // Joining with '/' keeps the trailing slash of "sub/", so the path names the folder itself.
    const QString path = dir.path() + QLatin1Char('/') + relativePath;
    try {
        ExclusiveFile file(path);
        QFAIL("opening succeeded");
    } catch (const OrvaneError &e) {
        // The expected text is the fixed prefix with the quoted native path, then the system's
        // message for the row's errno.
        QCOMPARE(
            e.text(),
            QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), systemText(error)));
    }
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
