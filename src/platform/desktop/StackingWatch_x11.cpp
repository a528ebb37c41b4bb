// Stacking reports on X11: the root window's substructure, read from the
// program's own connection before the toolkit handles it.
#include "platform/desktop/StackingWatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

class X11StackingWatch final : public StackingWatch, public QAbstractNativeEventFilter
{
public:
    X11StackingWatch(xcb_connection_t *c, xcb_window_t root, std::function<void()> changed)
        : m_connection(c), m_root(root), m_changed(std::move(changed))
    {
        // The toolkit's own interest in the root window is kept: the
        // substructure is added to it, and taken away again at the end.
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        m_oldMask = attributes ? attributes->your_event_mask : 0;
        std::free(attributes);
        const std::uint32_t mask = m_oldMask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        qApp->installNativeEventFilter(this);
    }

    ~X11StackingWatch() override
    {
        qApp->removeNativeEventFilter(this);
        if ((m_oldMask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) == 0) {
            xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &m_oldMask);
            xcb_flush(m_connection);
        }
    }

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
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    std::function<void()> m_changed;
    std::uint32_t m_oldMask = 0;
    bool m_pending = false;
    QObject m_context; // pending calls go with the watch
};

} // namespace

std::unique_ptr<StackingWatch> watchStacking(QWindow *window, std::function<void()> changed)
{
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return nullptr;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window->winId())), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(geometry);
    if (root == XCB_WINDOW_NONE)
        return nullptr;
    return std::make_unique<X11StackingWatch>(c, root, std::move(changed));
}

} // namespace platform
