// The X server's connection, atoms and replies, as the _x11 files share them.
#include "platform/desktop/Xcb_x11.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform::xcb {

xcb_connection_t *toolkitConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_connection_t *connection()
{
    // Comparing the platform name keeps out a connection Qt may hold while it shows windows
    // elsewhere, offscreen among them, so callers get null there and show nothing on an X server.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return toolkitConnection();
}

xcb_connection_t *connectionFor(const QWindow *window)
{
    // A window whose platform window has not been created has no X window yet, so there is nothing
    // on the server to name.
    if (!window || !window->handle())
        return nullptr;
    return connection();
}

// winId() creates the platform window if it does not exist yet; the id is narrowed to the 32-bit X
// window id.
xcb_window_t idOf(const QWindow *window) { return static_cast<xcb_window_t>(window->winId()); }

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // With only_if_exists at 0 the server creates the atom when the name is new, so none comes
    // back only when the request fails.
    const auto atom =
        reply(xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    // The geometry reply carries the root of the window's screen; a window destroyed meanwhile
    // makes the request fail and none comes back.
    const auto geometry = reply(xcb_get_geometry_reply, c, xcb_get_geometry(c, window));
    return geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
}

bool viewable(xcb_connection_t *c, xcb_window_t window)
{
    // A window mapped under an unmapped ancestor reports UNVIEWABLE, not VIEWABLE, so this is true
    // only when the window and its whole chain of parents are mapped.
    const auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool extensionPresent(xcb_connection_t *c, const char *name)
{
    const auto extension = reply(xcb_query_extension_reply, c,
                                 xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name));
    return extension && extension->present;
}

void askPainting(xcb_connection_t *c, xcb_window_t window, Painting painting)
{
    // The enum's values, 1 and 2, are stored as they are; 0 stays free to mean that nothing is
    // asked.
    setPaintingAsked(c, window, static_cast<std::uint32_t>(painting));
}

std::uint32_t paintingAsked(xcb_connection_t *c, xcb_window_t window)
{
    // Asks for at most one 32-bit value of type CARDINAL from offset 0; a property of another type
    // comes back with no value.
    const auto value =
        reply(xcb_get_property_reply, c,
              xcb_get_property(c, 0, window, internAtom(c, "_NET_WM_BYPASS_COMPOSITOR"), XCB_ATOM_CARDINAL, 0, 1));
    // The length is in bytes: under 4 means the property is missing, empty or of another type, all
    // read as 0.
    if (!value || xcb_get_property_value_length(value.get()) < int(sizeof(std::uint32_t)))
        return 0;
    return *static_cast<const std::uint32_t *>(xcb_get_property_value(value.get()));
}

void setPaintingAsked(xcb_connection_t *c, xcb_window_t window, std::uint32_t asked)
{
    const xcb_atom_t bypass = internAtom(c, "_NET_WM_BYPASS_COMPOSITOR");
    // Asking 0 deletes the property rather than storing a 0, which paintingAsked reads as 0 all
    // the same; the checked requests let an error, from a window gone meanwhile, be dropped below
    // instead of reaching the event loop.
    const xcb_void_cookie_t done = asked == 0
        ? xcb_delete_property_checked(c, window, bypass)
        : xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, bypass, XCB_ATOM_CARDINAL, 32, 1, &asked);
    xcb_discard_reply(c, done.sequence);
}

RootSubstructure::RootSubstructure(xcb_connection_t *c, xcb_window_t root) : m_connection(c), m_root(root)
{
    // your_event_mask is this client's own selection on the root; it is kept so the destructor can
    // put it back.
    const auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, root));
    m_oldMask = attributes ? attributes->your_event_mask : 0;
    const std::uint32_t mask = m_oldMask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // The flush sends the new mask at once rather than with the next request, so root changes are
    // reported from here on.
    xcb_flush(c);
    // The requests about one window that a window manager takes on the root,
    // all asked before any answer is waited for.
    std::vector<xcb_intern_atom_cookie_t> asked;
    // All ten requests are sent before any reply is read, so the connection waits for one round
    // trip instead of ten.
    for (const char *name : {"_NET_ACTIVE_WINDOW", "_NET_CLOSE_WINDOW", "_NET_MOVERESIZE_WINDOW", "_NET_WM_MOVERESIZE",
                             "_NET_RESTACK_WINDOW", "_NET_REQUEST_FRAME_EXTENTS", "_NET_WM_STATE", "_NET_WM_DESKTOP",
                             "_NET_WM_FULLSCREEN_MONITORS", "WM_CHANGE_STATE"})
        asked.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    for (const xcb_intern_atom_cookie_t cookie : asked) {
        // A name whose request failed is left out, and the list may be shorter than the names.
        if (const auto atom = reply(xcb_intern_atom_reply, c, cookie))
            m_managerRequests.push_back(atom->atom);
    }
    // The filter is installed last, once the list it checks against is complete.
    qApp->installNativeEventFilter(this);
}

RootSubstructure::~RootSubstructure()
{
    // Removed first, so no event reaches the filter while the object is being torn down.
    qApp->removeNativeEventFilter(this);
    // Another user of the root's substructure made before this one keeps it.
    if ((m_oldMask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) == 0) {
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &m_oldMask);
        xcb_flush(m_connection);
    }
}

bool RootSubstructure::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    // Masking 0x7f clears the bit that marks events delivered by SendEvent, as client messages to
    // the root from other programs are, so they still match XCB_CLIENT_MESSAGE.
    if (type != "xcb_generic_event_t" ||
        (static_cast<const xcb_generic_event_t *>(message)->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *request = static_cast<const xcb_client_message_event_t *>(message);
    // True swallows the event; a request naming another program's window, or of another type, goes
    // on to Qt.
    return ownWindow(m_connection, request->window) &&
        std::find(m_managerRequests.begin(), m_managerRequests.end(), request->type) != m_managerRequests.end();
}

bool ownWindow(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // The bits outside the mask must equal the base: with base 0x04000000 and mask 0x001fffff,
    // window 0x04000123 gives 0x04000000 and is this connection's.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace platform::xcb
