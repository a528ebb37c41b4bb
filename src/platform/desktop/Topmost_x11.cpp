// Keeping windows on top on X11: override-redirect, stacking and focus asked of the server.
#include "platform/desktop/Topmost.h"

#include "platform/desktop/WindowSystem.h"

#include <QGuiApplication>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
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

// The X server's connection, when the window has a window on it: other
// platforms (offscreen among them) may answer for X11 without showing windows
// on an X server.
xcb_connection_t *connectionFor(const QWindow *window)
{
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t idOf(const QWindow *window) { return static_cast<xcb_window_t>(window->winId()); }

bool viewable(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return shown;
}

// The windows directly inside `parent`, bottom first.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t *c, xcb_window_t parent)
{
    std::vector<xcb_window_t> order;
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        order.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return order;
}

// The window's parent: the root, or the top layer once the window is in it.
xcb_window_t parentOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(tree);
    return parent;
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
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(c, cookie, nullptr);
        found = found || (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE);
        std::free(reply);
    }
    return found;
}

// Adds one of the EWMH window states (_NET_WM_STATE_...) or takes it away.
void setOnX11(QWindow *window, const char *name, bool on)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return;
    const auto id = idOf(window);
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

bool extensionPresent(xcb_connection_t *c, const char *name)
{
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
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
    const xcb_atom_t selection = internAtom(c, ("_NET_WM_CM_S" + std::to_string(screen)).c_str());
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool running = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}

// Where a window stands on the root, in the server's pixels.
QPoint rootPosition(xcb_connection_t *c, xcb_window_t window, xcb_window_t root)
{
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return at;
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

// Whether an X window is one of the program's own top-level windows.
bool ownWindow(xcb_window_t id)
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    return id != XCB_NONE && std::any_of(windows.begin(), windows.end(), [id](const QWindow *window) {
               return window->handle() && idOf(window) == id;
           });
}

// A focus-in event sent to the program's own window alone: the toolkit takes
// it for the window system's and gives that window the keys it receives.
void tellToolkitFocused(xcb_connection_t *c, xcb_window_t id)
{
    xcb_focus_in_event_t in{};
    in.response_type = XCB_FOCUS_IN;
    in.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    in.event = id;
    in.mode = XCB_NOTIFY_MODE_NORMAL;
    char event[32] = {}; // every event sent is 32 bytes long
    std::memcpy(event, &in, sizeof in);
    xcb_send_event(c, 0, id, XCB_EVENT_MASK_FOCUS_CHANGE, event);
    xcb_flush(c);
}

} // namespace

std::unique_ptr<TopLayer> takeTopLayer(QWindow *window)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c || extensionPresent(c, "XWAYLAND") || !extensionPresent(c, "Composite"))
        return nullptr;
    const xcb_window_t root = rootOf(c, idOf(window));
    if (root == XCB_WINDOW_NONE || compositorRunning(c, root))
        return nullptr;
    CompositeVersionRequest version{0, 0, 0, 0, 4};
    std::free(xcb_wait_for_reply(c, sendComposite(c, CompositeQueryVersion, version, true), nullptr));
    CompositeWindowRequest get{0, 0, 0, root};
    xcb_generic_error_t *error = nullptr;
    auto *reply = static_cast<CompositeOverlayReply *>(
        xcb_wait_for_reply(c, sendComposite(c, CompositeGetOverlayWindow, get, true), &error));
    const xcb_window_t overlay = reply ? reply->overlay : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    std::free(error);
    if (overlay == XCB_WINDOW_NONE)
        return nullptr;
    return std::make_unique<OverlayLayer>(c, root, overlay);
}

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
    xcb_connection_t *c = connectionFor(window);
    if (!c)
        return;
    // Read by the window manager when the window is mapped: it then leaves
    // the window alone, and Qt's own requests for it (activation, states)
    // go unanswered, which is why the focus is taken here directly.
    const std::uint32_t on = 1;
    xcb_change_window_attributes(c, idOf(window), XCB_CW_OVERRIDE_REDIRECT, &on);
    xcb_flush(c);
}

Qt::WindowFlags keptFromWindowManager() { return Qt::BypassWindowManagerHint; }

bool keepCovering(QWindow *window, const QScreen *screen)
{
    xcb_connection_t *c = connectionFor(window);
    if (!c || !window->isVisible())
        return false;
    const xcb_window_t id = idOf(window);
    bool mended = false;
    // Unmapped by another program: shown again.
    if (!viewable(c, id)) {
        xcb_map_window(c, id);
        mended = true;
    }
    if (screen) {
        // In the server's pixels: a screen keeps its origin, its size is scaled.
        const QRect logical = screen->geometry();
        const QRect wanted(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        xcb_get_geometry_reply_t *now = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        if (now && QRect(now->x, now->y, now->width, now->height) != wanted) {
            const std::uint32_t values[] = {std::uint32_t(wanted.x()), std::uint32_t(wanted.y()),
                                            std::uint32_t(wanted.width()), std::uint32_t(wanted.height())};
            xcb_configure_window(
                c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                values);
            mended = true;
        }
        std::free(now);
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
    xcb_connection_t *c = connectionFor(window);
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

bool takeFocus(QWindow *window)
{
    if (!window || !window->isVisible())
        return false;
    xcb_connection_t *c = connectionFor(window);
    if (!c) {
        // Not on an X server: the toolkit's own activation.
        if (window->isActive())
            return false;
        window->requestActivate();
        return true;
    }
    const xcb_window_t id = idOf(window);
    xcb_get_input_focus_reply_t *focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t now = focus ? focus->focus : xcb_window_t(XCB_NONE);
    std::free(focus);
    // A window not on screen cannot take it; the next call will.
    if (now == id || !viewable(c, id))
        return false;
    // Under a Wayland compositor the X focus is not the keyboard: the
    // compositor gives the keys to XWayland or to a window of its own, and
    // a program that moves the X focus there changes nothing but what X
    // reports (mutter then reports the lock focused while the keys go to
    // the window it chose; weston puts the X focus straight back). So the
    // program moves it only among its own windows: while it is on another
    // of them the keys are XWayland's and reach the program (the grab
    // brings them to this window), and the toolkit is told that this window
    // has them; while it is elsewhere, only the user brings them back.
    if (desktop().wayland) {
        if (!ownWindow(now))
            return false;
        tellToolkitFocused(c, id);
        return true;
    }
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace platform
