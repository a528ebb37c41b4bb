/*
 * Hands out the current time from one static replaceable function, falling back to the system
 * clock while it is empty.
 */
#include "Clock.h"

namespace platform::clock {

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> s;
    return s;
}
} // namespace

QDateTime now() { return source() ? source()() : QDateTime::currentDateTime(); }

void setSource(std::function<QDateTime()> s) { source() = std::move(s); }

} // namespace platform::clock
