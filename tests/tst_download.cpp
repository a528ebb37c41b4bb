// The download window and the update check: the local name, the bar, the file
// in bin, the window's life during a download, the four log lines, and the
// commands that run nested inside a download.
#include "app/main/Unit2.h"
#include "app/shell/Application.h"
#include "app/shell/Guard.h"
#include "app/updates/Unit4.h"
#include "platform/OrvaneError.h"
#include "platform/files/FileFaults.h"
#include "platform/settings/Profile.h"
#include "support/LoopbackServer.h"
#include "support/SystemText.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <climits>

using Response = LoopbackServer::Response;

// Both types go through QTest::addColumn and QFETCH in the data-driven tests below, and each
// column type must be registered as a metatype.
Q_DECLARE_METATYPE(LoopbackServer::Response)
Q_DECLARE_METATYPE(FileRefusal)

namespace {

// Reads the main window's log list from top to bottom. Tests take a snapshot before an action and
// compare it afterwards, or slice off what the action appended with mid(countBefore).
QStringList logLines()
{
    QStringList lines;
    for (int i = 0; i < control<QListWidget>(Form2, "ListBox3")->count(); ++i)
        lines << control<QListWidget>(Form2, "ListBox3")->item(i)->text();
    return lines;
}

// The last of the four lines that every successful check appends. releaseFile also checks its
// length is 49: QString counts each accented letter as one unit.
const QString fixedLine = QStringLiteral("# Para baixar, vá em \"Atualizações > Atualizar\" #");

// Builds the four lines one successful check logs, in order: the timestamped header, the release
// date, the version and the fixed line. An empty date or version still gives its label with
// nothing after it, as the "no date", HTML and empty-body rows expect.
QStringList infoLines(const QString &time, const QString &date, const QString &version)
{
    return {time + QStringLiteral("> Informações de atualização:"), QStringLiteral("Data de Lançamento: ") + date,
            QStringLiteral("Versão: ") + version, fixedLine};
}

// A body sent in pieces, slow enough for things to happen in between.
Response slow(const QByteArray &body, int pieces = 8, int delayMs = 60)
{
    // The body is sent with a Content-Length, so the client knows the total and the bar gets a
    // real maximum.
    Response r = LoopbackServer::withLength("HTTP/1.1 200 OK", body);
    // The piece size is the body size divided by pieces, rounded down. qMax keeps it at least 1
    // for bodies shorter than pieces, so "x" with 8 pieces goes out in 1-byte pieces. The 39-byte
    // release goes out in 4-byte pieces.
    r.chunkSize = int(qMax<qsizetype>(1, body.size() / pieces));
    r.chunkDelayMs = delayMs;
    return r;
}

const QByteArray release = "[Releases]\r\nid=1.0.1\r\ndate=21/10/2013\r\n";

// A started program with a bin folder, a server and the address in version.cfg.
struct Check
{
    // Starting the fixture comes first, because it creates the windows the tests look up. Passing
    // false leaves no bin folder, which failsAtTheFile needs for its FolderMissing row.
    explicit Check(bool withBin = true)
    {
        app.start();
        if (withBin)
            QDir().mkpath(app.folder() + QStringLiteral("bin"));
    }

    void setAddress(const QString &url) const
    {
        // Writes key Down of section Version in the program's cfg. twoChecksInARow shows the
        // address is read again at each check, so calling this between checks takes effect.
        platform::profile::writeString(app.cfgPath(), QStringLiteral("Version"), QStringLiteral("Down"), url);
    }
    // As the program names it: with the system's own separators.
    QString binPath(const QString &nome) const
    {
        // The program reports paths with native separators. Without this conversion, comparisons
        // with download()'s return value, localCFG and the error texts would fail on Windows.
        return QDir::toNativeSeparators(app.folder() + QStringLiteral("bin/") + nome);
    }

    // "Atualizações > Procurar" as the user chooses it; the lines it added.
    QStringList procurar() const
    {
        // The count is taken before triggering, so only this check's lines are returned. The
        // trigger returns only after the whole check, nested download included, has finished;
        // every test reads results straight after it.
        const int before = control<QListWidget>(Form2, "ListBox3")->count();
        control<QAction>(Form2, "Buscar1")->trigger();
        return logLines().mid(before);
    }

