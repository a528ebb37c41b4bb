// The top layer on X11: the Composite extension's overlay window, asked for
// with hand-encoded requests; under a compositing manager that paints windows
// in the order they were mapped, the windows mapped anew.
#include "platform/desktop/TopLayer.h"

#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/Xcb_x11.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <string>

namespace platform {

namespace {

using xcb::idOf;

// The Composite extension's requests, sent through the core library so that
// the program needs no other: the overlay window asked for and given back.
xcb_extension_t g_composite = {"Composite", 0};

struct CompositeWindowRequest
{
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    xcb_window_t window;
};

struct CompositeVersionRequest
{
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    std::uint32_t major;
    std::uint32_t minor;
};

struct CompositeOverlayReply
{
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    xcb_window_t overlay;
    std::uint8_t pad1[20];
};

enum : std::uint8_t { CompositeQueryVersion = 0, CompositeGetOverlayWindow = 7, CompositeReleaseOverlayWindow = 8 };

template<typename Request>
unsigned sendComposite(xcb_connection_t *c, std::uint8_t minor, Request &request, bool reply)
{
    const xcb_protocol_request_t protocol{2, &g_composite, minor, std::uint8_t(reply ? 0 : 1)};
    struct iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    return xcb_send_request(c, reply ? XCB_REQUEST_CHECKED : 0, parts + 2, &protocol);
}

// A compositing manager draws the whole screen into the overlay window; a
// window of ours inside it would fight with its drawing.
bool compositorRunning(xcb_connection_t *c, xcb_window_t root)
{
    int screen = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem;
         xcb_screen_next(&it), ++screen) {
        if (it.data->root == root)
            break;
    }
    const xcb_atom_t selection = xcb::internAtom(c, ("_NET_WM_CM_S" + std::to_string(screen)).c_str());
    const auto owner = xcb::reply(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, selection));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Where a window stands on the root, in the server's pixels.
QPoint rootPosition(xcb_connection_t *c, xcb_window_t window, xcb_window_t root)
{
    const auto at = xcb::reply(xcb_translate_coordinates_reply, c, xcb_translate_coordinates(c, window, root, 0, 0));
    return at ? QPoint(at->dst_x, at->dst_y) : QPoint();
}

class OverlayLayer final : public TopLayer
{
public:
    OverlayLayer(xcb_connection_t *c, xcb_window_t root, xcb_window_t overlay)
        : m_connection(c), m_root(root), m_overlay(overlay)
    {}

    ~OverlayLayer() override
    {
        // Back in the normal order, where they stand, then the overlay given
        // back: with no one else holding it, the server takes it away.
        for (const QPointer<QWindow> &window : std::as_const(m_windows)) {
            if (!window || !window->handle())
                continue;
            const QPoint at = rootPosition(m_connection, idOf(window), m_root);
            xcb_reparent_window(m_connection, idOf(window), m_root, std::int16_t(at.x()), std::int16_t(at.y()));
        }
        CompositeWindowRequest release{0, 0, 0, m_root};
        sendComposite(m_connection, CompositeReleaseOverlayWindow, release, false);
        xcb_flush(m_connection);
    }

