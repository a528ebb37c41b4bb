// Where the window system offers no grab, nothing is ever taken.
#include "platform/InputGrab.h"

namespace platform {

bool grabInput(QWindow *) { return false; }

void releaseInput() {}

bool inputGrabbed() { return false; }

} // namespace platform
