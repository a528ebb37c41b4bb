// Tones through the sound module, loaded at the first tone: the tone's samples
// played on the default output.
#include "platform/Modules.h"
#include "platform/OrvaneError.h"
#include "platform/sound/SoundModule.h"
#include "platform/sound/ToneDevice.h"
#include "platform/time/Pause.h"

#include <QElapsedTimer>

namespace platform::tone {

namespace {

// However the device behaves, a tone never holds the thread longer than this past its length.
constexpr int kMarginMs = 250;

// The module's player, loaded at the first tone; null when it cannot be
// loaded. A failure is told once, not at every tone of every alarm, and told
// again only when its reason changes.
PlayEntry player()
{
    static QString lastFailure;
    try {
        const auto entry = reinterpret_cast<PlayEntry>(modules::entry(
            QStringLiteral("sound"), kPlayEntry, QStringLiteral("Não foi possível carregar o módulo de som")));
        lastFailure.clear();
        return entry;
    } catch (const OrvaneError &e) {
        if (e.text() != lastFailure) {
            lastFailure = e.text();
            reportFailure(e.text());
        }
        return nullptr;
    }
}

} // namespace

void sound(int hz, int ms)
{
    QElapsedTimer clock;
    clock.start();
    if (const PlayEntry output = player())
        output(render(hz, ms), clock, qint64(ms) + kMarginMs);
    // Without a device or the sound module, or when the device gave up early,
    // the caller still waits the tone's length.
    const qint64 left = ms - clock.elapsed();
    if (left > 0)
        pause(int(left));
}

} // namespace platform::tone
