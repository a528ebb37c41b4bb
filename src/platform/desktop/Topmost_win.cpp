// Keeping windows on top with the system's own window order: the topmost band
// (HWND_TOPMOST). Windows has no window manager to keep a window from, and
// offers a program no keyboard hook-free way to hold the keyboard: the lock
// relies on the topmost band, the refocus (Focus_win.cpp) and the covers.
#include "platform/desktop/Topmost.h"

#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <windows.h>

namespace platform {

namespace {

// Remembered on the window itself, so it goes away with it.
constexpr char kTopmost[] = "_orvane_topmost";

HWND handleOf(const QWindow *window)
{
    return window && window->handle() ? reinterpret_cast<HWND>(window->winId()) : nullptr;
}

constexpr UINT kKeepPlace = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

} // namespace

void setTopmost(QWindow *window, bool on)
{
    if (!window)
        return;
    window->setProperty(kTopmost, on);
    if (HWND hwnd = handleOf(window))
        ::SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kKeepPlace);
}

bool isTopmost(const QWindow *window) { return window && window->property(kTopmost).toBool(); }

// A window owned by another has no task-bar button of its own already.
void skipTaskbar(QWindow *) {}

void keepFromWindowManager(QWindow *) {}

Qt::WindowFlags keptFromWindowManager() { return {}; }

bool keepCovering(QWindow *window, const QScreen *screen)
{
    HWND hwnd = handleOf(window);
    if (!hwnd || !window->isVisible())
        return false;
    bool mended = false;
    if (::IsIconic(hwnd) || !::IsWindowVisible(hwnd)) {
        ::ShowWindow(hwnd, SW_RESTORE);
        mended = true;
    }
    RECT now{};
    ::GetWindowRect(hwnd, &now);
    QRect wanted;
    if (screen) {
        const QRect logical = screen->geometry();
        wanted = QRect(logical.topLeft(), logical.size() * screen->devicePixelRatio());
    }
    const bool placed = !screen || QRect(QPoint(now.left, now.top), QPoint(now.right - 1, now.bottom - 1)) == wanted;
    // Above every other topmost window too: the last one put there is first.
    const bool first = ::GetWindow(hwnd, GW_HWNDFIRST) == hwnd;
    if (!placed || !first || mended) {
        const UINT flags = SWP_NOACTIVATE | (placed ? SWP_NOMOVE | SWP_NOSIZE : 0);
        ::SetWindowPos(hwnd, HWND_TOPMOST, wanted.x(), wanted.y(), wanted.width(), wanted.height(), flags);
        mended = true;
    }
    return mended;
}

void keepAbove(QWindow *window, QWindow *below)
{
    HWND hwnd = handleOf(window);
    HWND under = handleOf(below);
    if (!hwnd || !under || !window->isVisible())
        return;
    // Already above it when it comes before it in the order from the top.
    for (HWND w = ::GetWindow(under, GW_HWNDPREV); w; w = ::GetWindow(w, GW_HWNDPREV)) {
        if (w == hwnd)
            return;
    }
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace);
}

} // namespace platform
