// Plays tones through the program's tone layer on commands read line by line
// from stdin, and reports when each call began and returned, so that a script
// can lay the calls over what the sound server recorded. Between commands the
// event loop runs, as it does in the program between two alarms.
//
//   alarm        1000, 600 and 300 Hz for 200 ms, the event loop for 300 ms
//                (the "ALERTA!" box), then 2000 Hz for 300 ms
//   tone HZ MS   one tone
//   quit
//
// Each tone prints "beep HZ MS BEGIN_NS RETURN_NS" on the monotonic clock;
// each command ends with "done".
#include "platform/sound/Tone.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void tone(int hz, int ms)
{
    const long long begin = nowNs();
    platform::tone::beep(hz, ms);
    const long long end = nowNs();
    std::printf("beep %d %d %lld %lld\n", hz, ms, begin, end);
}

void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns false when the player should end.
bool run(const std::string &line)
{
    int hz = 0, ms = 0;
    if (line == "alarm") {
        tone(1000, 200);
        tone(600, 200);
        tone(300, 200);
        runEvents(300);
        tone(2000, 300);
    } else if (std::sscanf(line.c_str(), "tone %d %d", &hz, &ms) == 2) {
        tone(hz, ms);
    } else if (line == "quit" || line.empty()) {
        return false;
    } else {
        std::printf("error unknown command: %s\n", line.c_str());
    }
    std::printf("done\n");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        // A command line may arrive together with the next one in the stream's buffer.
        do {
            std::string line;
            if (!std::getline(std::cin, line) || !run(line)) {
                input.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
        } while (std::cin.rdbuf()->in_avail() > 0);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
