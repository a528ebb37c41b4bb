// Alarm matching: which alarms of the list the clock reached since its last reading.
#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

// How late an alarm still rings when no tick saw its time come (a suspended
// machine, a clock set forward, a program held up): within an hour the
// reminder is still of use; beyond it, after a night suspended or days off,
// it is stale, and a burst of old alerts would only hide the current ones.
inline constexpr qint64 kAlarmLatenessMs = 60 * 60 * 1000;

// The time of day an entry stands for: two-digit 24-hour hours, minutes and
// seconds joined by ":" (07:30:00), whatever the user's regional format.
// Anything else (7:30:00, 24:00:00, a 12-hour text) stands for none.
std::optional<QTime> alarmTime(const QString &entry);

// An alarm the clock reached, and how long after its time.
struct DueAlarm
{
    QString entry;
    qint64 lateMs;
};

// Follows the clock from tick to tick. An alarm is due when a reading falls
// in its second, or when the clock has passed over its time since the
// previous reading, however far it moved in between, as long as the alarm is
// at most kAlarmLatenessMs late; and each day's occurrence is due once,
// whatever the clock does afterwards (a clock set back, the autumn's repeated
// hour). Readings are the wall clock's local date
// and time as shown, so a change of daylight saving time moves the clock like
// any other step.
class AlarmWatch
{
public:
    explicit AlarmWatch(const QDateTime &start);

    // The entries due at this reading, first to last; equal entries once.
    QList<DueAlarm> due(const QStringList &entries, const QDateTime &now);

private:
    QDateTime m_last;       // the previous reading, local time as shown
    QSet<QDateTime> m_rung; // the occurrences already due, in the same terms
};
