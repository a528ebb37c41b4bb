// Which keys a screen locker keeps from the desktop while it is up.
#pragma once

namespace platform::lockkeys {

// A key as a low-level keyboard hook sees it: its virtual-key code, and
// which modifiers were held at that moment (the Windows keys as the hook
// itself has seen them, since it keeps them from the system).
struct Key
{
    unsigned code = 0;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool windows = false;
};

// Virtual-key codes, as Windows numbers them.
inline constexpr unsigned kTab = 0x09;
inline constexpr unsigned kEscape = 0x1B;
inline constexpr unsigned kLeftWindows = 0x5B;
inline constexpr unsigned kRightWindows = 0x5C;

// Whether the key stays with the program while the lock is up, pressed or
// let go. When `programInFront` is false another program's window is in
// front: every key is kept from it, so nothing typed meanwhile reaches it.
// With the lock (or a box of ours over it) in front, only what would switch
// away from it is kept: the Windows keys alone and with any other key,
// Alt+Tab, Alt+Esc, Ctrl+Esc and Ctrl+Shift+Esc. Everything else reaches
// the lock, Alt+F4 included: the lock refuses to close. Win+L is kept too:
// the system would only see it with the Windows key let through, which then
// opens the Start menu.
bool keptFromDesktop(const Key &key, bool programInFront);

} // namespace platform::lockkeys
