// The sound module's boundary: the one entry the tone device loads from it.
#pragma once

#include "platform/sound/Tone.h"

class QElapsedTimer;

namespace platform::tone {

// Plays `pcm` (mono signed 16-bit at kSampleRate) on the default output and
// returns once it has been played, at `deadlineMs` on `clock` at the latest,
// or at once when there is no output. One per sound stack, chosen in CMake.
void play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs);

// The module's one entry: play() above.
using PlayEntry = void (*)(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs);
inline constexpr char kPlayEntry[] = "orvane_sound_play";

} // namespace platform::tone
