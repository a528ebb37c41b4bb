// The time the first tone and the first download spend loading their module,
// through the program's own loader: prints "sound <ms> net <ms>".
#include "platform/Modules.h"
#include "platform/net/HttpBackend.h"
#include "platform/sound/SoundModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;

    clock.start();
    platform::modules::entry(QStringLiteral("sound"), platform::tone::kPlayEntry, QStringLiteral("sound"));
    const double soundMs = double(clock.nsecsElapsed()) / 1e6;

    // The first download also starts curl and makes the client's cookie jar.
    clock.restart();
    const auto create = reinterpret_cast<platform::CreateHttpBackend>(
        platform::modules::entry(QStringLiteral("net"), platform::kCreateHttpBackend, QStringLiteral("net")));
    std::unique_ptr<platform::HttpBackend> client(create());
    const double netMs = double(clock.nsecsElapsed()) / 1e6;

    std::printf("sound %.2f net %.2f\n", soundMs, netMs);
    return 0;
}
