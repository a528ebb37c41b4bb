// Regional texts, what every system shares: the tests' formats come first.
#include "platform/time/Regional.h"

#include <utility>

namespace platform::regional {

namespace {

// Held once per process; until exchange replaces them, its empty patterns and null separator leave
// every text to the user's settings.
Formats &overridden()
{
    static Formats formats;
    return formats;
}

} // namespace

QString dateText(const QDateTime &when)
{
    const QString &pattern = overridden().date;
    return pattern.isEmpty() ? native::dateText(when) : native::patternText(when, pattern);
}

QString timeText(const QDateTime &when)
{
    const QString &pattern = overridden().time;
    return pattern.isEmpty() ? native::timeText(when) : native::patternText(when, pattern);
}

QChar decimalSeparator()
{
    if (!overridden().decimalSeparator.isNull())
        return overridden().decimalSeparator;
    const QChar separator = native::decimalSeparator();
    // A null separator from the settings falls back to '.'.
    return separator.isNull() ? QLatin1Char('.') : separator;
}

// Swaps in the new formats and returns the old ones, so that a later exchange can put them back.
Formats::Hook Formats::exchange(Hook formats) { return std::exchange(overridden(), std::move(formats)); }

} // namespace platform::regional
