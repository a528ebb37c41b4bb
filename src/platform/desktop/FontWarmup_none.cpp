// Where the toolkit asks the operating system for fonts directly, there is no
// configuration to read ahead.
#include "platform/desktop/FontWarmup.h"

namespace platform {

FontWarmup::FontWarmup() = default;

FontWarmup::~FontWarmup() = default;

void FontWarmup::wait() {}

} // namespace platform
