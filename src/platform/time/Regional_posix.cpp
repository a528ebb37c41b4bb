// Regional texts on POSIX systems: the C library's formats and names under
// the locale the user started the program in.
#include "platform/time/Regional.h"

#include "platform/time/BrokenDownTime.h"

#include <QtGlobal>

#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace platform::regional::native {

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

locale_t cLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

QString render(const QDateTime &when, const char *format, locale_t names)
{
    const std::tm tm = brokenDown(when);
    char buffer[128];
    const std::size_t n = strftime_l(buffer, sizeof buffer, format, &tm, names);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

} // namespace

QString dateText(const QDateTime &when) { return render(when, nl_langinfo_l(D_FMT, userLocale()), userLocale()); }
QString timeText(const QDateTime &when) { return render(when, nl_langinfo_l(T_FMT, userLocale()), userLocale()); }

QString patternText(const QDateTime &when, const QString &pattern)
{
    return render(when, pattern.toLocal8Bit().constData(), cLocale());
}

QChar decimalSeparator()
{
    const QString sep = QString::fromLocal8Bit(nl_langinfo_l(RADIXCHAR, userLocale()));
    return sep.isEmpty() ? QChar() : sep.front();
}

} // namespace platform::regional::native
