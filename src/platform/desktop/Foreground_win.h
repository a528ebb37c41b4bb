// The window in front on Windows, as the lock reads it.
#pragma once

#include <windows.h>

namespace platform {

// No window in front, or the desktop itself: the desktop is being shown over
// every window (Win+D, or a window manager's "show desktop" under Wine).
inline bool desktopInFront(HWND front)
{
    return !front || front == ::GetDesktopWindow() || front == ::GetShellWindow();
}

// Tells the lock's keyboard hook that another window than the program's was
// in front (`front`), as the program found it when it took the foreground
// back. The hook looks at the foreground itself too, but not so often that
// a desktop shown for a few milliseconds cannot come and go between two
// looks; and Wine reports no change of the foreground.
void sawInFront(HWND front);

} // namespace platform
