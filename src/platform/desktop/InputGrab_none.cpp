// Where the window system offers no grab, nothing is ever taken.
#include "platform/desktop/InputGrab.h"

namespace platform {

bool grabsInput() { return false; }

InputHold grabInput(QWindow *) { return {}; }

void releaseInput() {}

InputHold inputHeld() { return {}; }

} // namespace platform
