// No desktop here keeps what the user allowed under a desktop entry.
#include "platform/desktop/DesktopEntry.h"

namespace platform {

bool keepDesktopEntry() { return false; }

} // namespace platform
