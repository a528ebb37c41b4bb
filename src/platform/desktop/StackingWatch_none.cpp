// Where the window system reports no stacking, there is nothing to watch.
#include "platform/desktop/StackingWatch.h"

namespace platform {

std::unique_ptr<StackingWatch> watchStacking(QWindow *, std::function<void()>) { return nullptr; }

} // namespace platform
