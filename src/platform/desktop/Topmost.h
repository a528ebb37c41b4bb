// Keeping a window above the others and covering its screen, out of the window manager's hands.
#pragma once

#include <QtCore/qnamespace.h>

class QScreen;
class QWindow;

// Keeps a window above every window that is not itself kept on top, or lets it
// back into the normal order. The switch acts on the live window: it neither
// re-creates, moves, resizes nor activates it.
namespace platform {

void setTopmost(QWindow *window, bool on);
// The state last asked for through setTopmost().
bool isTopmost(const QWindow *window);

// Leaves a window that belongs to another one out of the task bar and the
// pager, so the program shows one entry there. Set before the window is first
// shown; it lasts for the window's life.
void skipTaskbar(QWindow *window);

// A window that the program alone places, stacks, shows and hides: a screen
// lock, the covers of the other screens and the boxes shown over the lock.
// Where the window system has a window manager (X11), the window is kept out
// of its hands (override-redirect), as programs made to lock the screen do:
// no window manager, and no other program through it, can then minimise it,
// send it to another desktop, change its state, move it, or stack its own
// windows over it. Called on a created window before it is shown; it lasts
// for the window's life.
void keepFromWindowManager(QWindow *window);

// The flags that keep a window out of the window manager's hands from the
// moment it is made, for the windows the program knows before they are
// created (the lock, its covers, the boxes over it): some compositors draw
// an X window only when it was override-redirect from its creation
// (weston). Such a window is given its place by its geometry, not by a
// window state, which would be a request to a window manager that does not
// manage it. None where the window system has no window manager to keep out.
Qt::WindowFlags keptFromWindowManager();

// Puts such a window, while it is meant to be shown, back in its place: on
// screen, covering `screen` whole (when one is given), and above every window
// that is not the program's own. True when anything had to be put back.
bool keepCovering(QWindow *window, const QScreen *screen);

// Stacks such a window right above `below` unless it already is above it.
void keepAbove(QWindow *window, QWindow *below);

} // namespace platform
