// On Linux desktops: X11 first, through XWayland under a Wayland session.
#include "platform/desktop/WindowSystem.h"

#include "platform/desktop/Xcb_x11.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace platform {

void chooseWindowSystem()
{
    // The lock keeps itself above every window, covers the whole screen and
    // takes the focus back; a Wayland compositor allows none of that to a
    // client, an X11 window manager does. So under a Wayland session the
    // program runs through XWayland, unless the user has chosen a platform;
    // Wayland itself is only the fallback where there is no X server at all.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    // A GTK platform theme (a GNOME desktop hands it to every Qt program)
    // loads GTK, whose own accessibility bridge would show a screen reader a
    // second, empty "Orvane" beside the program's windows.
    qputenv("NO_AT_BRIDGE", "1");
}

namespace {

using xcb::internAtom;

// A window-valued property of a window, or none.
xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const auto reply =
        xcb::reply(xcb_get_property_reply, c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return xcb_window_t(XCB_WINDOW_NONE);
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

// The name the window manager gives itself on its check window.
QString windowManagerName(xcb_connection_t *c, xcb_window_t root)
{
    const xcb_window_t check = windowProperty(c, root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"));
    if (check == XCB_WINDOW_NONE)
        return {};
    const auto reply =
        xcb::reply(xcb_get_property_reply, c,
                   xcb_get_property(c, 0, check, internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"), 0, 256));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

} // namespace

Desktop native::desktop()
{
    // Chosen by the user, Wayland itself: no X server, and nothing held.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return {true, {}};
    xcb_connection_t *c = xcb::toolkitConnection();
    if (!c)
        return {};
    // XWayland tells itself apart from any other X server by an extension
    // since its 23.1; before that, by the names of its outputs.
    static constexpr char xwayland[] = "XWAYLAND";
    bool wayland = xcb::extensionPresent(c, xwayland);
    for (const QScreen *screen : QGuiApplication::screens())
        wayland = wayland || screen->name().startsWith(QLatin1String(xwayland));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    return {wayland, windowManagerName(c, root)};
}

} // namespace platform
