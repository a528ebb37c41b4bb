// A pause that blocks the thread.
#include "platform/time/Pause.h"

#include <QThread>

namespace platform {

void pause(int ms)
{
    // A plain sleep on purpose: callers rely on no timer or input being handled meanwhile.
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace platform
