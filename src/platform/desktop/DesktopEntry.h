// The program's desktop entry, for desktops that know programs by it.
#pragma once

// GNOME keeps what the user allowed a program (keeping its shortcuts from
// the lock, for one) under the program's desktop entry, found by the id the
// program's windows give themselves. A program unpacked anywhere has none:
// one is written for it in the user's own applications folder, hidden from
// the menus, pointing at this copy of the program. False when it could not be
// written; what was there before stays whole.
namespace platform {

inline constexpr char kDesktopId[] = "Orvane";

bool keepDesktopEntry();

} // namespace platform
