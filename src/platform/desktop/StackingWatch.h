// Word from the window system whenever a window may have come over another.
#pragma once

#include <functional>
#include <memory>

class QWindow;

namespace platform {

// While it lives, calls `changed` soon after the window system reports that
// something may have come over the watched window or moved it: any window on
// its screen mapped, unmapped, moved or restacked, the window itself included.
// Several reports in one pass of the event loop make one call.
class StackingWatch
{
public:
    virtual ~StackingWatch() = default;
};

// Null where the window system reports nothing of the kind: there the
// caller's own timer is all there is.
std::unique_ptr<StackingWatch> watchStacking(QWindow *window, std::function<void()> changed);

} // namespace platform
