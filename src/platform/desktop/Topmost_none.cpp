// Where the window system offers no way to keep a window on top, the state is
// only remembered.
#include "platform/desktop/Topmost.h"

#include <QVariant>
#include <QWindow>

namespace platform {

namespace {
// Remembered on the window itself, so it goes away with it.
constexpr char kTopmost[] = "_orvane_topmost";
} // namespace

void setTopmost(QWindow *window, bool on)
{
    if (window)
        window->setProperty(kTopmost, on);
}

bool isTopmost(const QWindow *window) { return window && window->property(kTopmost).toBool(); }

void skipTaskbar(QWindow *) {}

void keepFromWindowManager(QWindow *) {}

Qt::WindowFlags keptFromWindowManager() { return {}; }

bool keepCovering(QWindow *, const QScreen *) { return false; }

void keepAbove(QWindow *, QWindow *) {}

} // namespace platform