    void put(QWindow *window) override
    {
        if (!window || !window->handle() || m_windows.contains(window))
            return;
        // The overlay covers the root from its corner: places are the same in both.
        const QPoint at = rootPosition(m_connection, idOf(window), m_root);
        xcb_reparent_window(m_connection, idOf(window), m_overlay, std::int16_t(at.x()), std::int16_t(at.y()));
        xcb_flush(m_connection);
        m_windows.append(window);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_window_t m_overlay;
    QList<QPointer<QWindow>> m_windows;
};

// GNOME's window manager and the ones made from it paint the windows kept
// from the window manager in the order they were mapped, whatever the X
// server's stacking says: another program's window mapped after the lock is
// painted over it, however often the lock is raised (unless the manager
// happens to paint the full-screen lock straight to the screen, which it
// stops doing during any animation or notification of its own).
bool paintsInMapOrder()
{
    const QString manager = desktop().windowManager;
    return manager.contains(QLatin1String("GNOME Shell")) || manager.contains(QLatin1String("Mutter")) ||
        manager.contains(QLatin1String("Muffin"));
}

// Under a compositing manager, what it paints is the screen, and the windows
// put here are kept painted above the others:
// - under a manager that paints in the order windows were mapped, they are
//   mapped anew, in the order they were put, whenever another program maps a
//   window kept from the window manager: painted last, they are painted over
//   it. That window is asked to be painted with the others too while the
//   layer lives (see keepWithTheOthers);
// - when the manager stops painting the screen (it takes its overlay window
//   away to let a full-screen window of another program be drawn straight
//   to the screen, as xfwm4 does), nothing painted with the others shows any
//   more: they ask to be drawn straight too, and are mapped anew, which is
//   when the manager reads it. They stay so while the layer lives: xfwm4
//   keeps a window it has drawn straight so for the window's life, and would
//   paint it no more once asked to paint it with the others. (Drawn
//   straight, they are stacked by the X server alone, where a window of
//   another program that raises itself whenever covered wins most of the
//   time: the price of showing at all while such a window is up.)
// The keyboard, the pointer and the focus stay held through each new mapping.
class CompositedLayer final : public TopLayer, public QAbstractNativeEventFilter
{
public:
    CompositedLayer(xcb_connection_t *c, xcb_window_t root, xcb_window_t overlay, bool mapOrder)
        : m_connection(c), m_root(root), m_overlay(overlay), m_mapOrder(mapOrder), m_substructure(c, root)
    {
        if (overlay != XCB_WINDOW_NONE) {
            const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, overlay, XCB_CW_EVENT_MASK, &structure);
            // Already away: the windows put here go straight from the start.
            m_straight = !xcb::viewable(c, overlay);
        }
        xcb_flush(c);
        qApp->installNativeEventFilter(this);
    }

    ~CompositedLayer() override
    {
        qApp->removeNativeEventFilter(this);
        for (auto other = m_othersAsked.cbegin(); other != m_othersAsked.cend(); ++other)
            xcb::setPaintingAsked(m_connection, other.key(), other.value());
        xcb_flush(m_connection);
    }

