#pragma once

#include "Tone.h"

class QElapsedTimer;

// Between the tone layer and the sound module that holds the sound stack.
namespace platform::tone {

// Sounds a tone on the system's device and returns when it has ended; without
// a device it waits the tone's length in silence. One per system.
void sound(int hz, int ms);

// Tells that the tones cannot be sounded: to the failure reporter's hook, or
// to the log.
void reportFailure(const QString &text);

// Plays `pcm` (mono signed 16-bit at kSampleRate) on the default output and
// returns once it has been played, at `deadlineMs` on `clock` at the latest,
// or at once when there is no output.
void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs);

// The module's one entry: play() above.
using PlayEntry = void (*)(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs);
inline constexpr char kPlayEntry[] = "orvane_sound_play";

} // namespace platform::tone
