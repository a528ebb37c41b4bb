// Alarm matching: which alarms of the list the clock reached since its last reading.
#include "app/main/Alarms.h"

#include <utility>

namespace {

// The wall clock as shown, on a line without gaps or repeats: local date and
// time taken as if they were UTC.
QDateTime asShown(const QDateTime &when) { return QDateTime(when.date(), when.time(), Qt::UTC); }

int twoDigits(const QString &text, qsizetype at)
{
    const QChar tens = text[at];
    const QChar ones = text[at + 1];
    if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9')
        return -1;
    return (tens.unicode() - u'0') * 10 + (ones.unicode() - u'0');
}

} // namespace

std::optional<QTime> alarmTime(const QString &entry)
{
    if (entry.size() != 8 || entry[2] != u':' || entry[5] != u':')
        return std::nullopt;
    const int h = twoDigits(entry, 0);
    const int m = twoDigits(entry, 3);
    const int s = twoDigits(entry, 6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return QTime(h, m, s);
}

AlarmWatch::AlarmWatch(const QDateTime &start) : m_last(asShown(start)) {}

QList<DueAlarm> AlarmWatch::due(const QStringList &entries, const QDateTime &now)
{
    const QDateTime reading = asShown(now);
    const QDateTime last = std::exchange(m_last, reading);
    QList<DueAlarm> due;
    for (const QString &entry : entries) {
        const std::optional<QTime> time = alarmTime(entry);
        if (!time)
            continue;
        // No alarm is more than an hour late, so only today's occurrence or,
        // just after midnight, yesterday's can be due.
        for (const QDate day : {reading.date().addDays(-1), reading.date()}) {
            const QDateTime occurrence(day, *time, Qt::UTC);
            const qint64 late = occurrence.msecsTo(reading);
            // Due in its own second, as any tick there finds it, or once the
            // clock has passed over it since the last reading.
            const bool reached = late >= 0 && (late < 1000 || occurrence > last);
            if (reached && late <= kAlarmLatenessMs && !m_rung.contains(occurrence)) {
                m_rung.insert(occurrence);
                due.append({entry, late});
            }
        }
    }
    // Only the last two days can be passed over again by a clock set back.
    const QDateTime forgotten = reading.addDays(-2);
    m_rung.removeIf([&](const QDateTime &occurrence) { return occurrence < forgotten; });
    return due;
}
