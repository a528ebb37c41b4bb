// The sound module's output on PulseAudio, spoken to directly.
#include "platform/sound/SoundModule.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <algorithm>

namespace platform::tone {

namespace {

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
            for (int i = 0; i < 16 && pa_mainloop_iterate(loop_, 0, nullptr) > 0; ++i) {}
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
            s, [](pa_stream *, int success, void *r) { *static_cast<int *>(r) = success ? 1 : -1; }, &result);
        if (!op)
            return false;
        while (result == 0 && PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && step()) {}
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

} // namespace

void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs)
{
    // Each thread has its own connection: no lock, and no connection used by two threads.
    thread_local Connection connection;
    connection.play(pcm, clock, deadlineMs);
}

} // namespace platform::tone
