// Where there is no place above the window system's own order, there is no top layer.
#include "platform/desktop/TopLayer.h"

namespace platform {

// On Windows, the topmost band is the highest place it gives a program.
std::unique_ptr<TopLayer> takeTopLayer(QWindow *) { return nullptr; }

} // namespace platform
