// Tones: the samples that are rendered, and how long a beep holds the caller.
#include "platform/Modules.h"
#include "platform/Override.h"
#include "platform/sound/Tone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace platform::tone;

namespace {

std::vector<int> samples(const QByteArray &pcm)
{
    std::vector<int> s(size_t(pcm.size() / 2));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    return s;
}

int peak(const std::vector<int> &s, size_t from, size_t to)
{
    int m = 0;
    for (size_t i = from; i < to; ++i)
        m = std::max(m, std::abs(s[i]));
    return m;
}

// The tones the program sounds, and one whose period is not a whole number of samples.
void toneRows()
{
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("ms");
    QTest::newRow("1000 Hz 200 ms") << 1000 << 200;
    QTest::newRow("600 Hz 200 ms") << 600 << 200;
    QTest::newRow("300 Hz 200 ms") << 300 << 200;
    QTest::newRow("2000 Hz 300 ms") << 2000 << 300;
    QTest::newRow("440 Hz 100 ms") << 440 << 100;
}

constexpr int kFullScale = 32767;
constexpr int kMs = kSampleRate / 1000;

} // namespace

class TestTone : public QObject
{
    Q_OBJECT

private slots:
    void renderLength_data()
    {
        QTest::addColumn<int>("hz");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("count");
        QTest::newRow("1000 Hz 200 ms") << 1000 << 200 << 9600;
        QTest::newRow("600 Hz 200 ms") << 600 << 200 << 9600;
        QTest::newRow("300 Hz 200 ms") << 300 << 200 << 9600;
        QTest::newRow("2000 Hz 300 ms") << 2000 << 300 << 14400;
        QTest::newRow("shorter than both fades") << 1000 << 4 << 192;
        QTest::newRow("one millisecond") << 1000 << 1 << 48;
        QTest::newRow("no frequency") << 0 << 50 << 2400;
        QTest::newRow("zero length") << 1000 << 0 << 0;
        QTest::newRow("negative length") << 1000 << -10 << 0;
    }
    void renderLength()
    {
        QFETCH(int, hz);
        QFETCH(int, ms);
        QFETCH(int, count);
        QCOMPARE(render(hz, ms).size(), qsizetype(count) * 2);
    }

    void renderFrequency_data() { toneRows(); }
    void renderFrequency()
    {
        QFETCH(int, hz);
        QFETCH(int, ms);
        const std::vector<int> s = samples(render(hz, ms));
        // Rising zero crossings, interpolated between samples, away from the fades.
        double first = -1, last = -1;
        int cycles = -1;
        for (size_t i = 10 * kMs; i + 10 * kMs < s.size(); ++i) {
            if (s[i - 1] < 0 && s[i] >= 0) {
                const double t = double(i - 1) + double(s[i - 1]) / double(s[i - 1] - s[i]);
                if (first < 0)
                    first = t;
                last = t;
                ++cycles;
            }
        }
        QVERIFY(cycles > 10);
        const double measured = cycles * double(kSampleRate) / (last - first);
        QVERIFY2(std::abs(measured - hz) <= 0.01 * hz, qPrintable(QString::number(measured)));
    }

    void renderFades_data() { toneRows(); }
    void renderFades()
    {
        QFETCH(int, hz);
        QFETCH(int, ms);
        const std::vector<int> s = samples(render(hz, ms));
        const size_t n = s.size();
        const int middle = peak(s, n / 2 - 10 * kMs, n / 2 + 10 * kMs);
        // Full amplitude in the middle, well clear of clipping.
        QVERIFY2(middle >= 0.45 * kFullScale && middle <= 0.55 * kFullScale, qPrintable(QString::number(middle)));
        // Both ends start from silence and are still quiet half a millisecond in.
        QVERIFY(std::abs(s.front()) <= 2);
        QVERIFY(std::abs(s.back()) <= 2);
        QVERIFY(peak(s, 0, kMs / 2) < middle / 10);
        QVERIFY(peak(s, n - kMs / 2, n) < middle / 10);
        // The fades are short: full amplitude is back 6 to 8 ms from either end.
        QVERIFY(peak(s, 6 * kMs, 8 * kMs) >= middle * 0.99);
        QVERIFY(peak(s, n - 8 * kMs, n - 6 * kMs) >= middle * 0.99);
    }

