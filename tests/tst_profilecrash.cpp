#include "Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kWriterArgument = "--write-loop";

// Two values of very different size, so a write that is cut short could
// leave a file that is neither.
QString longValue() { return QString(64 * 1024, u'a'); }
QString shortValue() { return u"580vqm"_s; }

QByteArray wholeFile(const QString &pass)
{
    return "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n[Signo]\r\nN=0\r\n"
           "[Personal]\r\nPass="_ba
           + pass.toLatin1() + "\r\n"_ba;
}

// Child mode: writes the password key back and forth for ever, saying so on
// stdout after its first write.
int writeLoop(const QString &path)
{
    for (unsigned i = 0;; ++i) {
        platform::profile::writeString(path, u"Personal"_s, u"Pass"_s, i % 2 == 0 ? longValue() : shortValue());
        if (i == 0) {
            std::fputs("w\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

class TestProfileCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFile();
};

void TestProfileCrash::killedWriterLeavesWholeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"version.cfg"_s);
    const QByteArray withLong = wholeFile(longValue());
    const QByteArray withShort = wholeFile(shortValue());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(withShort) == withShort.size());
    }

    QRandomGenerator random(20131021);
    int seenLong = 0;
    int seenShort = 0;
    constexpr int kKills = 300;
    for (int round = 0; round < kKills; ++round) {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriterArgument), path});
        QVERIFY2(writer.waitForReadyRead(10000), "the writer never wrote");
        // Somewhere inside one of the next few writes.
        QThread::usleep(random.bounded(3000));
        QCOMPARE(::kill(static_cast<pid_t>(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        if (now == withLong)
            ++seenLong;
        else if (now == withShort)
            ++seenShort;
        else
            QFAIL(qPrintable(u"round %1: a file of %2 bytes that is neither whole file"_s.arg(round).arg(now.size())));
    }
    // Both states turn up, so the kills did land while the loop was writing.
    QVERIFY(seenLong > 0);
    QVERIFY(seenShort > 0);
    qInfo("%d kills: %d times the long value, %d times the short one, %lld files left behind",
          kKills, seenLong, seenShort, static_cast<long long>(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size()));
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kWriterArgument) == 0)
        return writeLoop(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestProfileCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profilecrash.moc"
