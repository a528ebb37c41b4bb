// Which keys a screen locker keeps from the desktop while it is up.
#pragma once

#include <bitset>
#include <chrono>
#include <optional>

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

using Clock = std::chrono::steady_clock;

// Whose window is in front.
enum class Front {
    Program, // the program's: the lock, or a box of its own over it
    Nobody,  // no window, or the desktop itself (the desktop being shown)
    Other,   // another program's
};

// What the hook remembers between one key and the next, and what it makes
// of the foreground as it changes.
//
// The Windows keys never reach the system while the hook is in, so whether
// one is held is known only from what the hook saw of it. A release can
// escape it (the window manager holding the keyboard for Win+D under Wine,
// a desktop switch), so the record never outlives the foreground: whenever
// the program's window was not in front, its coming back starts from no
// Windows key held.
//
// Another program that takes the foreground, again and again or once, may
// have it between the moment a key is let through and the moment the key
// is delivered: so after another program was in front, keys reach the lock
// only once the foreground has been the program's again for a short calm,
// and the lock counts the keyboard as its own only then. Nobody in front
// takes nothing: coming back from the desktop, the lock has the keys at
// once.
//
// A key let go follows its press: kept when the press was, let through when
// the press was, so that no window is left with a Shift or an Alt that was
// never let go.
class Watch
{
public:
    static constexpr std::chrono::milliseconds kCalm{500};

    // The foreground as seen at `now`: at a key, or whenever it is looked at.
    void foreground(Front front, Clock::time_point now);
    // Whether the key, pressed (`down`) or let go, stays with the program;
    // `key.windows` is filled in from the record, not taken from the caller.
    bool keep(Key key, bool down, Front front, Clock::time_point now);
    // Whether what is typed now goes to the program's window in front, and
    // only there.
    bool settled(Clock::time_point now) const;
    // Whether another program has the keyboard, or had it less than the calm
    // ago: what the lock tells the user. With nobody in front, the keys go
    // nowhere and the lock takes the foreground at its next tick; it has
    // nothing to say.
    bool anotherHasKeys(Clock::time_point now) const;

private:
    std::bitset<256> m_keptDown; // the keys whose press was kept, until let go
    bool m_left = false;         // the Windows keys, as last seen
    bool m_right = false;
    Front m_front = Front::Program;
    bool m_otherSince = false;               // another program in front since the program last was
    std::optional<Clock::time_point> m_back; // when the program was in front again after another
};

} // namespace platform::lockkeys
