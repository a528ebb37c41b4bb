// The keys a screen locker keeps: the rule, apart from any hook.
#include "platform/desktop/LockKeys.h"

namespace platform::lockkeys {

bool keptFromDesktop(const Key &key, bool programInFront)
{
    if (!programInFront || key.windows || key.code == kLeftWindows || key.code == kRightWindows)
        return true;
    switch (key.code) {
    case kTab: return key.alt;
    case kEscape: return key.alt || key.ctrl;
    default: return false;
    }
}

} // namespace platform::lockkeys
