// The wall clock, or a test's stand-in for it.
#include "platform/time/Clock.h"

namespace platform::clock {

namespace {
Source::Hook &source()
{
    static Source::Hook s;
    return s;
}
} // namespace

QDateTime now() { return source() ? source()() : QDateTime::currentDateTime(); }

Source::Hook Source::exchange(Hook hook) { return std::exchange(source(), std::move(hook)); }

} // namespace platform::clock
