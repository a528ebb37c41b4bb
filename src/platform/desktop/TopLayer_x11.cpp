// The top layer on X11: the Composite extension's overlay window, asked for with hand-encoded requests.
#include "platform/desktop/TopLayer.h"

#include "platform/desktop/Xcb_x11.h"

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

} // namespace

std::unique_ptr<TopLayer> takeTopLayer(QWindow *window)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c || xcb::extensionPresent(c, "XWAYLAND") || !xcb::extensionPresent(c, "Composite"))
        return nullptr;
    const xcb_window_t root = xcb::rootOf(c, idOf(window));
    if (root == XCB_WINDOW_NONE || compositorRunning(c, root))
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
    if (overlay == XCB_WINDOW_NONE)
        return nullptr;
    return std::make_unique<OverlayLayer>(c, root, overlay);
}

} // namespace platform
