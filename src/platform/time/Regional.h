// Regional texts: dates, times and the decimal separator as the user's settings have them.
#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

// Dates, times and numbers as the user's regional settings render them.
namespace platform::regional {

QString dateText(const QDateTime &when); // short date format, e.g. 21/10/2013
QString timeText(const QDateTime &when); // long time format, e.g. 14:05:09
QChar decimalSeparator();

// What tests put in place of the user's settings (see Override.h): strftime
// patterns for the date and the time, rendered with the C locale's names
// (so "%p" gives AM or PM on every machine), and a decimal separator. An
// empty pattern or a null separator keeps the user's own.
struct Formats
{
    QString date;
    QString time;
    QChar decimalSeparator;

    using Hook = Formats;
    static Hook exchange(Hook formats);
};

// Each system's own half (Regional_<system>.cpp); the tests' formats above
// are served before these are asked.
namespace native {
QString dateText(const QDateTime &when);
QString timeText(const QDateTime &when);
QChar decimalSeparator(); // null when the settings give none
// A strftime pattern rendered with the C locale's names.
QString patternText(const QDateTime &when, const QString &pattern);
} // namespace native

} // namespace platform::regional
