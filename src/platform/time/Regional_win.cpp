// Regional texts on Windows: the short date, the time format and the decimal
// separator from the user's own settings, with the names (months, AM/PM) in
// the user's language, as Windows programs render them.
#include "platform/time/Regional.h"

#include "platform/time/BrokenDownTime.h"

#include <QtGlobal>

#include <ctime>

#include <windows.h>

namespace platform::regional::native {

namespace {

// GetLocaleInfoEx counts the terminating null in n, hence n - 1; a result of 0 (failure) or 1 (an
// empty value) gives an empty string.
QString setting(LCTYPE what)
{
    wchar_t buffer[128] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buffer, int(std::size(buffer)));
    return n > 1 ? QString::fromWCharArray(buffer, n - 1) : QString();
}

SYSTEMTIME systemTime(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    SYSTEMTIME st{};
    st.wYear = WORD(d.year());
    st.wMonth = WORD(d.month());
    // Qt numbers Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6: 7 % 7 gives 0 for
    // Sunday, and Monday stays 1.
    st.wDayOfWeek = WORD(d.dayOfWeek() % 7);
    st.wDay = WORD(d.day());
    st.wHour = WORD(t.hour());
    st.wMinute = WORD(t.minute());
    st.wSecond = WORD(t.second());
    return st;
}

} // namespace

QString dateText(const QDateTime &when)
{
    const SYSTEMTIME st = systemTime(when);
    const std::wstring picture = setting(LOCALE_SSHORTDATE).toStdWString();
    wchar_t buffer[128] = {};
    // An empty picture is passed as null, so Windows formats with the locale's own default.
    const int n = ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, picture.empty() ? nullptr : picture.c_str(),
                                    buffer, int(std::size(buffer)), nullptr);
    // On failure or an empty result the date falls back to a fixed day/month/year form, e.g.
    // 21/10/2013.
    return n > 1 ? QString::fromWCharArray(buffer, n - 1) : when.date().toString(QStringLiteral("dd/MM/yyyy"));
}

QString timeText(const QDateTime &when)
{
    const SYSTEMTIME st = systemTime(when);
    const std::wstring picture = setting(LOCALE_STIMEFORMAT).toStdWString();
    wchar_t buffer[128] = {};
    const int n = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, picture.empty() ? nullptr : picture.c_str(),
                                    buffer, int(std::size(buffer)));
    return n > 1 ? QString::fromWCharArray(buffer, n - 1) : when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString patternText(const QDateTime &when, const QString &pattern)
{
    const std::tm tm = brokenDown(when);
    char buffer[128];
    // The pattern is narrowed to Latin-1 and the output read back as Latin-1; strftime returns 0
    // when the text does not fit in 128 bytes, which gives an empty string.
    const std::size_t n = std::strftime(buffer, sizeof buffer, pattern.toLatin1().constData(), &tm);
    return QString::fromLatin1(buffer, qsizetype(n));
}

QChar decimalSeparator()
{
    const QString sep = setting(LOCALE_SDECIMAL);
    return sep.isEmpty() ? QChar() : sep.front();
}

} // namespace platform::regional::native
