#include "Regional.h"

#include "BrokenDownTime.h"

#include <QtGlobal>
#include <utility>

#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

// The user's settings as the C library has them from the locale environment.
namespace platform::regional {

namespace {

// The user's own locale, taken once from the environment the program was
// started in (LC_ALL, LC_TIME, LANG...), independent of whatever the process
// locale happens to be set to. Only the two categories the texts come from
// are taken, each on its own: asking for every category at once fails as a
// whole when any one of them (say LC_PAPER) names a locale that is not
// installed, and would drop the user's dates for the C locale's.
locale_t userLocale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // On failure newlocale leaves its base as it was.
        if (const locale_t withTime = newlocale(LC_TIME_MASK, "", l))
            l = withTime;
        if (const locale_t withNumbers = newlocale(LC_NUMERIC_MASK, "", l))
            l = withNumbers;
        return l;
    }();
    return loc;
}

Formats &overridden()
{
    static Formats formats;
    return formats;
}

locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

QString render(const QDateTime &when, nl_item format)
{
    const QString &pattern = format == D_FMT ? overridden().date : overridden().time;
    const QByteArray patternBytes = pattern.toLocal8Bit();
    const char *fmt = pattern.isEmpty() ? nl_langinfo_l(format, userLocale()) : patternBytes.constData();
    const locale_t names = pattern.isEmpty() ? userLocale() : cLocale();
    const std::tm tm = brokenDown(when);
    char buffer[128];
    const std::size_t n = strftime_l(buffer, sizeof buffer, fmt, &tm, names);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

} // namespace

QString dateText(const QDateTime &when) { return render(when, D_FMT); }
QString timeText(const QDateTime &when) { return render(when, T_FMT); }

QChar decimalSeparator()
{
    if (!overridden().decimalSeparator.isNull())
        return overridden().decimalSeparator;
    const QString sep = QString::fromLocal8Bit(nl_langinfo_l(RADIXCHAR, userLocale()));
    return sep.isEmpty() ? QLatin1Char('.') : sep.front();
}
Formats::Hook Formats::exchange(Hook formats) { return std::exchange(overridden(), std::move(formats)); }

} // namespace platform::regional
