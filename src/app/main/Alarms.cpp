// Alarm matching: which entries of the alarm list are due at a clock reading.
#include "app/main/Alarms.h"

#include <QTime>

QString alarmTimeText(const QDateTime &when)
{
    const QTime t = when.time();
    return QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

bool alarmDue(const QStringList &entries, const QDateTime &when) { return entries.contains(alarmTimeText(when)); }
