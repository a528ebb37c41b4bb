// The tone device: what the tone layer asks of the system to sound one tone.
#pragma once

#include "platform/sound/Tone.h"

// One implementation per system, chosen in CMake.
namespace platform::tone {

// Sounds a tone on the system's device and returns when it has ended; without
// a device it waits the tone's length in silence.
void sound(int hz, int ms);

// Tells that the tones cannot be sounded: to the failure reporter's hook, or
// to the log.
void reportFailure(const QString &text);

} // namespace platform::tone
