#include "Tone.h"

#include "Modules.h"
#include "OrvaneError.h"
#include "Pause.h"
#include "ToneOutput.h"

#include <QElapsedTimer>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::tone {

namespace {

// Half of full scale: loud enough to be heard, far from clipping.
constexpr double kAmplitude = 0.5;
constexpr int kFadeMs = 5;
// However the device behaves, a tone never holds the thread longer than this past its length.
constexpr int kMarginMs = 250;

std::function<void(int, int)> &testPlayer()
{
    static std::function<void(int, int)> p;
    return p;
}

std::function<void(const QString &)> &failureReporter()
{
    static std::function<void(const QString &)> r;
    return r;
}

// The module's player, loaded at the first tone; null when it cannot be
// loaded. A failure is told once, not at every tone of every alarm, and told
// again only when its reason changes.
PlayEntry player()
{
    static QString lastFailure;
    try {
        const auto entry = reinterpret_cast<PlayEntry>(modules::entry(
            QStringLiteral("sound"), kPlayEntry, QStringLiteral("Não foi possível carregar o módulo de som")));
        lastFailure.clear();
        return entry;
    } catch (const OrvaneError &e) {
        if (e.text() != lastFailure) {
            lastFailure = e.text();
            if (failureReporter())
                failureReporter()(e.text());
            else
                qWarning("%s", e.what());
        }
        return nullptr;
    }
}

} // namespace

QByteArray render(int hz, int ms)
{
    if (ms <= 0)
        return {};
    const qint64 n = (qint64(kSampleRate) * ms + 500) / 1000;
    QByteArray pcm(n * 2, '\0');
    // Frequencies that cannot be represented at this rate give silence of the same length.
    if (hz <= 0 || hz >= kSampleRate / 2)
        return pcm;

    const qint64 fade = std::min<qint64>(qint64(kSampleRate) * kFadeMs / 1000, n / 2);
    auto *out = reinterpret_cast<uchar *>(pcm.data());
    for (qint64 i = 0; i < n; ++i) {
        // The phase is reduced exactly in integers so that long tones keep their pitch.
        const double phase = 2.0 * std::numbers::pi * double((i * hz) % kSampleRate) / kSampleRate;
        double gain = 1.0;
        const qint64 edge = std::min(i, n - 1 - i);
        if (edge < fade)
            gain = 0.5 * (1.0 - std::cos(std::numbers::pi * double(edge) / double(fade)));
        const double v = kAmplitude * 32767.0 * gain * std::sin(phase);
        qToLittleEndian<qint16>(qint16(std::lround(v)), out + 2 * i);
    }
    return pcm;
}

void beep(int hz, int ms)
{
    if (testPlayer()) {
        testPlayer()(hz, ms);
        return;
    }
    if (ms <= 0)
        return;

    QElapsedTimer clock;
    clock.start();
    if (const PlayEntry output = player())
        output(render(hz, ms), clock, qint64(ms) + kMarginMs);
    // Without a device or the sound module, or when the device gave up early,
    // the caller still waits the tone's length.
    const qint64 left = ms - clock.elapsed();
    if (left > 0)
        pause(int(left));
}

Player::Hook Player::exchange(Hook player) { return std::exchange(testPlayer(), std::move(player)); }

FailureReporter::Hook FailureReporter::exchange(Hook reporter)
{
    return std::exchange(failureReporter(), std::move(reporter));
}

} // namespace platform::tone
