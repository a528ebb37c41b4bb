// The sound module: the tone output, whichever sound stack this build uses.
#include "platform/sound/SoundModule.h"

#include <QElapsedTimer>

extern "C" Q_DECL_EXPORT void orvane_sound_play(const QByteArray &pcm, const QElapsedTimer &clock, qint64 deadlineMs)
{
    platform::tone::play(pcm, clock, deadlineMs);
}
