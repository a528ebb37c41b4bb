#pragma once

#include <QDateTime>
#include <functional>

namespace platform::clock {

// The current local date and time. Tests may replace the source.
QDateTime now();
void setSource(std::function<QDateTime()> source); // empty function restores the real clock

} // namespace platform::clock
