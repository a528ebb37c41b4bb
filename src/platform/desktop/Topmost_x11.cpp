// Keeping windows on top on X11: window-manager states, override-redirect and stacking asked of the server.
#include "platform/desktop/Topmost.h"

#include "platform/desktop/Xcb_x11.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

using xcb::idOf;

// Remembered on the window itself, so it goes away with it.
constexpr char kTopmost[] = "_orvane_topmost";

// A mapped window belongs to the window manager, which owns its state: ask it
// (EWMH _NET_WM_STATE client message to the root window).
void askWindowManager(xcb_connection_t *c, xcb_window_t window, xcb_atom_t state, xcb_atom_t which, bool on)
{
    const xcb_window_t root = xcb::rootOf(c, window);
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
    if (const auto reply =
            xcb::reply(xcb_get_property_reply, c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024));
        reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t)));
    }
    std::erase(atoms, which);
    if (on)
        atoms.push_back(which);
    if (atoms.empty())
        xcb_delete_property(c, window, state);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

// The windows directly inside `parent`, bottom first.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t *c, xcb_window_t parent)
{
    std::vector<xcb_window_t> order;
    if (const auto tree = xcb::reply(xcb_query_tree_reply, c, xcb_query_tree(c, parent))) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        order.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return order;
}

// The window's parent: the root, or the top layer once the window is in it.
xcb_window_t parentOf(xcb_connection_t *c, xcb_window_t window)
{
    const auto tree = xcb::reply(xcb_query_tree_reply, c, xcb_query_tree(c, window));
    return tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
}

// Whether a window shown on screen lies above `window`, among the windows of
// its parent, that is not one of the program's own windows.
bool strangerAbove(xcb_connection_t *c, xcb_window_t parent, xcb_window_t window)
{
    std::vector<xcb_window_t> own;
    for (const QWindow *w : QGuiApplication::allWindows()) {
        if (w->handle())
            own.push_back(idOf(w));
    }
    const std::vector<xcb_window_t> order = stackingOrder(c, parent);
    auto above = std::find(order.begin(), order.end(), window);
    if (above == order.end())
        return false;
    // Every question asked at once, the answers read after.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    for (auto it = std::next(above); it != order.end(); ++it) {
        if (std::find(own.begin(), own.end(), *it) == own.end())
            asked.push_back(xcb_get_window_attributes(c, *it));
    }
    bool found = false;
    for (const auto cookie : asked) {
        const auto reply = xcb::reply(xcb_get_window_attributes_reply, c, cookie);
        found = found || (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE);
    }
    return found;
}

// Adds one of the EWMH window states (_NET_WM_STATE_...) or takes it away.
void setOnX11(QWindow *window, const char *name, bool on)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c)
        return;
    const auto id = idOf(window);
    const xcb_atom_t state = xcb::internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t which = xcb::internAtom(c, name);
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

void keepFromWindowManager(QWindow *window)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c)
        return;
    // Read by the window manager when the window is mapped: it then leaves
    // the window alone, and Qt's own requests for it (activation, states)
    // go unanswered, which is why the focus is taken directly (Focus.h).
    const std::uint32_t on = 1;
    xcb_change_window_attributes(c, idOf(window), XCB_CW_OVERRIDE_REDIRECT, &on);
    xcb_flush(c);
}

Qt::WindowFlags keptFromWindowManager() { return Qt::BypassWindowManagerHint; }

bool keepCovering(QWindow *window, const QScreen *screen)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c || !window->isVisible())
        return false;
    const xcb_window_t id = idOf(window);
    bool mended = false;
    // Unmapped by another program: shown again.
    if (!xcb::viewable(c, id)) {
        xcb_map_window(c, id);
        mended = true;
    }
    if (screen) {
        // In the server's pixels: a screen keeps its origin, its size is scaled.
        const QRect logical = screen->geometry();
        const QRect wanted(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        const auto now = xcb::reply(xcb_get_geometry_reply, c, xcb_get_geometry(c, id));
        if (now && QRect(now->x, now->y, now->width, now->height) != wanted) {
            const std::uint32_t values[] = {std::uint32_t(wanted.x()), std::uint32_t(wanted.y()),
                                            std::uint32_t(wanted.width()), std::uint32_t(wanted.height())};
            xcb_configure_window(
                c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                values);
            mended = true;
        }
    }
    if (mended || strangerAbove(c, parentOf(c, id), id)) {
        const std::uint32_t top = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &top);
        mended = true;
    }
    xcb_flush(c);
    return mended;
}

void keepAbove(QWindow *window, QWindow *below)
{
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c || !below || !below->handle() || !window->isVisible())
        return;
    const xcb_window_t id = idOf(window);
    const xcb_window_t under = idOf(below);
    const std::vector<xcb_window_t> order = stackingOrder(c, parentOf(c, id));
    const auto self = std::find(order.begin(), order.end(), id);
    const auto other = std::find(order.begin(), order.end(), under);
    if (self == order.end() || other == order.end() || self > other)
        return;
    const std::uint32_t values[] = {under, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
}

} // namespace platform
