// A moment as the C library's formatting functions take it.
#pragma once

#include <QDateTime>

#include <ctime>

namespace platform::regional {

// A moment as the C library's formatting functions take it.
inline std::tm brokenDown(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    std::tm tm{};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_wday = d.dayOfWeek() % 7;
    tm.tm_yday = d.dayOfYear() - 1;
    tm.tm_hour = t.hour();
    tm.tm_min = t.minute();
    tm.tm_sec = t.second();
    tm.tm_isdst = -1;
    return tm;
}

} // namespace platform::regional
