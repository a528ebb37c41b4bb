#include "Tone.h"

#include "Pause.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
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
// A device whose clock does not move for this long is not playing.
constexpr int kStallMs = 150;
constexpr int kPollMs = 2;

std::function<void(int, int)> &testPlayer()
{
    static std::function<void(int, int)> p;
    return p;
}

// The sink is probed once per application and reused, so that a tone starts
// without the cost of looking for a device again.
struct Output
{
    QPointer<QCoreApplication> app;
    QPointer<QAudioSink> sink; // null: no usable device, tones are silent waits
};

Output &output()
{
    static Output o;
    return o;
}

QAudioSink *sink()
{
    QCoreApplication *app = QCoreApplication::instance();
    // The sink belongs to the application's thread; anywhere else the tone is silent.
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    Output &o = output();
    if (o.app == app)
        return o.sink;

    o.app = app;
    o.sink = nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return nullptr;
    // Owned by the application so that it goes before the audio backend does.
    o.sink = new QAudioSink(device, format, app);
    return o.sink;
}

// From now on this application plays its tones as silent waits.
void dropSink()
{
    delete output().sink.data();
}

bool failed(const QAudioSink &s)
{
    // Running out of data is how every tone ends; it is not a fault.
    const QAudio::Error e = s.error();
    return e != QAudio::NoError && e != QAudio::UnderrunError;
}

// Pushes the whole tone and waits, without handling events, until the device
// has played it; stopping earlier would cut off the tail still queued. Gives
// up at `deadlineMs` on `clock`, or as soon as the device stops making progress.
void play(QAudioSink &s, const QByteArray &pcm, int ms, const QElapsedTimer &clock,
          qint64 deadlineMs)
{
    // Room for the whole tone, so that it is written at once and never starves.
    s.setBufferSize(pcm.size());
    QIODevice *io = s.start();
    if (!io || failed(s)) {
        s.stop();
        dropSink();
        return;
    }

    const qint64 targetUs = qint64(ms) * 1000;
    qint64 written = 0;
    qint64 lastUs = 0;
    bool started = false;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    for (;;) {
        if (written < pcm.size()) {
            const qint64 n = io->write(pcm.constData() + written, pcm.size() - written);
            if (n < 0)
                break;
            written += n;
        }
        if (failed(s)) {
            s.stop();
            dropSink();
            return;
        }
        const qint64 doneUs = s.processedUSecs();
        // The wall-clock condition guards against a device that counts what it
        // has accepted rather than what it has played.
        if (doneUs >= targetUs && clock.elapsed() >= ms)
            break;
        if (doneUs != lastUs) {
            lastUs = doneUs;
            started = true;
            sinceProgress.restart();
        } else if (sinceProgress.elapsed() >= kStallMs) {
            // A device that never starts is as good as none; a hiccup later on
            // only costs the rest of this tone.
            s.stop();
            if (!started)
                dropSink();
            return;
        }
        if (clock.elapsed() >= deadlineMs)
            break;
        QThread::msleep(kPollMs);
    }
    s.stop();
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
    if (QAudioSink *s = sink())
        play(*s, render(hz, ms), ms, clock, qint64(ms) + kMarginMs);
    // Without a device, or when it gave up early, the caller still waits the tone's length.
    const qint64 left = ms - clock.elapsed();
    if (left > 0)
        pause(int(left));
}

void setPlayerForTests(std::function<void(int hz, int ms)> player)
{
    testPlayer() = std::move(player);
}

} // namespace platform::tone
