// Alarm matching, apart from the window so that a test asks it directly.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The time text alarms are matched against: two-digit 24-hour hours, minutes
// and seconds joined by ":", whatever the user's regional format.
QString alarmTimeText(const QDateTime &when);
// Whether any of the alarm entries is due at `when`: equal, character for
// character, to its time text above.
bool alarmDue(const QStringList &entries, const QDateTime &when);
