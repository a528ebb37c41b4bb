// The place above every window, where the lock stands out of other programs' reach.
#pragma once

#include <memory>

class QWindow;

namespace platform {

// The place above every window, where nothing another program does can
// stack a window over the program's: on X11, the Composite extension's
// overlay window, as programs made to lock the screen use it. While it lives,
// the windows put into it stay there; they go back to the normal order when
// it ends. Under a compositing manager, which paints into that overlay
// itself, the windows put there are kept painted above the others however
// the manager orders what it paints. Null where there is no such place (no
// Composite extension, XWayland).
class TopLayer
{
public:
    virtual ~TopLayer() = default;
    // Puts a created window there, before it is first shown.
    virtual void put(QWindow *window) = 0;
};
std::unique_ptr<TopLayer> takeTopLayer(QWindow *window);

} // namespace platform
