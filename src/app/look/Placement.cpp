// Where a window first appears, kept inside the work area, and which one is
// active when another goes.
#include "app/look/Placement.h"

#include "platform/desktop/Focus.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace placement {
namespace {

// `start` for a span of `length` inside [areaStart, areaStart + areaLength).
int along(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// Waits for the window system to show the window (by then the window manager
// has placed it and framed it), moves it in once, and goes.
class FirstShowing : public QObject
{
public:
    explicit FirstShowing(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle()) {
            m_window->removeEventFilter(this);
            m_window->windowHandle()->installEventFilter(this);
        } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose &&
                   m_window->windowHandle()->isExposed()) {
            if (const QScreen *screen = m_window->screen()) {
                const QRect frame = m_window->frameGeometry();
                const QPoint at = inside(frame, screen->availableGeometry());
                if (at != frame.topLeft())
                    m_window->move(at);
            }
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
};

void activateNow(QWidget *window)
{
    if (!window->isVisible() || !window->isEnabled() || window->isMinimized())
        return;
    window->activateWindow();
    // A window manager that still counts the window as active (it never saw
    // the window that went) does nothing with the request above.
    platform::takeFocus(window->windowHandle());
}

// Whether another window of the program has come up in front of `window` and
// taken the keyboard: a box or a menu the user opened at once.
bool anotherInFront(const QWidget *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if ((modal && modal != window) || QApplication::activePopupWidget())
        return true;
    const QWindow *focus = QGuiApplication::focusWindow();
    return focus && focus != window->windowHandle();
}

} // namespace

QPoint inside(const QRect &frame, const QRect &area)
{
    return {along(frame.x(), frame.width(), area.x(), area.width()),
            along(frame.y(), frame.height(), area.y(), area.height())};
}

void keepInsideWorkArea(QWidget *window) { new FirstShowing(window); }

void activateAgain(QWidget *window)
{
    if (!window)
        return;
    activateNow(window);
    // Some window managers (awesome) move the focus themselves once they
    // have seen the other window go, to a window of their own choosing:
    // asked again after that, the window keeps it. Not when a box of the
    // program has opened in between: asked then, the window manager
    // activates the window under the user's first click on the box, and the
    // click is lost.
    QTimer::singleShot(200, window, [window] {
        if (!anotherInFront(window))
            activateNow(window);
    });
}

} // namespace placement
