#include "Topmost.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Remembered on the window itself, so it goes away with it.
constexpr char kTopmost[] = "_orvane_topmost";

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// A mapped window belongs to the window manager, which owns its state: ask it
// (EWMH _NET_WM_STATE client message to the root window).
void askWindowManager(xcb_connection_t *c, xcb_window_t window, xcb_atom_t state, xcb_atom_t which, bool on)
{
    const xcb_window_t root = rootOf(c, window);
    if (root == XCB_WINDOW_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = on ? 1 : 0; // _NET_WM_STATE_ADD / _NET_WM_STATE_REMOVE
    event.data.data32[1] = which;
    event.data.data32[3] = 1; // asked for by a normal application
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// A window not mapped yet carries the state in its own property, which the
// window manager reads when it maps it (and which Qt merges into, not over).
void editOwnProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t state, xcb_atom_t which, bool on)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
    }
    std::free(reply);
    std::erase(atoms, which);
    if (on)
        atoms.push_back(which);
    if (atoms.empty())
        xcb_delete_property(c, window, state);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

// Adds one of the EWMH window states (_NET_WM_STATE_...) or takes it away.
void setOnX11(QWindow *window, const char *name, bool on)
{
    // Other platforms (offscreen among them) may answer for X11 without
    // showing windows on an X server.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->handle())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t which = internAtom(c, name);
    if (state == XCB_ATOM_NONE || which == XCB_ATOM_NONE)
        return;
    if (window->isVisible())
        askWindowManager(c, id, state, which, on);
    else
        editOwnProperty(c, id, state, which, on);
    xcb_flush(c);
}

} // namespace

void setTopmost(QWindow *window, bool on)
{
    if (!window)
        return;
    window->setProperty(kTopmost, on);
    setOnX11(window, "_NET_WM_STATE_ABOVE", on);
}

bool isTopmost(const QWindow *window) { return window && window->property(kTopmost).toBool(); }

void skipTaskbar(QWindow *window)
{
    if (!window)
        return;
    setOnX11(window, "_NET_WM_STATE_SKIP_TASKBAR", true);
    setOnX11(window, "_NET_WM_STATE_SKIP_PAGER", true);
}

} // namespace platform
