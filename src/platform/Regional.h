#pragma once

#include <QDateTime>
#include <QString>

// Dates, times and numbers as the user's regional settings render them.
namespace platform::regional {

QString dateText(const QDateTime &when); // short date format, e.g. 21/10/2013
QString timeText(const QDateTime &when); // long time format, e.g. 14:05:09
QChar decimalSeparator();

} // namespace platform::regional
