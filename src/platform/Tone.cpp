#include "Tone.h"

#include "Pause.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(ORVANE_HAVE_PULSE)
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#else
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#endif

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

#if defined(ORVANE_HAVE_PULSE)

// The sound server is spoken to directly: Qt 6.4's PulseAudio back end connects
// once per process and never again after a failed first attempt, and its play
// position lags the sound, so it can neither come back after a server restart
// nor tell when a tone has ended.
//
// One connection per thread, kept between tones so that a tone starts at once.
// When it is missing or has failed, the next tone connects afresh: a server
// that starts or restarts while the program runs is heard at the next alarm.
// Every wait has the tone's deadline, so a server that hangs cannot hold the
// alarm.
class Connection
{
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }

    // Plays `pcm` and returns once the server has played it, or at the
    // deadline, or as soon as anything fails.
    void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs)
    {
        clock_ = &clock;
        deadlineMs_ = deadlineMs;
        if (!open())
            return;
        pa_stream *s = openStream(pcm);
        if (!s) {
            close();
            return;
        }
        const bool played = write(s, pcm) && drain(s);
        pa_stream_disconnect(s);
        pa_stream_unref(s);
        if (!played && !good()) {
            close();
            return;
        }
        // Sends the disconnection now rather than at the next tone, so that a
        // tone cut off at its deadline stops sounding.
        pa_mainloop_iterate(loop_, 0, nullptr);
    }

private:
    bool good() const { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

    // Waits for something to happen on the connection; false at the deadline or on error.
    bool step()
    {
        const qint64 leftMs = deadlineMs_ - clock_->elapsed();
        if (leftMs <= 0)
            return false;
        if (pa_mainloop_prepare(loop_, int(std::min<qint64>(leftMs, 1000)) * 1000) < 0)
            return false;
        return pa_mainloop_poll(loop_) >= 0 && pa_mainloop_dispatch(loop_) >= 0;
    }

    bool open()
    {
        if (context_) {
            // Takes in what the server said meanwhile: a server that went away
            // shows here as a failed connection.
            for (int i = 0; i < 16 && pa_mainloop_iterate(loop_, 0, nullptr) > 0; ++i) {
            }
            if (pa_context_get_state(context_) == PA_CONTEXT_READY)
                return true;
            close();
        }
        loop_ = pa_mainloop_new();
        context_ = loop_ ? pa_context_new(pa_mainloop_get_api(loop_), "Orvane") : nullptr;
        // The program never starts a sound server of its own.
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            close();
            return false;
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state) || !step()) {
                close();
                return false;
            }
        }
    }

    void close()
    {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    pa_stream *openStream(const QByteArray &pcm)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kSampleRate), 1};
        pa_stream *s = pa_stream_new(context_, "Alarme", &spec, nullptr);
        if (!s)
            return nullptr;
        // Room for the whole tone, so that it is written at once and never starves.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pcm.size());
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(s, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) == 0) {
            for (;;) {
                const pa_stream_state_t state = pa_stream_get_state(s);
                if (state == PA_STREAM_READY)
                    return s;
                if (!PA_STREAM_IS_GOOD(state) || !step())
                    break;
            }
            pa_stream_disconnect(s);
        }
        pa_stream_unref(s);
        return nullptr;
    }

    bool write(pa_stream *s, const QByteArray &pcm)
    {
        size_t written = 0;
        const size_t total = size_t(pcm.size());
        while (written < total) {
            const size_t room = pa_stream_writable_size(s);
            if (room == size_t(-1))
                return false;
            if (room == 0) {
                if (!step())
                    return false;
                continue;
            }
            const size_t n = std::min(room, total - written);
            if (pa_stream_write(s, pcm.constData() + written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return false;
            written += n;
        }
        return true;
    }

    // Waits until the server has played everything written, which is when the tone has ended.
    bool drain(pa_stream *s)
    {
        int result = 0; // 1 drained, -1 refused
        pa_operation *op = pa_stream_drain(
            s, [](pa_stream *, int success, void *r) { *static_cast<int *>(r) = success ? 1 : -1; },
            &result);
        if (!op)
            return false;
        while (result == 0 && PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && step()) {
        }
        if (result == 0)
            pa_operation_cancel(op); // the callback must not fire into a finished frame
        pa_operation_unref(op);
        return result == 1;
    }

    pa_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    const QElapsedTimer *clock_ = nullptr;
    qint64 deadlineMs_ = 0;
};

void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs)
{
    // Each thread has its own connection: no lock, and no connection used by two threads.
    thread_local Connection connection;
    connection.play(pcm, clock, deadlineMs);
}

#else

// Where there is no PulseAudio, Qt's own audio output plays the tones.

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

void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs)
{
    if (QAudioSink *s = sink())
        play(*s, pcm, int(qint64(pcm.size()) / 2 * 1000 / kSampleRate), clock, deadlineMs);
}

#endif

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
    play(render(hz, ms), clock, qint64(ms) + kMarginMs);
    // Without a device, or when it gave up early, the caller still waits the tone's length.
    const qint64 left = ms - clock.elapsed();
    if (left > 0)
        pause(int(left));
}

Player::Hook Player::exchange(Hook player) { return std::exchange(testPlayer(), std::move(player)); }

} // namespace platform::tone
