// Systems with one window system, which Qt finds by itself.
#include "platform/WindowSystem.h"

namespace platform {

void chooseWindowSystem() {}

} // namespace platform
