#pragma once

#include <QByteArray>
#include <functional>

namespace platform::tone {

constexpr int kSampleRate = 48000;

// Mono signed 16-bit samples of a sine of `hz` lasting `ms`, faded in and out
// over a few milliseconds so that the tone does not click.
QByteArray render(int hz, int ms);

// Sounds the tone on the default output and returns when it has ended. With
// no output device it waits the same time in silence.
void beep(int hz, int ms);

// What tests put in place of the real output to record the tones instead of
// sounding them (see Override.h).
struct Player
{
    using Hook = std::function<void(int hz, int ms)>;
    static Hook exchange(Hook player);
};

} // namespace platform::tone
