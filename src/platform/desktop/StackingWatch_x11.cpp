// Stacking reports on X11: the root window's substructure, read from the
// program's own connection before the toolkit handles it.
#include "platform/desktop/StackingWatch.h"

#include "platform/desktop/Xcb_x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform {

namespace {

class X11StackingWatch final : public StackingWatch, public QAbstractNativeEventFilter
{
public:
    X11StackingWatch(xcb_connection_t *c, xcb_window_t root, std::function<void()> changed)
        : m_substructure(c, root), m_changed(std::move(changed))
    {
        qApp->installNativeEventFilter(this);
    }

    ~X11StackingWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        switch (static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            // Answered once the events read together have all been seen.
            if (!m_pending) {
                m_pending = true;
                QTimer::singleShot(0, &m_context, [this] {
                    m_pending = false;
                    m_changed();
                });
            }
            break;
        default: break;
        }
        return false; // the toolkit still handles every event
    }

private:
    xcb::RootSubstructure m_substructure; // the toolkit's own interest in the root is kept
    std::function<void()> m_changed;
    bool m_pending = false;
    QObject m_context; // pending calls go with the watch
};

} // namespace

std::unique_ptr<StackingWatch> watchStacking(QWindow *window, std::function<void()> changed)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c)
        return nullptr;
    const xcb_window_t root = xcb::rootOf(c, xcb::idOf(window));
    if (root == XCB_WINDOW_NONE)
        return nullptr;
    return std::make_unique<X11StackingWatch>(c, root, std::move(changed));
}

} // namespace platform
