// Keyboard and pointer grabs on the X server.
#include "platform/desktop/InputGrab.h"

#include "platform/desktop/Xcb_x11.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>

namespace platform {

namespace {

InputHold g_held;
xcb_window_t g_holder = XCB_WINDOW_NONE; // the window of the last grab

// Owner events on: what happens in one of the program's own windows is
// reported to that window as usual; everything else comes to the locker.
struct GrabAsked
{
    xcb_grab_keyboard_cookie_t keyboard;
    xcb_grab_pointer_cookie_t pointer;
};

GrabAsked askGrab(xcb_connection_t *c, xcb_window_t window)
{
    return {xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            xcb_grab_pointer(c, 1, window,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                 XCB_EVENT_MASK_LEAVE_WINDOW,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME)};
}

// Both asked at once, the answers read after.
InputHold grabOnX11(xcb_connection_t *c, xcb_window_t window)
{
    const GrabAsked asked = askGrab(c, window);
    const auto k = xcb::reply(xcb_grab_keyboard_reply, c, asked.keyboard);
    const auto p = xcb::reply(xcb_grab_pointer_reply, c, asked.pointer);
    return {k && k->status == XCB_GRAB_STATUS_SUCCESS, p && p->status == XCB_GRAB_STATUS_SUCCESS};
}

} // namespace

bool grabsInput() { return xcb::connection() != nullptr; }

InputHold grabInput(QWindow *window)
{
    xcb_connection_t *c = xcb::connection();
    // A grab needs a window that is on screen; what was held stays held.
    if (c && window && window->handle() && window->isExposed()) {
        g_holder = xcb::idOf(window);
        g_held = grabOnX11(c, g_holder);
    }
    return g_held;
}

void releaseInput()
{
    g_held = {};
    // Both given back whatever the last answers said: a grab taken earlier
    // for another of the program's windows may outlive a later refusal, and
    // giving back what this program does not hold changes nothing.
    if (xcb_connection_t *c = xcb::connection()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

InputHold inputHeld() { return g_held; }

void xcb::holdInputThrough(xcb_connection_t *c, xcb_window_t root, const std::function<void()> &gap)
{
    // An input-only window in the screen's corner: nothing to draw, so no
    // compositing manager shows it, and on the screen while it holds. It
    // takes the focus too: a focus that fell back to the root would be given
    // by the window manager to a window of its choice. Nothing is waited for
    // before the gap: the server takes requests in order.
    const xcb_get_input_focus_cookie_t focusAsked = xcb_get_input_focus(c);
    const xcb_window_t standIn = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, 0, standIn, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(c, standIn);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, standIn, XCB_CURRENT_TIME);
    const InputHold before = g_held;
    if (before.keyboard || before.pointer) {
        const GrabAsked standing = askGrab(c, standIn);
        xcb_discard_reply(c, standing.keyboard.sequence);
        xcb_discard_reply(c, standing.pointer.sequence);
    }
    gap();
    // The windows are back on the screen when the grabs and the focus go
    // back to the ones that had them.
    if (before.keyboard || before.pointer) {
        const InputHold after = grabOnX11(c, g_holder);
        g_held = {before.keyboard && after.keyboard, before.pointer && after.pointer};
    }
    if (const auto focus = xcb::reply(xcb_get_input_focus_reply, c, focusAsked))
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, focus->focus, XCB_CURRENT_TIME);
    xcb_destroy_window(c, standIn);
    xcb_flush(c);
}

} // namespace platform
