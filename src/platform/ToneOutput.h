#pragma once

#include "Tone.h"

class QElapsedTimer;

// Between the tone layer and the sound module that holds the sound stack.
namespace platform::tone {

// Plays `pcm` (mono signed 16-bit at kSampleRate) on the default output and
// returns once it has been played, at `deadlineMs` on `clock` at the latest,
// or at once when there is no output.
void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs);

// The module's one entry: play() above.
using PlayEntry = void (*)(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs);
inline constexpr char kPlayEntry[] = "orvane_sound_play";

} // namespace platform::tone
