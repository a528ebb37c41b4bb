// Dates, times and numbers as the user's own regional settings on Windows
// render them: each row changes the user's short date, time format, AM/PM
// designators and decimal separator, as the Regional Settings panel does, and
// puts them back afterwards.
#include "platform/time/Regional.h"

#include <QtTest>

#include <utility>
#include <vector>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// Reads one setting of the current user. GetLocaleInfoEx counts the terminating null in its
// result, so n - 1 drops it. A result of 0 (failure, which includes a value longer than the 127
// characters the buffer can hold) or 1 (an empty value) both give a null QString.
QString userSetting(LCTYPE what)
{
    wchar_t buffer[128] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buffer, int(std::size(buffer)));
    return n > 1 ? QString::fromWCharArray(buffer, n - 1) : QString();
}

bool setUserSetting(LCTYPE what, const QString &value)
{
    // SetLocaleInfoW changes the setting for the user and not only for this process, which is why
    // each row puts back what it changed. A nonzero result means the value was stored.
    return ::SetLocaleInfoW(LOCALE_USER_DEFAULT, what, value.toStdWString().c_str()) != FALSE;
}

// The user's settings as they were, put back when the row ends.
class SettingsKept
{
public:
    // Snapshots every listed kind when the object is built, which must happen before the row
    // changes anything.
    explicit SettingsKept(std::initializer_list<LCTYPE> kinds)
    {
        for (const LCTYPE kind : kinds)
            m_before.emplace_back(kind, userSetting(kind));
    }
    // Writes the snapshots back in the order they were taken. Because this is a destructor, it
    // also runs when a QVERIFY or QCOMPARE returns early from the row.
    ~SettingsKept()
    {
        for (const auto &[kind, value] : m_before)
            setUserSetting(kind, value);
    }
    // Copying is disabled so the settings are written back once and only once.
    SettingsKept(const SettingsKept &) = delete;
    SettingsKept &operator=(const SettingsKept &) = delete;

private:
    std::vector<std::pair<LCTYPE, QString>> m_before;
};

} // namespace

class TestRegional : public QObject
{
    Q_OBJECT

private slots:
    void userSettings_data();
    void userSettings();
};

void TestRegional::userSettings_data()
{
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("designators");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // An empty cell keeps what the pt_BR user has.
    QTest::newRow("pt_BR as it comes") << QString() << QString() << QString() << QString() << u"21/10/2013"_s
                                       << u"14:05:09"_s;
    // The designators cell holds the morning and afternoon strings separated by one space. The
    // time 14:05 is after noon, so "tt" renders the second one, PM.
    QTest::newRow("12-hour clock") << u"M/d/yy"_s << u"h:mm:ss tt"_s << u"AM PM"_s << u"."_s << u"10/21/13"_s
                                   << u"2:05:09 PM"_s;
    QTest::newRow("own designators") << u"yyyy-MM-dd"_s << u"hh:mm tt"_s << u"manhã tarde"_s << u","_s
                                     << u"2013-10-21"_s << u"02:05 tarde"_s;
    QTest::newRow("dots, no seconds") << u"dd.MM.yyyy"_s << u"HH'h'mm"_s << QString() << u"·"_s << u"21.10.2013"_s
                                      << u"14h05"_s;
    QTest::newRow("month by name") << u"d 'de' MMMM 'de' yyyy"_s << u"H:mm:ss"_s << QString() << QString()
                                   << u"21 de outubro de 2013"_s << u"14:05:09"_s;
}

void TestRegional::userSettings()
{
    QFETCH(QString, shortDate);
    QFETCH(QString, timeFormat);
    QFETCH(QString, designators);
    QFETCH(QString, decimal);
    QFETCH(QString, date);
    QFETCH(QString, time);

    // Built before any set, so a row that stops on a failing QVERIFY still leaves the user's five
    // settings as they were.
    const SettingsKept kept{LOCALE_SSHORTDATE, LOCALE_STIMEFORMAT, LOCALE_S1159, LOCALE_S2359, LOCALE_SDECIMAL};
    if (!shortDate.isEmpty())
        QVERIFY(setUserSetting(LOCALE_SSHORTDATE, shortDate));
    if (!timeFormat.isEmpty())
        QVERIFY(setUserSetting(LOCALE_STIMEFORMAT, timeFormat));
    if (!designators.isEmpty()) {
        // section(u' ', 0, 0) is the text before the first space and section(u' ', 1, 1) the text
        // after it. For example, "manhã tarde" gives "manhã" for the morning designator and
        // "tarde" for the afternoon one.
        QVERIFY(setUserSetting(LOCALE_S1159, designators.section(u' ', 0, 0)));
        QVERIFY(setUserSetting(LOCALE_S2359, designators.section(u' ', 1, 1)));
    }
    if (!decimal.isEmpty())
        QVERIFY(setUserSetting(LOCALE_SDECIMAL, decimal));

    // A fixed moment after noon, so a 12-hour format picks the afternoon designator: "hh:mm tt"
    // gives "02:05 tarde".
    const QDateTime when(QDate(2013, 10, 21), QTime(14, 5, 9));
    QCOMPARE(platform::regional::dateText(when), date);
    QCOMPARE(platform::regional::timeText(when), time);
    // When no decimal separator is set, the pt_BR user's comma is expected. Otherwise the expected
    // value is the cell's first character, "·" in the dots row.
    QCOMPARE(platform::regional::decimalSeparator(), decimal.isEmpty() ? u',' : decimal.front());
}

QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional_win.moc"
