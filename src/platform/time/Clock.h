// The clock: the current local date and time.
#pragma once

#include <QDateTime>
#include <functional>

namespace platform::clock {

// The current local date and time.
QDateTime now();

// What tests put in place of the real clock (see Override.h).
struct Source
{
    using Hook = std::function<QDateTime()>;
    static Hook exchange(Hook hook);
};

} // namespace platform::clock