    AppFixture app;
    LoopbackServer server;
};

// What the bar showed: "position/maximum" at every change of position.
struct BarTrace
{
    BarTrace()
    {
        // The lambda's context object is a member, so destroying the BarTrace breaks the
        // connection. The captured this pointer is never used after the trace is gone.
        QObject::connect(control<RangeBar>(Form4, "pb"), &QProgressBar::valueChanged, &context, [this](int value) {
            // One entry per position change, such as "20/20". The maximum is read at that moment,
            // so a later range change shows in the following entries.
            steps << QStringLiteral("%1/%2").arg(value).arg(control<RangeBar>(Form4, "pb")->maximum());
            // Once any change happens while the download window is hidden, this stays false for
            // the rest of the trace.
            shownAtEachStep = shownAtEachStep && Form4->isVisible();
        });
    }
    QObject context;
    QStringList steps;
    bool shownAtEachStep = true;
};

// Polls the windows while a command runs inside its nested loop.
struct Watcher
{
    Watcher()
    {
        // Fires every 5 ms, but only while some event loop spins. In these tests that is the
        // nested loop of the running check.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            sawDownloadWindow = sawDownloadWindow || Form4->isVisible();
            // A modal widget anywhere, or a disabled main window at any poll, makes this false for
            // good.
            mainAlwaysEnabled = mainAlwaysEnabled && Form2->isEnabled() && !QApplication::activeModalWidget();
        });
        timer.start(5);
    }
    QTimer timer;
    bool sawDownloadWindow = false;
    bool mainAlwaysEnabled = true;
};

} // namespace

class DownloadTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; every later fixture builds on the prepared application.
    void initTestCase() { startup::prepareApplication(*qApp); }
    // localCFG is a global that outlives each test, so it is cleared here for tests that compare
    // it after a check.
    void init() { localCFG.clear(); }
    // Each test's fixtures must have torn the program down, leaving both window pointers null for
    // the next test.
    void cleanup() { QVERIFY(Form2 == nullptr && Form4 == nullptr); }

    void fileNameOf_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("nome");
        QTest::newRow("path") << "http://example.com/dir/info.ini"
                              << "info.ini";
        QTest::newRow("query kept") << "http://example.com/info.ini?v=2"
                                    << "info.ini?v=2";
        QTest::newRow("fragment kept") << "http://example.com/info.ini#top"
                                       << "info.ini#top";
        QTest::newRow("escapes not decoded") << "http://example.com/a%20b.ini"
                                             << "a%20b.ini";
        QTest::newRow("slash inside the query") << "http://example.com/get?f=a/b.ini"
                                                << "b.ini";
        QTest::newRow("colon after the last slash") << "http://example.com/c:d.ini"
                                                    << "d.ini";
        QTest::newRow("backslash") << "http://example.com/a\\b.ini"
                                   << "b.ini";
        QTest::newRow("trailing slash") << "http://example.com/dir/"
                                        << "";
        QTest::newRow("scheme and host") << "http://example.com"
                                         << "example.com";
        QTest::newRow("host and port, no path") << "http://example.com:8080"
                                                << "8080";
        QTest::newRow("no separator at all") << "info.ini"
                                             << "info.ini";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fileNameOf()
    {
        QFETCH(QString, link);
        QFETCH(QString, nome);
        // The leading :: selects the free function, not this test slot of the same name.
        QCOMPARE(::fileNameOf(link), nome);
    }

    void windowAtStart()
    {
        AppFixture app;
        app.start();
        // The RangeBar is used through a QProgressBar pointer, so the checks below go through
        // QProgressBar's own interface.
        QProgressBar *pb = control<RangeBar>(Form4, "pb");
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Download"));
        // No frame of the window manager's, whose title bar would carry
        // boxes: the window draws its own title.
        const Qt::WindowFlags flags = Form4->windowFlags();
        QVERIFY(flags.testFlags(Qt::Dialog | Qt::FramelessWindowHint));
        QCOMPARE(control<QLabel>(Form4, "caption")->text(), QStringLiteral("Download"));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(pb->orientation(), Qt::Horizontal);
        QCOMPARE(pb->minimum(), 0);
        QCOMPARE(pb->maximum(), 100);
        QCOMPARE(pb->value(), 0);
        QCOMPARE(pb->property("error"), QVariant(true));

        // Resizable, with the bar filling whatever the client area becomes:
        // 798 by 31 at first, below the title and inside the border.
        Form4->show();
        // QTRY_ polls because the layout takes effect only after show() has been processed by the
        // event loop.
        QTRY_COMPARE(pb->size(), QSize(798, 31));
        const QRect client = pb->geometry();
        // The bar keeps fixed margins to the window edges, so its geometry changes by exactly the
        // window's size change. For example, 798 by 31 becomes 400 by 120.
        Form4->resize(Form4->size() + QSize(-398, 89));
        QTRY_COMPARE(pb->geometry(), client.adjusted(0, 0, -398, 89));
        Form4->hide();
    }

    void centredEachTimeItIsShown()
    {
        Check c;
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Two different starting positions show the window is re-centred each time it is shown,
        // not just the first time.
        for (const QPoint &away : {QPoint(0, 0), QPoint(300, 200)}) {
            Form4->move(away);
            QPoint centreWhileShown;
            // A zero timer runs only once the check's nested loop spins. At that point the
            // download window is up, so this samples its centre mid-download.
            QTimer::singleShot(0, [&] { centreWhileShown = Form4->frameGeometry().center(); });
            // Each pass makes one request and so needs its own queued answer. The 1-byte body goes
            // out in a single piece after the configured delay.
            c.server.enqueue(slow("x"));
            c.procurar();
            // A tolerance of 2 pixels in total allows for halving odd sizes when centring.
            QVERIFY2((centreWhileShown - screenCentre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2").arg(centreWhileShown.x()).arg(centreWhileShown.y())));
        }
    }

    void closeRefusedWhileTransferring()
    {
        // A close request (the window manager's, a task bar's) during the
        // transfer leaves the window up; the body still arrives whole, and
        // the window goes by itself.
        Check c;
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        bool closed = true, shownAfter = false;
        // Runs from inside the transfer's nested loop, while the window is shown.
        QTimer::singleShot(0, [&] {
            // close() returns false when the window ignores the close event.
            closed = Form4->close();
            shownAfter = Form4->isVisible();
        });
        c.server.enqueue(slow("[Releases]\r\nid=1.0.1\r\n"));
        c.procurar();
        QVERIFY(!closed);
        QVERIFY(shownAfter);
        // After procurar() returns, the window has been hidden by the end of the download, not by
        // the refused close.
        QVERIFY(!Form4->isVisible());
        QCOMPARE(c.app.readFile(QStringLiteral("bin/info.ini")), QByteArray("[Releases]\r\nid=1.0.1\r\n"));
        // Outside a transfer nothing holds it.
        Form4->show();
        // With no transfer running, the same close request is accepted.
        QVERIFY(Form4->close());
    }

    // download() itself: the stored file, the path it returns and the bar.
    void successfulBodies_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("maximum");

        // A 10-byte body in 4 pieces gives 2-byte pieces 20 ms apart, several progress steps. The
        // same Response is reused for the two rows that follow.
        Response r = slow("0123456789", 4, 20);
        QTest::newRow("Content-Length") << "/dir/info.ini" << r << "info.ini" << QByteArray("0123456789") << 10;
        QTest::newRow("query in the name") << "/info.ini?v=2" << r << "info.ini?v=2" << QByteArray("0123456789") << 10;

        // Chunks of 4 and 3 bytes decode to "abcdefg". No total length is known, so the bar's
        // maximum ends at 0.
        r = Response{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n"};
        r.chunkSize = 5;
        r.chunkDelayMs = 20;
        QTest::newRow("chunked") << "/info.ini" << r << "info.ini" << QByteArray("abcdefg") << 0;

        // No length and no chunking: the body ends only when the server closes, which closeAfter
        // makes it do.
        r = Response{"HTTP/1.1 200 OK\r\n\r\n", "until the close"};
        r.chunkSize = 5;
        r.chunkDelayMs = 20;
        r.closeAfter = true;
        QTest::newRow("ended by the close") << "/info.ini" << r << "info.ini" << QByteArray("until the close") << 0;

        // No begin at all: the bar keeps the maximum it had.
        QTest::newRow("Content-Length: 0")
            << "/info.ini" << LoopbackServer::withLength("HTTP/1.1 200 OK", {}) << "info.ini" << QByteArray() << 100;
        // A 204 carries no body. As with Content-Length 0, no begin is reported and the bar keeps
        // its starting maximum of 100.
        QTest::newRow("204") << "/info.ini" << Response{"HTTP/1.1 204 No Content\r\n\r\n", {}} << "info.ini"
                             << QByteArray() << 100;
    }
    void successfulBodies()
    {
        QFETCH(QString, target);
        QFETCH(Response, response);
        QFETCH(QString, nome);
        QFETCH(QByteArray, file);
        QFETCH(int, maximum);

        Check c;
        // Windows names cannot hold '?': there such an address fails at the
        // file, as any name the system refuses does (failsAtTheFile).
        if (QFile probe(c.binPath(nome)); !probe.open(QIODevice::WriteOnly))
            QSKIP("this system's file names cannot hold the name");
        // The older, longer file under the same name shows the download truncates: reading back
        // gives exactly the new body, with no tail of the old one.
        c.app.writeFile(QStringLiteral("bin/") + nome, "an older, longer file of the same name");
        c.server.enqueue(response);
        BarTrace trace;
        // download() returns the native path of the stored file. Here the name is derived from the
        // URL, so it includes any query.
        QCOMPARE(Form4->download(c.server.url(target)), c.binPath(nome));

        QCOMPARE(c.app.readFile(QStringLiteral("bin/") + nome), file);
        QCOMPARE(c.server.requests().size(), 1);
        // The request line carries the target verbatim, query included, over HTTP/1.1.
        QVERIFY(c.server.requests().constFirst().startsWith("GET " + target.toUtf8() + " HTTP/1.1\r\n"));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(control<RangeBar>(Form4, "pb")->maximum(), maximum);
        // At the end the position is reset to 0 while the maximum is kept.
        QCOMPARE(control<RangeBar>(Form4, "pb")->value(), 0);
        QVERIFY(trace.shownAtEachStep);
        // Progress shows only when the total was known and some bytes arrived.
        if (maximum > 0 && !file.isEmpty()) {
            // Grows to full, then empty again; never backwards on the way.
            QVERIFY2(trace.steps.size() >= 3, qPrintable(trace.steps.join(u' ')));
            // The last two steps are always "full" then "reset", for example "10/10" then "0/10".
            QCOMPARE(trace.steps.mid(trace.steps.size() - 2),
                     QStringList({QStringLiteral("%1/%1").arg(maximum), QStringLiteral("0/%1").arg(maximum)}));
            // Starts at 1 and stops before the last step, so the final reset to 0 is excluded. All
            // earlier positions must strictly increase.
            for (qsizetype i = 1; i + 1 < trace.steps.size(); ++i)
                QVERIFY(trace.steps[i].section(u'/', 0, 0).toInt() > trace.steps[i - 1].section(u'/', 0, 0).toInt());
        } else {
            QCOMPARE(trace.steps, QStringList()); // no progress shown at all
        }
    }

    // The bar's range is an int; larger bodies are scaled so they still fill it.
    void largeBodiesStillShowProgress_data()
    {
        // When the total exceeds INT_MAX, the rows show total and received shifted right by the
        // same, smallest amount that brings the total within int. For example, 5e9 needs a shift
        // of 2, giving 1250000000. An unknown total (0) gives 0/0 whatever was received.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");

        // INT_MAX itself still fits, so no shift is applied.
        QTest::newRow("largest unscaled") << qint64(INT_MAX) << qint64(INT_MAX - 1) << INT_MAX << INT_MAX - 1;
        QTest::newRow("2 GiB, half") << (qint64(1) << 31) << (qint64(1) << 30) << (1 << 30) << (1 << 29);
        QTest::newRow("5 GB, full") << qint64(5000000000) << qint64(5000000000) << int(5000000000 >> 2)
                                    << int(5000000000 >> 2);
        // 2^62 needs a shift of 32, because a shift of 31 gives 2^31, one above INT_MAX. That
        // yields 2^30, and the received 2^60 becomes 2^28.
        QTest::newRow("4 EiB, a quarter") << (qint64(1) << 62) << (qint64(1) << 60) << (1 << 30) << (1 << 28);
        QTest::newRow("unknown length") << qint64(0) << qint64(5000000000) << 0 << 0;
    }
    void largeBodiesStillShowProgress()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(int, maximum);
        QFETCH(int, position);

        AppFixture app;
        app.start();
        // A scaled download before must not leave its scale behind.
        Form4->netWorkBegin(qint64(1) << 40);
        Form4->netWork(qint64(1) << 39);

        Form4->netWorkBegin(total);
        Form4->netWork(received);
        QCOMPARE(control<RangeBar>(Form4, "pb")->maximum(), maximum);
        QCOMPARE(control<RangeBar>(Form4, "pb")->value(), position);
        // Ending resets the position but leaves the scaled maximum in place.
        Form4->netWorkEnd();
        QCOMPARE(control<RangeBar>(Form4, "pb")->value(), 0);
        QCOMPARE(control<RangeBar>(Form4, "pb")->maximum(), maximum);
    }

    void windowShownOnlyWhileRunning_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("errors");

        QTest::newRow("success") << slow(release) << 0;
        // A 40-byte error body in 5-byte pieces 30 ms apart keeps the window up long enough for
        // the 5 ms Watcher to see it.
        Response refused = LoopbackServer::withLength("HTTP/1.1 404 Not Found", QByteArray(40, 'x'));
        refused.chunkSize = 5;
        refused.chunkDelayMs = 30;
        QTest::newRow("failure") << refused << 1;
    }
    void windowShownOnlyWhileRunning()
    {
        QFETCH(Response, response);
        QFETCH(int, errors);

        Check c;
        Form2->show();
        c.server.enqueue(response);
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        bool shownAtBox = false;
        // Runs as each message box appears, so it records the download window's state at that
        // instant.
        c.app.boxes.onMessage = [&](const QString &) { shownAtBox = Form4->isVisible(); };
        Watcher watch;
        c.procurar();
        // Stopped before the checks so that no further polls change the flags.
        watch.timer.stop();
        QVERIFY(watch.sawDownloadWindow);
        QVERIFY(watch.mainAlwaysEnabled); // not modal, nothing disabled
        QVERIFY(!Form4->isVisible());
        // The success row expects no error box, the failure row exactly one.
        QCOMPARE(c.app.boxes.errors().size(), errors);
        QVERIFY(!shownAtBox); // hidden before the error box comes up
    }

    void releaseFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("version");

        QTest::newRow("id and date") << release << "21/10/2013"
                                     << "1.0.1";
        QTest::newRow("no date") << QByteArray("[Releases]\r\nid=1.0.1\r\n") << ""
                                 << "1.0.1";
        // Section and key names match regardless of case.
        QTest::newRow("upper-case names") << QByteArray("[RELEASES]\r\nID=1.0.1\r\nDATE=21/10/2013\r\n") << "21/10/2013"
                                          << "1.0.1";
        // Only the [Releases] section is read, keys in any order. The id lines of the sections
        // before and after it are ignored.
        QTest::newRow("other sections around")
            << QByteArray("[Old]\r\nid=0.9\r\n[Releases]\r\ndate=hoje\r\nid=2 beta\r\n[Next]\r\nid=3\r\n") << "hoje"
            << "2 beta";
        // Without a section header, the "id=1" inside the page is not read, so both values come
        // out empty.
        QTest::newRow("an HTML page") << QByteArray("<html><body>id=1</body></html>") << ""
                                      << "";
        QTest::newRow("empty body") << QByteArray() << ""
                                    << "";
    }
    void releaseFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, date);
        QFETCH(QString, version);

        Check c;
        c.server.enqueue(LoopbackServer::withLength("HTTP/1.1 200 OK", body));
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        const QStringList added = c.procurar();
        // A success shows no box of any kind, even when the values are empty.
        QCOMPARE(c.app.boxes.shown, QStringList());
        // The fixture's clock reads 14:05:09 when it starts; twoChecksInARow advances it to
        // 14:05:10.
        QCOMPARE(added, infoLines(QStringLiteral("14:05:09"), date, version));
        QCOMPARE(added.constLast().size(), 49);
        // Only a successful check stores the native path of the file it wrote.
        QCOMPARE(localCFG, c.binPath(QStringLiteral("info.ini")));
        // The body is stored byte for byte, even when it is not an INI file.
        QCOMPARE(c.app.readFile(QStringLiteral("bin/info.ini")), body);
    }

    // The second check empties and rewrites the file of the first, reads the
    // address afresh, and sends back the cookie of the first answer.
    void twoChecksInARow()
    {
        Check c;
        // The two answers are served in order, and the first sets a cookie. The first body is
        // longer than the release, so a second file equal to release proves the file was emptied
        // before rewriting.
        c.server.script({LoopbackServer::withLength("HTTP/1.1 200 OK",
                                                    "[Releases]\r\nid=1.0.0 with a long name\r\ndate=20/10/2013\r\n",
                                                    "Set-Cookie: sessao=abc\r\n"),
                         LoopbackServer::withLength("HTTP/1.1 200 OK", release)});
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        QStringList added = c.procurar();
        // Moves the clock by 1000 ms, so the second header reads 14:05:10.
        c.app.advance(1000);
        // A different path checks that the address is read afresh instead of reused.
        c.setAddress(c.server.url(QStringLiteral("/outra/info.ini")));
        added += c.procurar();

        QCOMPARE(added,
                 infoLines(QStringLiteral("14:05:09"), QStringLiteral("20/10/2013"),
                           QStringLiteral("1.0.0 with a long name")) +
                     infoLines(QStringLiteral("14:05:10"), QStringLiteral("21/10/2013"), QStringLiteral("1.0.1")));
        QCOMPARE(c.app.readFile(QStringLiteral("bin/info.ini")), release);
        QCOMPARE(c.server.requests().size(), 2);
        QVERIFY(c.server.requests().at(1).startsWith("GET /outra/info.ini HTTP/1.1\r\n"));
        // The cookie from the first answer is kept between checks and sent with the second
        // request.
        QVERIFY(c.server.requests().at(1).contains("\r\nCookie: sessao=abc\r\n"));
        QCOMPARE(c.app.boxes.shown, QStringList());
    }

    // Failures that stop at the file, before anything is sent.
    void failsAtTheFile_data()
    {
        QTest::addColumn<bool>("withBin");
        QTest::addColumn<QString>("target"); // "-" leaves the address unset
        QTest::addColumn<QString>("nome");
        QTest::addColumn<FileRefusal>("error");

        // With no address the name is empty, so the target path is the bin folder itself and the
        // error quotes that folder's path.
        QTest::newRow("no address configured") << true << "-"
                                               << "" << FileRefusal::NameIsAFolder;
        QTest::newRow("address ending in /") << true << "/dir/"
                                             << "" << FileRefusal::NameIsAFolder;
        // The name is fine but its folder is missing; the check neither creates the folder nor
        // goes on.
        QTest::newRow("bin missing") << false << "/info.ini"
                                     << "info.ini" << FileRefusal::FolderMissing;
    }
    void failsAtTheFile()
    {
        QFETCH(bool, withBin);
        QFETCH(QString, target);
        QFETCH(QString, nome);
        QFETCH(FileRefusal, error);

        Check c(withBin);
        // "-" is the row's marker for leaving the address unset.
        if (target != QLatin1String("-"))
            c.setAddress(c.server.url(target));
        // Seeded so the test can show a failed check leaves the earlier value alone.
        localCFG = QStringLiteral("from an earlier check");
        const QStringList before = logLines();

        QCOMPARE(c.procurar(), QStringList());
        QCOMPARE(c.app.boxes.errors(),
                 QStringList(QStringLiteral("Cannot create file \"%1\". %2.").arg(c.binPath(nome), systemText(error))));
        QCOMPARE(logLines(), before);
        QCOMPARE(localCFG, QStringLiteral("from an earlier check"));
        // No connection at all: the file is opened before any network work begins.
        QCOMPARE(c.server.connectionCount(), 0);
        QVERIFY(!Form4->isVisible());
        if (!withBin)
            QVERIFY(!QFileInfo::exists(c.app.folder() + QStringLiteral("bin")));
    }

    // Failures of the fetch itself: the file was opened, so it exists. A
    // refused body still moves the bar while it is read and dropped.
    void failsInTheFetch_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("error"); // empty: the client's own text
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("barEnd"); // the bar's last steps; none at all when empty

        // An empty answer for rows where the server is never reached.
        const Response none;
        const QStringList noBar;
        Response r = LoopbackServer::withLength("HTTP/1.1 404 Not Found", "<html>missing</html>");
        r.chunkSize = 5;
        r.chunkDelayMs = 10;
        // The 20-byte error body is read and dropped. The bar still runs to 20/20 and resets, and
        // the error text is the status line plus a period.
        QTest::newRow("404") << "http" << true << r << "HTTP/1.1 404 Not Found." << QByteArray() << 1
                             << QStringList({QStringLiteral("20/20"), QStringLiteral("0/20")});
        // The Location header is not followed: one request, and the status line is reported as the
        // error.
        QTest::newRow("301 not followed")
            << "http" << true
            << LoopbackServer::withLength("HTTP/1.1 301 Moved Permanently", "moved", "Location: /elsewhere.ini\r\n")
            << "HTTP/1.1 301 Moved Permanently." << QByteArray() << 1
            << QStringList({QStringLiteral("5/5"), QStringLiteral("0/5")});
        // The error column is empty, so the test only requires that the message is not a file
        // error. The plain server gets no request.
        QTest::newRow("https") << "https" << true << none << "" << QByteArray() << 0 << noBar;
        QTest::newRow("connection refused") << "http" << false << none << "" << QByteArray() << 0 << noBar;
        // The server closes after 16 of 40 announced bytes. Those 16 bytes stay in the file, and
        // the bar ends at 16/40 then 0/40.
        Response shortBody{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n", "[Releases]\r\nid=1"};
        shortBody.closeAfter = true;
        QTest::newRow("body shorter than announced")
            << "http" << true << shortBody << "" << QByteArray("[Releases]\r\nid=1") << 1
            << QStringList({QStringLiteral("16/40"), QStringLiteral("0/40")});

        // Answers that once passed for a success and logged empty values.
        r = Response{"HTTP/1.1 404 Not Found\r\n", {}};
        // The headers stop before their blank line. The status line already read is still
        // reported, and no progress is shown.
        r.closeAfter = true;
        QTest::newRow("404 cut off in its headers")
            << "http" << true << r << "HTTP/1.1 404 Not Found." << QByteArray() << 1 << noBar;
        // The interim 100 is passed over. The error then concerns the 200 whose headers never end,
        // not the 100.
        r.head = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 25\r\n";
        QTest::newRow("200 cut off after a 100")
            << "http" << true << r << "The server closed the connection before the end of the answer's headers."
            << QByteArray() << 1 << noBar;
        // A 101 that the request did not ask for is a failure reported by its status line, and its
        // body is not stored.
        r = Response{"HTTP/1.1 101 Switching Protocols\r\n\r\n", release};
        QTest::newRow("unsolicited 101") << "http" << true << r << "HTTP/1.1 101 Switching Protocols." << QByteArray()
                                         << 1 << noBar;
        // A status line must begin with an upper-case "HTTP/". This one is rejected as a whole and
        // quoted in the message.
        QTest::newRow("lower-case status line")
            << "http" << true << LoopbackServer::withLength("http/1.1 404 Not Found", release)
            << "The server's answer does not begin with an HTTP status line: \"http/1.1 404 Not Found\"" << QByteArray()
            << 1 << noBar;
    }
    void failsInTheFetch()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, listening);
        QFETCH(Response, response);
        QFETCH(QString, error);
        QFETCH(QByteArray, file);
        QFETCH(int, requests);
        QFETCH(QStringList, barEnd);

        Check c;
        quint16 port = c.server.port();
        // This server listens only inside the block and is destroyed at its end. The address then
        // points at a local port with nothing listening, so the connection is refused.
        if (!listening) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        c.server.enqueue(response);
        // Built by hand so the scheme and port can differ from the loopback server's own.
        c.setAddress(QStringLiteral("%1://127.0.0.1:%2/info.ini").arg(scheme).arg(port));
        localCFG = QStringLiteral("from an earlier check");
        const QStringList before = logLines();
        BarTrace trace;

        QCOMPARE(c.procurar(), QStringList());
        const QStringList errors = c.app.boxes.errors();
        QCOMPARE(errors.size(), 1);
        if (!error.isEmpty())
            QCOMPARE(errors.constFirst(), error);
        else
            QVERIFY2(!errors.constFirst().startsWith(QLatin1String("Cannot create file")),
                     qPrintable(errors.constFirst()));
        // The file exists in every row, because it is opened and emptied before the fetch starts.
        QVERIFY(QFileInfo::exists(c.binPath(QStringLiteral("info.ini"))));
        QCOMPARE(c.app.readFile(QStringLiteral("bin/info.ini")), file);
        QCOMPARE(c.server.requests().size(), requests);
        QCOMPARE(logLines(), before);
        QCOMPARE(localCFG, QStringLiteral("from an earlier check"));
        QVERIFY(!Form4->isVisible());
        QVERIFY(trace.shownAtEachStep);
        // Only the tail is compared, since the number of intermediate steps depends on how the
        // pieces arrive.
        if (barEnd.isEmpty())
            QCOMPARE(trace.steps, QStringList());
        else
            QCOMPARE(trace.steps.mid(trace.steps.size() - barEnd.size()), barEnd);
    }

    // A disk that will not take the body: the download says so, and the file
    // it leaves is empty, never a part that could pass for the whole answer.
    void diskRefusesTheBody_data()
    {
        QTest::addColumn<int>("step");
        // Stored as int so the column needs no metatype of its own; compared with the hook's Step
        // argument below.
        QTest::newRow("write") << int(platform::FileFaults::Write);
        QTest::newRow("flush") << int(platform::FileFaults::Flush);
        QTest::newRow("close") << int(platform::FileFaults::Close);
    }
    void diskRefusesTheBody()
    {
        QFETCH(int, step);

        Check c;
        c.server.enqueue(LoopbackServer::withLength("HTTP/1.1 200 OK", release));
        c.setAddress(QStringLiteral("http://127.0.0.1:%1/info.ini").arg(c.server.port()));
        const QStringList before = logLines();
        {
            // The fault hook is active only inside these braces. It returns ENOSPC at the chosen
            // step and 0, no fault, at every other step. It is removed before readFile and the
            // other checks below.
            platform::Override<platform::FileFaults> faults(
                [step](platform::FileFaults::Step at) { return int(at) == step ? ENOSPC : 0; });
            QCOMPARE(c.procurar(), QStringList());
        }
        // All three steps give the same message, whichever one failed.
        QCOMPARE(c.app.boxes.errors(),
                 QStringList({QStringLiteral("Unable to write to ") + c.binPath(QStringLiteral("info.ini")) + u'.'}));
        QVERIFY(QFileInfo::exists(c.binPath(QStringLiteral("info.ini"))));
        // The file is left existing but empty, even when only the flush or the close failed.
        QCOMPARE(c.app.readFile(QStringLiteral("bin/info.ini")), QByteArray());
        QCOMPARE(logLines(), before);
        QVERIFY(!Form4->isVisible());
    }

    // A second "Procurar" during a download finds the file held, fails with
    // its own box, and the first one goes on to log its lines.
    void secondCheckDuringADownload()
    {
        Check c;
        Form2->show();
        c.server.enqueue(slow(release));
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        bool shownAtBox = true;
        int depthAtBox = 0;
        // Records the download window's visibility and how many handlers are running when the box
        // appears.
        c.app.boxes.onMessage = [&](const QString &) {
            shownAtBox = Form4->isVisible();
            depthAtBox = runningHandlers();
        };
        QMetaObject::Connection once;
        // Disconnects itself on the first progress step, so it acts once. The zero timer lets the
        // second trigger run from the event loop of the first check's download instead of inside
        // the signal.
        once = connect(control<RangeBar>(Form4, "pb"), &QProgressBar::valueChanged, this, [&] {
            disconnect(once);
            QTimer::singleShot(0, control<QAction>(Form2, "Buscar1"), &QAction::trigger);
        });

        const QStringList added = c.procurar();
        // The reason here is a fixed text, since the failure comes from the file the first
        // download holds open.
        QCOMPARE(
            c.app.boxes.errors(),
            QStringList(QStringLiteral("Cannot create file \"%1\". O arquivo já está sendo usado por outro processo.")
                            .arg(c.binPath(QStringLiteral("info.ini")))));
        // Two handlers are running: the first check's, still inside its download, and the
        // second's, which shows the box.
        QCOMPARE(depthAtBox, 2); // shown from inside the first check
        QVERIFY(!shownAtBox);
        QCOMPARE(added, infoLines(QStringLiteral("14:05:09"), QStringLiteral("21/10/2013"), QStringLiteral("1.0.1")));
        QCOMPARE(c.app.readFile(QStringLiteral("bin/info.ini")), release);
        // Only one request was made: the second check never reached the network.
        QCOMPARE(c.server.requests().size(), 1);
        QCOMPARE(localCFG, c.binPath(QStringLiteral("info.ini")));
    }

    // The clock goes on during a download, and the first line carries the
    // time of the last tick before it ended.
    void clockTicksDuringADownload()
    {
        Check c;
        // Pieces 100 ms apart stretch the download so the clock can tick between progress steps.
        c.server.enqueue(slow(release, 8, 100));
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        QStringList panelTexts;
        QObject context;
        // Each progress step records panel 3 and then moves the fixture's clock. The new time can
        // appear in the panel only if the clock keeps updating during the download.
        connect(control<RangeBar>(Form4, "pb"), &QProgressBar::valueChanged, &context, [&](int value) {
            if (value > 0) {
                panelTexts << Form2->dwPanel(3)->text();
                c.app.setNow(QDateTime(QDate(2013, 10, 21), QTime(14, 5, 30)));
            }
        });
        const QStringList added = c.procurar();
        QVERIFY2(panelTexts.contains(QStringLiteral("21/10/2013 | 14:05:30")), qPrintable(panelTexts.join(u',')));
        // The header uses the time as last set during the download, not the 14:05:09 read when the
        // check started.
        QCOMPARE(added.value(0), QStringLiteral("14:05:30> Informações de atualização:"));
    }

    // Closing the main window during a download ends the program only once
    // the check has finished and logged its lines.
    // The download window through a stand-in for the HTTP client: what it
    // answers is stored and read as from the network, what it throws ends
    // the check in the error box.
    void answeredByAStandIn()
    {
        Check c;
        // The .invalid top-level domain never resolves, so only the overriding responder below can
        // answer.
        c.setAddress(QStringLiteral("http://releases.invalid/info.ini"));
        QStringList asked;
        QStringList bar;
        // The override replaces HttpResponder until the end of this test. The lambda receives the
        // URL and the callbacks that the download window supplies.
        const platform::Override<HttpResponder> standIn([&](const QString &url, const platform::HttpCallbacks &cb) {
            asked << url;
            // The second call throws, and the error box shows the exception's text with a period
            // appended.
            if (asked.size() == 2)
                throw OrvaneError(QStringLiteral("HTTP/1.1 404 Not Found"));
            // Reports the 39-byte total, writes the body through sink() and reports the position,
            // as a network transfer would.
            cb.begin(release.size());
            QVERIFY(cb.sink(release.constData(), std::size_t(release.size())));
            cb.work(release.size());
            // Sampled before end(), which resets the position; hence "39/39".
            bar << QStringLiteral("%1/%2")
                       .arg(control<QProgressBar>(Form4, "pb")->value())
                       .arg(control<QProgressBar>(Form4, "pb")->maximum());
            cb.end();
        });
        QCOMPARE(c.procurar(),
                 infoLines(QStringLiteral("14:05:09"), QStringLiteral("21/10/2013"), QStringLiteral("1.0.1")));
        QCOMPARE(bar, QStringList{QStringLiteral("39/39")});
        QCOMPARE(localCFG, c.binPath(QStringLiteral("info.ini")));
        QCOMPARE(c.procurar(), QStringList());
        QCOMPARE(c.app.boxes.errors(), QStringList{QStringLiteral("HTTP/1.1 404 Not Found.")});
        // Both checks asked for the configured address unchanged.
        QCOMPARE(asked, QStringList(2, QStringLiteral("http://releases.invalid/info.ini")));
        QVERIFY(!Form4->isVisible());
    }

    void closingDuringADownloadEndsAfterIt()
    {
        Check c;
        Form2->show();
        c.server.enqueue(slow(release));
        c.setAddress(c.server.url(QStringLiteral("/info.ini")));
        QStringList order;
        // Records the moment the program would quit, and how many log lines exist at that moment.
        const platform::Override<QuitAction> watchTheEnd(
            [&] { order << QStringLiteral("quit after %1 lines").arg(logLines().size()); });
        QMetaObject::Connection once;
        // On the first progress step, schedules the close to run from inside the check's nested
        // loop, and acts only once.
        once = connect(control<RangeBar>(Form4, "pb"), &QProgressBar::valueChanged, this, [&] {
            disconnect(once);
            QTimer::singleShot(0, [&] {
                // One handler is running: the check still inside its download.
                order << QStringLiteral("close while %1 running").arg(runningHandlers());
                // close() returns before the download finishes, so "closed" is recorded before the
                // quit.
                Form2->close();
                order << QStringLiteral("closed");
            });
        });
        const qsizetype linesBefore = logLines().size();
        c.procurar();
        // The quit comes only after the check has added its four lines.
        QCOMPARE(order,
                 QStringList({QStringLiteral("close while 1 running"), QStringLiteral("closed"),
                              QStringLiteral("quit after %1 lines").arg(linesBefore + 4)}));
        QVERIFY(!Form2->isVisible());
    }
};

// QTEST_MAIN supplies a main() with a QApplication, which these widgets need. The Q_OBJECT class
// is declared in this .cpp, hence the moc include after it.
QTEST_MAIN(DownloadTest)
#include "tst_download.moc"
