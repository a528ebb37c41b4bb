// The keyboard focus on Windows: the foreground window, taken even from the background.
#include "platform/desktop/Focus.h"
#include "platform/desktop/Foreground_win.h"

#include <QWindow>

namespace platform {

bool takeFocus(QWindow *window)
{
    HWND hwnd = window && window->handle() ? reinterpret_cast<HWND>(window->winId()) : nullptr;
    HWND front = ::GetForegroundWindow();
    if (!hwnd || !window->isVisible() || front == hwnd)
        return false;
    sawInFront(front);
    // With the desktop shown, the window may still count as shown and yet be
    // off the screen (under Wine a window manager keeps it unmapped until the
    // desktop is left): shown anew, it is on the screen and, with a window
    // manager, given the keyboard by it.
    if (desktopInFront(front)) {
        ::ShowWindow(hwnd, SW_MINIMIZE);
        ::ShowWindow(hwnd, SW_RESTORE);
    }
    // Windows refuses the foreground to a program in the background; joined
    // for a moment to the input of the window in front, the program may
    // take it.
    const DWORD mine = ::GetCurrentThreadId();
    const DWORD theirs = front ? ::GetWindowThreadProcessId(front, nullptr) : 0;
    const bool joined = theirs && theirs != mine && ::AttachThreadInput(mine, theirs, TRUE);
    ::BringWindowToTop(hwnd);
    ::SetForegroundWindow(hwnd);
    if (joined)
        ::AttachThreadInput(mine, theirs, FALSE);
    return true;
}

} // namespace platform
