// The keyboard focus on Windows: the foreground window, taken even from the background.
#include "platform/desktop/Focus.h"

#include <QWindow>

#include <windows.h>

namespace platform {

bool takeFocus(QWindow *window)
{
    HWND hwnd = window && window->handle() ? reinterpret_cast<HWND>(window->winId()) : nullptr;
    HWND front = ::GetForegroundWindow();
    if (!hwnd || !window->isVisible() || front == hwnd)
        return false;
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
