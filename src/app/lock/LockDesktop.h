// What the lock can promise on the desktop it is on.
#pragma once

#include <QString>

namespace platform {
struct Desktop;
}

// Where the lock's own grab is the last word (X11, Windows) it holds the
// screen and the keys, and nothing is said. Under a Wayland compositor the
// compositor's own shortcuts still work on an X window: where the compositor
// keeps them from a surface that asks (GNOME Shell, mutter, KWin, sway), the
// lock is shown on a Wayland surface of its own, when the program has it
// (`surfaceAvailable`); GNOME asks the user first, and the user is told what
// to answer. Elsewhere the shortcuts may take the keys to other windows: the
// user is told so before the lock goes up. Where the lock could not be
// opened again by its password, it does not go up, and the user is told why.
struct LockAdvice
{
    enum class Cover { Holds, Told, Refused };
    Cover cover = Cover::Holds;
    QString text;         // shown before the lock goes up, or instead of it
    bool surface = false; // shown on its own Wayland surface
};

LockAdvice lockAdvice(const platform::Desktop &desktop, bool surfaceAvailable);
