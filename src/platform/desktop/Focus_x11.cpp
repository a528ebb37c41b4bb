// The keyboard focus on X11: set on the server, or among the program's own windows under XWayland.
#include "platform/desktop/Focus.h"

#include "platform/desktop/WindowSystem.h"
#include "platform/desktop/Xcb_x11.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Whether an X window is one of the program's own top-level windows.
bool ownWindow(xcb_window_t id)
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    return id != XCB_NONE && std::any_of(windows.begin(), windows.end(), [id](const QWindow *window) {
               return window->handle() && xcb::idOf(window) == id;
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

bool takeFocus(QWindow *window)
{
    if (!window || !window->isVisible())
        return false;
    xcb_connection_t *c = xcb::connectionFor(window);
    if (!c) {
        // Not on an X server: the toolkit's own activation.
        if (window->isActive())
            return false;
        window->requestActivate();
        return true;
    }
    const xcb_window_t id = xcb::idOf(window);
    const auto focus = xcb::reply(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
    const xcb_window_t now = focus ? focus->focus : xcb_window_t(XCB_NONE);
    if (now == id) {
        // The server's focus, yet the toolkit may still send the keys to
        // another window of the program: it takes word of the focus from
        // more than the server's focus events (a request to the window
        // manager to activate one of them, when the program reads the
        // root's, is one), and such a word outlasts the focus it named.
        if (QGuiApplication::focusWindow() == window)
            return false;
        tellToolkitFocused(c, id);
        return true;
    }
    // A window not on screen cannot take it; the next call will.
    if (!xcb::viewable(c, id))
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
