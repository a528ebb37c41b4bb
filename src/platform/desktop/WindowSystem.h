// The window system the program asks Qt for, and the desktop it finds.
#pragma once

#include <QString>

#include <functional>

// What the program asks of the window system before Qt connects to it, and
// what it learns of the desktop after. One implementation per system,
// chosen in CMake.
namespace platform {

// Called first thing in main(), before the application object exists.
void chooseWindowSystem();

// The desktop the windows are shown on, as the lock must know it: whether
// the X server is XWayland, under a Wayland compositor whose own shortcuts
// no X grab stops, and the name the window manager gives itself ("KWin",
// "Weston WM", "GNOME Shell", "wlroots wm"...; empty when none says).
struct Desktop
{
    bool wayland = false;
    QString windowManager;

    // Tests stand in a desktop of their choosing; empty is the real one.
    using Hook = std::function<Desktop()>;
    static Hook exchange(Hook hook);
};
Desktop desktop();

namespace native {
Desktop desktop();
} // namespace native

} // namespace platform
