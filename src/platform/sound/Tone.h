// Tones of a given pitch and length, as the alarms sound them.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform::tone {

constexpr int kSampleRate = 48000;

// Mono signed 16-bit samples of a sine of `hz` lasting `ms`, faded in and out
// over a few milliseconds so that the tone does not click.
QByteArray render(int hz, int ms);

// Sounds the tone on the default output and returns when it has ended. With
// no output device it waits the same time in silence, and so it does when the
// sound module cannot be loaded; that failure goes to the failure reporter.
void beep(int hz, int ms);

// What tests put in place of the real output to record the tones instead of
// sounding them (see Override.h).
struct Player
{
    using Hook = std::function<void(int hz, int ms)>;
    static Hook exchange(Hook player);
};

// Where a tone's failure to load the sound module is told, with its text
// ("Não foi possível carregar o módulo de som: " and the loader's reason):
// once, at the tone that met it, which then still takes its length. The
// program puts the error box in place at its start; an empty Hook writes it
// to the log. Same shape as the test stand-ins (see Override.h).
struct FailureReporter
{
    using Hook = std::function<void(const QString &text)>;
    static Hook exchange(Hook reporter);
};

} // namespace platform::tone
