// The keys a screen locker keeps: the rule, apart from any hook.
#include "platform/desktop/LockKeys.h"

#include <utility>

namespace platform::lockkeys {

bool keptFromDesktop(const Key &key, bool programInFront)
{
    // With another program (or nobody) in front every key is kept. With the program in front, any
    // key while a Windows key is held is kept, and so is each Windows key itself, so Win+L is kept
    // like the rest.
    if (!programInFront || key.windows || key.code == kLeftWindows || key.code == kRightWindows)
        return true;
    switch (key.code) {
    case kTab: return key.alt;
    // Ctrl+Shift+Esc also lands here: ctrl is set, so shift need not be looked at.
    case kEscape: return key.alt || key.ctrl;
    default: return false;
    }
}

void Watch::foreground(Front front, Clock::time_point now)
{
    // The record of the Windows keys starts over whenever the program comes back. The calm starts
    // only when another program was in front since the program last was; coming back from Nobody
    // leaves m_back as it was.
    if (front == Front::Program && m_front != Front::Program) {
        m_left = m_right = false;
        if (std::exchange(m_otherSince, false))
            m_back = now;
    }
    if (front == Front::Other)
        m_otherSince = true;
    m_front = front;
}

bool Watch::keep(Key key, bool down, Front front, Clock::time_point now)
{
    foreground(front, now);
    key.windows = m_left || m_right;
    if (key.code == kLeftWindows)
        m_left = down;
    else if (key.code == kRightWindows)
        m_right = down;
    const bool kept = keptFromDesktop(key, settled(now));
    // Codes beyond the bitset's 256 slots have no record: the press and the release are each
    // judged alone.
    if (key.code >= m_keptDown.size())
        return kept;
    if (down) {
        m_keptDown[key.code] = kept;
        return kept;
    }
    const bool pressKept = m_keptDown[key.code];
    m_keptDown[key.code] = false;
    // A Windows key's release is kept even when no press of it was recorded.
    return pressKept || key.code == kLeftWindows || key.code == kRightWindows;
}

bool Watch::settled(Clock::time_point now) const
{
    // Example: back at t after another program; a key at t+300 ms finds it unsettled and is kept,
    // and one at t+500 ms reaches the lock.
    return m_front == Front::Program && (!m_back || now - *m_back >= kCalm);
}

bool Watch::anotherHasKeys(Clock::time_point now) const
{
    return m_front == Front::Other || (m_front == Front::Program && m_back && now - *m_back < kCalm);
}

} // namespace platform::lockkeys
