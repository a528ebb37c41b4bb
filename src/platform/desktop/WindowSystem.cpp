// The desktop as the program finds it, or as a test has it.
#include "platform/desktop/WindowSystem.h"

#include <utility>

namespace platform {

namespace {
Desktop::Hook &overridden()
{
    static Desktop::Hook hook;
    return hook;
}
} // namespace

Desktop::Hook Desktop::exchange(Hook hook) { return std::exchange(overridden(), std::move(hook)); }

Desktop desktop() { return overridden() ? overridden()() : native::desktop(); }

} // namespace platform
