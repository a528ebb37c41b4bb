// Systems with one window system, which Qt finds by itself and whose
// program grabs are the last word.
#include "platform/desktop/WindowSystem.h"

namespace platform {

void chooseWindowSystem() {}

Desktop native::desktop() { return {}; }

} // namespace platform
