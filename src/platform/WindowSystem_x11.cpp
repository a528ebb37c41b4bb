// On Linux desktops: X11 first, through XWayland under a Wayland session.
#include "platform/WindowSystem.h"

#include <QByteArray>
#include <QtGlobal>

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

} // namespace platform
