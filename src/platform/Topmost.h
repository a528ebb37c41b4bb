#pragma once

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

} // namespace platform