    void beepTakesToneLength_data()
    {
        QTest::addColumn<int>("hz");
        QTest::addColumn<int>("ms");
        QTest::newRow("1000 Hz 200 ms") << 1000 << 200;
        QTest::newRow("2000 Hz 300 ms") << 2000 << 300;
        QTest::newRow("zero length") << 1000 << 0;
    }
    void beepTakesToneLength()
    {
        QFETCH(int, hz);
        QFETCH(int, ms);
        // A timer due at once must not fire while the tone holds the thread.
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        beep(hz, ms);
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= ms - 5 && took < ms + 250, qPrintable(QString::number(took)));
        QVERIFY(!fired);
        QTRY_VERIFY(fired);
    }

    void playerForTestsRecordsInOrder()
    {
        std::vector<std::pair<int, int>> calls;
        const std::vector<std::pair<int, int>> expected{{1000, 200}, {600, 200}, {300, 200}, {2000, 300}};
        QElapsedTimer clock;
        {
            const platform::Override<Player> recorder([&calls](int hz, int ms) { calls.emplace_back(hz, ms); });
            clock.start();
            beep(1000, 200);
            beep(600, 200);
            beep(300, 200);
            beep(2000, 300);
            QVERIFY(clock.elapsed() < 100);
            QVERIFY(calls == expected);
        }

        // The end of the override gives the real output back.
        clock.restart();
        beep(1000, 100);
        QVERIFY(clock.elapsed() >= 95);
        QCOMPARE(calls.size(), expected.size());
    }

    // A sound module that cannot be loaded is told once, with the loader's
    // reason; every tone still takes its length, and the program goes on.
    void missingModule_data()
    {
        QTest::addColumn<QByteArray>("moduleBytes"); // empty: no file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("no module") << QByteArray() << QStringLiteral("não existe");
        QTest::newRow("not a library") << QByteArray("not an ELF file") << QStringLiteral("arquivo pequeno demais");
        QTest::newRow("another module") << QByteArray("net") << QStringLiteral("não tem a entrada orvane_sound_play");
    }
    void missingModule()
    {
        QFETCH(QByteArray, moduleBytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString file = dir.filePath(platform::modules::fileName(QStringLiteral("sound")));
        if (moduleBytes == "net") {
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/modules/") +
                                    platform::modules::fileName(QStringLiteral("net")),
                                file));
        } else if (!moduleBytes.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(moduleBytes);
        }
        QStringList told;
        const platform::Override<FailureReporter> reporter([&told](const QString &text) { told.append(text); });
        std::optional<platform::Override<platform::modules::Folder>> elsewhere(dir.path());

        QElapsedTimer clock;
        clock.start();
        beep(1000, 150);
        QVERIFY2(clock.elapsed() >= 145, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QStringLiteral("Não foi possível carregar o módulo de som: ")),
                 qPrintable(told[0]));
        QVERIFY2(told[0].contains(reason), qPrintable(told[0]));
        QVERIFY2(told[0].contains(file), qPrintable(told[0]));

        // The next tones of the alarm are silent waits, not more boxes.
        clock.restart();
        beep(600, 100);
        beep(300, 100);
        QVERIFY(clock.elapsed() >= 195);
        QCOMPARE(told.size(), 1);

        // The module back in place: the next tone loads it, and nothing is told.
        elsewhere.reset();
        clock.restart();
        beep(2000, 100);
        QVERIFY(clock.elapsed() >= 95);
        QCOMPARE(told.size(), 1);
    }
};

QTEST_MAIN(TestTone)
#include "tst_tone.moc"
