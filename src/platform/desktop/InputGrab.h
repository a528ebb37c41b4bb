// Taking the keyboard and the pointer for one window, as a screen locker does.
#pragma once

class QWindow;

// What a screen locker does on X11: the keyboard and the pointer are taken for
// one window, so the window manager's own keys (Alt+Tab, Alt+F4, a desktop's
// switcher) and clicks on other programs never reach anyone else. The
// program's other windows still get what is typed and clicked in them, so a
// box it opens over the locker stays usable.
namespace platform {

// What is held. Each is taken on its own: another program holding the
// pointer never costs the keyboard, nor the other way round.
struct InputHold
{
    bool keyboard = false;
    bool pointer = false;
};

// Whether this window system has grabs at all; where it has none, nothing is
// ever held and nothing needs to be.
bool grabsInput();

// Takes (or takes again, or moves to this window) the keyboard and the
// pointer for a shown window. What another program holds is refused, and
// taken at a later call once that program lets go.
InputHold grabInput(QWindow *window);
// Gives back what grabInput() took; nothing when nothing is held.
void releaseInput();
// What grabInput() last took and nothing gave back since.
InputHold inputHeld();

} // namespace platform
