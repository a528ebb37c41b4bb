// Tones: the samples of one tone, and the seam tests record tones through.
#include "platform/sound/Tone.h"

#include "platform/sound/ToneDevice.h"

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
    if (ms > 0)
        sound(hz, ms);
}

void reportFailure(const QString &text)
{
    if (failureReporter())
        failureReporter()(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

Player::Hook Player::exchange(Hook player) { return std::exchange(testPlayer(), std::move(player)); }

FailureReporter::Hook FailureReporter::exchange(Hook reporter)
{
    return std::exchange(failureReporter(), std::move(reporter));
}

} // namespace platform::tone
