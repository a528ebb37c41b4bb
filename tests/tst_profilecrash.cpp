// The settings file when the writer is killed mid-write.
#include "platform/settings/Profile.h"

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
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr const char *kWriterArgument = "--write-loop";
constexpr const char *kCounterArgument = "--count-to";
constexpr int kCount = 200;

// Two values of very different size, so a write that is cut short could
// leave a file that is neither.
QString longValue() { return QString(64 * 1024, u'a'); }
QString shortValue() { return u"580vqm"_s; }

QByteArray wholeFile(const QString &pass)
{
    return "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n[Signo]\r\nN=0\r\n"
           "[Personal]\r\nPass="_ba +
        pass.toLatin1() + "\r\n"_ba;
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

// Child mode: counts one key of its own up to kCount, a write each. The
// writers' turn is asked for, not queued for: a writer that wrote without a
// pause could take it back every time before the other asked again, so each
// pauses a moment between writes, as a person's changes always do (and far
// shorter than theirs).
int countTo(const QString &path, const QString &key)
{
    for (int i = 1; i <= kCount; ++i) {
        platform::profile::writeInteger(path, u"Count"_s, key, i);
        QThread::msleep(5);
    }
    return 0;
}

} // namespace

class TestProfileCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLeavesWholeFile();
    void twoProgramsKeepBothChanges();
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
    qInfo("%d kills: %d times the long value, %d times the short one, %lld files left behind", kKills, seenLong,
          seenShort, static_cast<long long>(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size()));
}

// Two copies of the program writing different keys of one file at the same
// moment: each read-modify-write takes its turn, so no change is lost.
void TestProfileCrash::twoProgramsKeepBothChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"version.cfg"_s);
    // A large file makes each write's window wide, as a long settings file does.
    platform::profile::writeString(path, u"Padding"_s, u"p"_s, QString(512 * 1024, u'x'));

    const QStringList keys{u"Trocar"_s, u"Senha"_s};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString &key : keys) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers.back()->start(QCoreApplication::applicationFilePath(),
                              {QString::fromLatin1(kCounterArgument), path, key});
    }
    for (const auto &writer : writers) {
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }
    for (const QString &key : keys)
        QCOMPARE(platform::profile::readInteger(path, u"Count"_s, key), kCount);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"version.cfg"_s});
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], kCounterArgument) == 0)
        return countTo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], kWriterArgument) == 0)
        return writeLoop(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestProfileCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profilecrash.moc"
