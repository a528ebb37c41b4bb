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
    // With the desktop shown, a window may still count as shown and yet be
    // off the screen (under Wine a window manager keeps it unmapped until the
    // desktop is left). One kept above every other (the lock) must be on the
    // screen: shown anew, it is, and a window manager gives it the keyboard.
    // The others stay where the user's "show desktop" put them.
    if (desktopInFront(front) && (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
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