    void put(QWindow *window) override
    {
        if (!window || !window->handle() || m_windows.contains(window))
            return;
        m_windows.append(window);
        // Asked before the window is mapped, when the manager reads it. A
        // manager that paints by the stacking is asked to go on painting the
        // window with the others: one that paints a full-screen window kept
        // from it straight to the screen (xfwm4) would then also paint the
        // windows other programs map over it straight, where a fight over
        // the X stacking decides. One that paints in map order is left to
        // paint it straight when it can: the X server then draws it, and
        // covers another program's window the moment it is stacked over it,
        // with no frame of the manager's to wait for (which a busy machine
        // makes long). A window once drawn straight stays so: xfwm4 would
        // not paint it any more otherwise.
        const xcb_window_t id = idOf(window);
        if (m_straight)
            xcb::askPainting(m_connection, id, xcb::Painting::Straight);
        else if (!m_mapOrder && !xcb::paintingAsked(m_connection, id))
            xcb::askPainting(m_connection, id, xcb::Painting::WithTheOthers);
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        // Answered at once: the manager paints from its next frame on.
        switch (static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto *map = static_cast<const xcb_map_notify_event_t *>(message);
            if (m_mapOrder && map->event == m_root && map->override_redirect &&
                !xcb::ownWindow(m_connection, map->window)) {
                mapAgain();
                keepWithTheOthers(map->window);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_othersAsked.remove(static_cast<const xcb_destroy_notify_event_t *>(message)->window);
            break;
        case XCB_UNMAP_NOTIFY:
            if (static_cast<const xcb_unmap_notify_event_t *>(message)->window == m_overlay && !m_straight)
                paintStraight();
            break;
        default: break;
        }
        return false; // the toolkit still handles every event
    }

private:
    void paintStraight()
    {
        m_straight = true;
        for (const QPointer<QWindow> &window : std::as_const(m_windows)) {
            if (window && window->handle())
                xcb::askPainting(m_connection, idOf(window), xcb::Painting::Straight);
        }
        mapAgain();
    }

    void mapAgain()
    {
        xcb_connection_t *c = m_connection;
        xcb::holdInputThrough(c, m_root, [&] {
            // On top of the stacking as well, as the other window is: a
            // manager that paints the topmost full-screen window straight to
            // the screen must find the lock there.
            const std::uint32_t top = XCB_STACK_MODE_ABOVE;
            for (const QPointer<QWindow> &window : std::as_const(m_windows)) {
                if (window && window->handle() && window->isVisible()) {
                    xcb_unmap_window(c, idOf(window));
                    xcb_configure_window(c, idOf(window), XCB_CONFIG_WINDOW_STACK_MODE, &top);
                    xcb_map_window(c, idOf(window));
                }
            }
            // At once: the manager may paint the other window at any moment.
            xcb_flush(c);
        });
    }

    // Such a manager hands the screen to the topmost full-screen window that
    // lets it. Until the lock's new mapping is painted, that is another
    // program's window mapped over it, shown then for as long as the manager
    // takes to take the screen back (150 to 400 ms measured with muffin):
    // the other window is asked to be painted with the others while the
    // lock lives (after the lock's mapping, which must reach the manager
    // first), and given back what it had asked when the lock goes.
    void keepWithTheOthers(xcb_window_t other)
    {
        const std::uint32_t asked = xcb::paintingAsked(m_connection, other);
        if (asked == std::uint32_t(xcb::Painting::WithTheOthers) || m_othersAsked.contains(other))
            return;
        m_othersAsked.insert(other, asked);
        xcb::askPainting(m_connection, other, xcb::Painting::WithTheOthers);
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_window_t m_overlay;
    bool m_mapOrder;
    QHash<xcb_window_t, std::uint32_t> m_othersAsked; // by window, what it had asked
    bool m_straight = false;
    xcb::RootSubstructure m_substructure; // beside what the toolkit reads of the root
    QList<QPointer<QWindow>> m_windows;
};

} // namespace

std::unique_ptr<TopLayer> takeTopLayer(QWindow *window)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c || xcb::extensionPresent(c, "XWAYLAND") || !xcb::extensionPresent(c, "Composite"))
        return nullptr;
    const xcb_window_t root = xcb::rootOf(c, idOf(window));
    if (root == XCB_WINDOW_NONE)
        return nullptr;
    CompositeVersionRequest version{0, 0, 0, 0, 4};
    const xcb::Reply<void> versionKnown(
        xcb_wait_for_reply(c, sendComposite(c, CompositeQueryVersion, version, true), nullptr));
    CompositeWindowRequest get{0, 0, 0, root};
    xcb_generic_error_t *error = nullptr;
    const xcb::Reply<CompositeOverlayReply> reply(static_cast<CompositeOverlayReply *>(
        xcb_wait_for_reply(c, sendComposite(c, CompositeGetOverlayWindow, get, true), &error)));
    const xcb::Reply<xcb_generic_error_t> refused(error);
    const xcb_window_t overlay = reply ? reply->overlay : xcb_window_t(XCB_WINDOW_NONE);
    if (compositorRunning(c, root)) {
        // The manager's overlay, watched, not held: given back at once.
        if (overlay != XCB_WINDOW_NONE) {
            CompositeWindowRequest release{0, 0, 0, root};
            sendComposite(c, CompositeReleaseOverlayWindow, release, false);
        }
        return std::make_unique<CompositedLayer>(c, root, overlay, paintsInMapOrder());
    }
    if (overlay == XCB_WINDOW_NONE)
        return nullptr;
    return std::make_unique<OverlayLayer>(c, root, overlay);
}

} // namespace platform
