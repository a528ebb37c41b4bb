// Where there is no PulseAudio, Qt's own audio output plays the tones.
#include "platform/sound/SoundModule.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

namespace platform::tone {

namespace {

// A device whose clock does not move for this long is not playing.
constexpr int kStallMs = 150;
constexpr int kPollMs = 2;

// A working sink is kept and reused, so that a tone starts without the cost of
// looking for a device again; without one, the next tone looks again.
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
    if (o.app == app && o.sink)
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

// This tone is silent; the next one looks for a device again.
void dropSink() { delete output().sink.data(); }

bool failed(const QAudioSink &s)
{
    // Running out of data is how every tone ends; it is not a fault.
    const QAudio::Error e = s.error();
    return e != QAudio::NoError && e != QAudio::UnderrunError;
}

// Pushes the whole tone and waits, without handling events, until the device
// has played it; stopping earlier would cut off the tail still queued. Gives
// up at `deadlineMs` on `clock`, or as soon as the device stops making progress.
void play(QAudioSink &s, const QByteArray &pcm, int ms, const QElapsedTimer &clock, qint64 deadlineMs)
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

void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs)
{
    if (QAudioSink *s = sink())
        play(*s, pcm, int(qint64(pcm.size()) / 2 * 1000 / kSampleRate), clock, deadlineMs);
}

} // namespace platform::tone
