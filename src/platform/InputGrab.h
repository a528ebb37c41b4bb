// Taking the keyboard and the pointer for one window, as a screen locker does.
#pragma once

class QWindow;

// What a screen locker does on X11: the keyboard and the pointer are taken for
// one window, so the window manager's own keys (Alt+Tab, Alt+F4, a desktop's
// switcher) and clicks on other programs never reach anyone else. The
// program's other windows still get what is typed and clicked in them, so a
// box it opens over the locker stays usable.
namespace platform {

// Takes (or takes again) the keyboard and the pointer for a shown window.
// False when the window system refused either, for instance because another
// program holds it, or where there is no such thing to take.
bool grabInput(QWindow *window);
// Gives back what grabInput() took; nothing when nothing is held.
void releaseInput();
// Whether grabInput() last succeeded and nothing was given back since.
bool inputGrabbed();

} // namespace platform
