// Tones on Windows: the system's own Beep, which sounds the tone and returns
// when it has ended.
#include "platform/sound/ToneDevice.h"
#include "platform/time/Pause.h"

#include <QElapsedTimer>

#include <utility>

#include <windows.h>

namespace platform::tone {

void sound(int hz, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Beep takes 37 to 32767 Hz; other pitches, and a machine without a
    // sound device, give the tone's length in silence. A refusal is told once.
    static bool told = false;
    if (hz >= 37 && hz <= 32767 && !::Beep(DWORD(hz), DWORD(ms)) && !std::exchange(told, true))
        reportFailure(QStringLiteral("Não foi possível tocar o som (erro %1)").arg(::GetLastError()));
    const qint64 left = ms - clock.elapsed();
    if (left > 0)
        pause(int(left));
}

} // namespace platform::tone
