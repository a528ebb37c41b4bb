// The status-bar clock, the alarm list with its two panels, and the alert.
#include "app/events/Unit1.h"
#include "app/main/Alarms.h"
#include "app/main/Unit2.h"
#include "platform/sound/Tone.h"
#include "platform/time/Regional.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>

namespace {

// Every at() reading falls on this one day, the fixture's starting day.
const QDate day(2013, 10, 21);

// ms defaults to 0, so most readings sit exactly on a second boundary.
QDateTime at(int h, int m, int s, int ms = 0) { return QDateTime(day, QTime(h, m, s, ms)); }

// Adds an alarm as a user would: texts typed into the two boxes, then the add button; this helper
// checks nothing, so invalid texts reach the list too.
void addAlarm(const QString &hour, const QString &minute)
{
    control<QComboBox>(Form2, "ComboBox1")->setEditText(hour);
    control<QComboBox>(Form2, "ComboBox2")->setEditText(minute);
    QTest::mouseClick(control<QPushButton>(Form2, "Button2"), Qt::LeftButton);
}

// The list's texts in their shown order.
QStringList alarms()
{
    QStringList out;
    for (int i = 0; i < control<QListWidget>(Form2, "ListBox2")->count(); ++i)
        out << control<QListWidget>(Form2, "ListBox2")->item(i)->text();
    return out;
}

// The local time zone for one test, the previous one back after it.
class TimeZone
{
public:
    // Both the old value and whether TZ was set at all are kept, so an unset TZ is unset again
    // rather than left empty.
    explicit TimeZone(const char *name) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", name);
        // tzset makes the C library read TZ again; without it, local-time conversions keep the
        // previous zone.
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // The previous zone has to be read again here as well, or later tests would still run in
        // this one.
        tzset();
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

using Tones = QList<QPair<int, int>>;
// The alert's three tones before its box opens, as (hz, ms) pairs; whole adds the closing tone
// that plays after the box.
const Tones before = {{1000, 200}, {600, 200}, {300, 200}};
const Tones whole = before + Tones{{2000, 300}};

} // namespace

class AlarmsTest : public QObject
{
    Q_OBJECT

private slots:
    void clockShowsDateAndTime()
    {
        AppFixture app;
        app.start();
        app.setNow(at(9, 8, 7));
        // QTRY because the panel changes only on the program's own clock tick after setNow; it
        // shows the day, month and year with a 24-hour time here.
        QTRY_COMPARE(Form2->dwPanel(3)->text(), QStringLiteral("21/10/2013 | 09:08:07"));
        // The program's global ::data holds the reading that tick took.
        QCOMPARE(::data, at(9, 8, 7));
    }

    void matchesDuringItsSecondAndSoundsOneSecondLater()
    {
        AppFixture app;
        app.start();
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        QCOMPARE(alarms(), QStringList({QStringLiteral("07:30:00")}));

        // 250 ms before the alarm's second, the entry does not match yet.
        app.setNow(at(7, 29, 59, 750));
        Form2->tickTimer();
        QVERIFY(!Form2->alert->isActive());

        QElapsedTimer armed;
        int firstToneAfter = -1;
        Tones tonesAtBox;
        // For its scope this override replaces the fixture's player, timing the first tone from
        // armed while still recording into app.tones.
        const platform::Override<platform::tone::Player> timing([&](int hz, int ms) { // notes when the first tone came
            if (app.tones.isEmpty())
                firstToneAfter = int(armed.elapsed());
            app.tones.append({hz, ms});
        });
        // The tones as they stand when the box opens, to show the closing tone waits until after
        // it.
        app.boxes.onMessage = [&](const QString &) { tonesAtBox = app.tones; };

        // Timed from before the tick that arms the alert: a timer of a
        // second may fire up to 5 % early, and no earlier, less the part of
        // a millisecond Qt drops from its deadline (949.x ms, read as 949).
        app.setNow(at(7, 30, 0, 0));
        armed.start();
        // The tick at 07:30:00.000 arms the alert; the two ticks that follow, late in the same
        // second and one second on, must not arm it a second time.
        Form2->tickTimer();
        QVERIFY(Form2->alert->isActive());
        app.setNow(at(7, 30, 0, 999));
        Form2->tickTimer();
        app.setNow(at(7, 30, 1));
        Form2->tickTimer(); // one second on, the entry no longer matches

        QTRY_COMPARE_WITH_TIMEOUT(app.tones, whole, 3000);
        // firstToneAfter stays -1 if no tone came through this player, which also fails here and
        // prints the value.
        QVERIFY2(firstToneAfter >= 949, qPrintable(QString::number(firstToneAfter)));
        QCOMPARE(tonesAtBox, before);
        QCOMPARE(app.boxes.messages(), QStringList({QStringLiteral("ALERTA!")}));
        QVERIFY(!Form2->alert->isActive());
        QCOMPARE(alarms(), QStringList({QStringLiteral("07:30:00")})); // it sounds again tomorrow
    }

    void equalEntriesSoundOnce()
    {
        AppFixture app;
        app.start();
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        app.setNow(at(7, 30, 0));
        Form2->tickTimer();
        // Two equal entries and two ticks within the same second still give a single alert.
        Form2->tickTimer();
        app.setNow(at(7, 30, 1));
        QTRY_COMPARE_WITH_TIMEOUT(app.tones, whole, 3000);
        // A further 1.2 s, longer than the second before the tones start, gives a second alert
        // time to begin if one had been armed.
        QTest::qWait(1200);
        QCOMPARE(app.tones, whole);
    }

    void entriesThatNeverMatch_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QDateTime>("clock");
        // Each text is kept in the list as typed but is never a time; each reading is where a
        // loose reading of it would land, e.g. minute 60 as 08:00.
        QTest::newRow("one-digit hour") << "7"
                                        << "30" << at(7, 30, 0);
        QTest::newRow("hour 24") << "24"
                                 << "00" << QDateTime(day.addDays(1), QTime(0, 0));
        QTest::newRow("minute 60") << "07"
                                   << "60" << at(8, 0, 0);
        QTest::newRow("letters") << "ab"
                                 << "cd" << at(0, 0, 0);
        QTest::newRow("empty") << ""
                               << "" << at(0, 0, 0);
    }

    void entriesThatNeverMatch()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QDateTime, clock);
        AppFixture app;
        app.start();
        addAlarm(hour, minute);
        // The entry is hour, a colon, minute and ":00", e.g. "7" and "30" give "7:30:00".
        QCOMPARE(alarms(), QStringList({hour + u':' + minute + QStringLiteral(":00")}));
        app.setNow(clock);
        Form2->tickTimer();
        QVERIFY(!Form2->alert->isActive());
    }

    // The entries are two-digit 24-hour texts, whatever the user's regional
    // time format; anything else stands for no time at all.
    void alarmTime_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QTime>("time");
        QTest::newRow("morning") << QStringLiteral("07:30:00") << QTime(7, 30);
        QTest::newRow("afternoon") << QStringLiteral("19:05:00") << QTime(19, 5);
        QTest::newRow("midnight") << QStringLiteral("00:00:00") << QTime(0, 0);
        QTest::newRow("last second") << QStringLiteral("23:59:59") << QTime(23, 59, 59);
        QTest::newRow("one-digit hour") << QStringLiteral("7:30:00") << QTime();
        QTest::newRow("12-hour text") << QStringLiteral("07:30:00 PM") << QTime();
        QTest::newRow("hour 24") << QStringLiteral("24:00:00") << QTime();
        QTest::newRow("minute 60") << QStringLiteral("07:60:00") << QTime();
        QTest::newRow("letters") << QStringLiteral("ab:cd:00") << QTime();
        QTest::newRow("other separator") << QStringLiteral("07.30.00") << QTime();
        QTest::newRow("empty") << QString() << QTime();
    }

    void alarmTime()
    {
        QFETCH(QString, entry);
        QFETCH(QTime, time);
        // alarmTime returns an optional; an empty one compares as an invalid QTime, which is how
        // the data writes "no time".
        QCOMPARE(::alarmTime(entry).value_or(QTime()), time);
    }

    // The clock as users' machines move it, through the program's own tick:
    // readings in local time, or in UTC where Lisbon's changes of daylight
    // saving time are crossed.
    void clockSteps_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<int>("lateLines");
        const QStringList one = {QStringLiteral("07:30:00")};
        // jan() builds a local reading on a January day, outside Lisbon's daylight saving time.
        const auto jan = [](const char *time) { return QStringLiteral("2026-01-05T%1").arg(QLatin1String(time)); };
        QTest::newRow("its second, a control")
            << one << QStringList{jan("07:29:59.750"), jan("07:30:00.000"), jan("07:30:00.250"), jan("07:30:01.000")}
            << 1 << 0;
        // The tick jumps from 07:29:59.750 to 07:30:01.750, missing the alarm's second: it still
        // arms once, logged as late.
        QTest::newRow("a busy second") << one
                                       << QStringList{jan("07:29:59.750"), jan("07:30:01.750"), jan("07:30:02.000")}
                                       << 1 << 1;
        // Clock stepped five minutes forward across the alarm: one late alert.
        QTest::newRow("stepped 5 min over it") << one << QStringList{jan("07:28:00"), jan("07:33:00")} << 1 << 1;
        QTest::newRow("suspended, 40 min late") << one << QStringList{jan("07:00:00"), jan("08:10:00")} << 1 << 1;
        // Exactly one hour late still sounds and is logged; the next row, two and a half hours
        // late, does neither, so the cut-off lies between.
        QTest::newRow("suspended, an hour late") << one << QStringList{jan("07:00:00"), jan("08:30:00.000")} << 1 << 1;
        // A reading this far past the alarm arms nothing and logs nothing.
        QTest::newRow("suspended 3 h, stale") << one << QStringList{jan("07:00:00"), jan("10:00:00")} << 0 << 0;
        // Three days are skipped in one jump, then the alarm's second comes on time: one alert, no
        // late line, so the days passed over are not made up.
        QTest::newRow("days off, then its time")
            << one
            << QStringList{jan("07:00:00"), QStringLiteral("2026-01-08T07:29:59.750"),
                           QStringLiteral("2026-01-08T07:30:00.000")}
            << 1 << 0;
        // After ringing on time, the clock is set back and passes 07:30 again; the alarm must not
        // ring a second time that day.
        QTest::newRow("set back over it after it rang")
            << one << QStringList{jan("07:29:59.750"), jan("07:30:00.000"), jan("07:30:05"), jan("07:29:54"),
                                  jan("07:29:59.750"), jan("07:30:00.000"), jan("07:30:01")}
            << 1 << 0;
        // Going back to an earlier time before the alarm has rung changes nothing: it rings once,
        // on time.
        QTest::newRow("set back before it rang")
            << one << QStringList{jan("07:20:00"), jan("07:10:00"), jan("07:29:59.750"), jan("07:30:00.000")} << 1 << 0;
        // A gap from 23:58:30 to 00:00:30 passes both 23:59 and 00:00 across midnight: one alert
        // with two late lines, then 00:01 rings on time as the second alert.
        QTest::newRow("midnight crossed by a gap")
            << QStringList{QStringLiteral("23:59:00"), QStringLiteral("00:00:00"), QStringLiteral("00:01:00")}
            << QStringList{jan("23:58:30"), QStringLiteral("2026-01-06T00:00:30"),
                           QStringLiteral("2026-01-06T00:00:59.750"), QStringLiteral("2026-01-06T00:01:00.000")}
            << 2 << 2;
        // Two entries passed in one gap arm a single alert, but each gets its own late line.
        QTest::newRow("two passed at once") << QStringList{QStringLiteral("07:30:00"), QStringLiteral("07:31:00")}
                                            << QStringList{jan("07:29:00"), jan("07:35:00")} << 1 << 2;
        // Equal entries passed in one gap count once, for the late line as well.
        QTest::newRow("equal entries passed at once")
            << QStringList{QStringLiteral("07:30:00"), QStringLiteral("07:30:00")}
            << QStringList{jan("07:29:00"), jan("07:35:00")} << 1 << 1;
        // 29 March 2026, 01:00 UTC: Lisbon's clocks go from 01:00 to 02:00.
        QTest::newRow("spring: its hour skipped")
            << QStringList{QStringLiteral("01:30:00")}
            << QStringList{QStringLiteral("2026-03-29T00:59:59.750Z"), QStringLiteral("2026-03-29T01:00:00.000Z")} << 1
            << 1;
        // 02:30 local still comes after the spring jump, at 01:30 UTC, and rings on time with no
        // late line.
        QTest::newRow("spring: the hour after")
            << QStringList{QStringLiteral("02:30:00")}
            << QStringList{QStringLiteral("2026-03-29T00:59:59.750Z"), QStringLiteral("2026-03-29T01:00:00.000Z"),
                           QStringLiteral("2026-03-29T01:29:59.750Z"), QStringLiteral("2026-03-29T01:30:00.000Z")}
            << 1 << 0;
        // 25 October 2026, 01:00 UTC: from 02:00 back to 01:00, so 01:30 comes twice.
        QTest::newRow("autumn: its hour twice")
            << QStringList{QStringLiteral("01:30:00")}
            << QStringList{QStringLiteral("2026-10-25T00:29:59.750Z"), QStringLiteral("2026-10-25T00:30:00.000Z"),
                           QStringLiteral("2026-10-25T00:59:59.750Z"), QStringLiteral("2026-10-25T01:00:00.000Z"),
                           QStringLiteral("2026-10-25T01:29:59.750Z"), QStringLiteral("2026-10-25T01:30:00.000Z"),
                           QStringLiteral("2026-10-25T01:30:01.000Z")}
            << 1 << 0;
    }

    void clockSteps()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, readings);
        QFETCH(int, alerts);
        QFETCH(int, lateLines);
        // The zone is set before the fixture is made, so every local conversion in the test uses
        // Lisbon.
        const TimeZone lisbon("Europe/Lisbon");
        // Rows given in UTC are meaningful only when the system applies Lisbon's rules from TZ:
        // 01:00 UTC at the spring change must read 02:00 local, or the test is skipped.
        if (readings.first().endsWith(u'Z') &&
            QDateTime::fromString(QStringLiteral("2026-03-29T01:00:00Z"), Qt::ISODate).toLocalTime().time() !=
                QTime(2, 0))
            QSKIP("this system does not take Lisbon's time from TZ");
        AppFixture app;
        // The clock starts an hour before the first reading, away from every entry's second in the
        // data, so starting the program and adding the entries arm nothing.
        app.setNow(QDateTime::fromString(readings.first(), Qt::ISODateWithMs).addSecs(-3600).toLocalTime());
        app.start();
        for (const QString &entry : entries)
            addAlarm(entry.left(2), entry.mid(3, 2));
        int armed = 0;
        for (const QString &reading : readings) {
            const QDateTime when = QDateTime::fromString(reading, Qt::ISODateWithMs);
            QVERIFY2(when.isValid(), qPrintable(reading));
            // UTC readings are turned into local time before they reach the program's clock.
            app.setNow(when.toLocalTime());
            Form2->tickTimer();
            if (Form2->alert->isActive()) {
                ++armed;
                Form2->alert->stop(); // each arming counted on its own
            }
        }
        QCOMPARE(armed, alerts);
        // Late lines are counted by their ending, whatever alarm and time they name.
        const auto log =
            control<QListWidget>(Form2, "ListBox3")->findItems(QStringLiteral("tocou com atraso."), Qt::MatchEndsWith);
        QCOMPARE(log.size(), lateLines);
    }

    void lateAlarmIsLogged()
    {
        AppFixture app;
        app.start();
        // Ticks at 07:30 and then 07:34:10 jump over 07:32:00; the alert arms late, and the log's
        // last line gives the tick's time and the alarm's entry.
        addAlarm(QStringLiteral("07"), QStringLiteral("32"));
        app.setNow(at(7, 30, 0));
        Form2->tickTimer();
        app.setNow(at(7, 34, 10));
        Form2->tickTimer();
        QVERIFY(Form2->alert->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(app.tones, whole, 3000);
        const QListWidget *log = control<QListWidget>(Form2, "ListBox3");
        QCOMPARE(log->item(log->count() - 1)->text(),
                 QStringLiteral("07:34:10> Alarme das 07:32:00 tocou com atraso."));
    }

    // Under a 12-hour regional format the status bar shows the 12-hour text,
    // and the entries still sound at their 24-hour time.
    void soundsUnderATwelveHourFormat()
    {
        // A date format, then a 12-hour time format with AM/PM; the third field is left as a null
        // QChar.
        const platform::Override<platform::regional::Formats> regional(
            {QStringLiteral("%d/%m/%Y"), QStringLiteral("%I:%M:%S %p"), QChar()});
        AppFixture app;
        app.start();
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        addAlarm(QStringLiteral("19"), QStringLiteral("45"));

        app.setNow(at(7, 30, 0));
        Form2->tickTimer();
        QCOMPARE(Form2->dwPanel(3)->text(), QStringLiteral("21/10/2013 | 07:30:00 AM"));
        QVERIFY(Form2->alert->isActive());
        // The clock moves on while the alert sounds; left at the alarm's
        // second, the program's own clock tick would arm it again.
        app.setNow(at(7, 30, 1));
        QTRY_COMPARE_WITH_TIMEOUT(app.tones, whole, 3000);

        app.setNow(at(19, 30, 0)); // the same 12-hour text, twelve hours on
        Form2->tickTimer();
        QCOMPARE(Form2->dwPanel(3)->text(), QStringLiteral("21/10/2013 | 07:30:00 PM"));
        // The panel shows the same text as the morning alarm, yet nothing arms: matching uses the
        // 24-hour time, not the text shown.
        QVERIFY(!Form2->alert->isActive());

        app.setNow(at(19, 45, 0));
        Form2->tickTimer();
        QCOMPARE(Form2->dwPanel(3)->text(), QStringLiteral("21/10/2013 | 07:45:00 PM"));
        QVERIFY(Form2->alert->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(app.tones, whole + whole, 3000);
        QCOMPARE(app.boxes.messages(), QStringList({QStringLiteral("ALERTA!"), QStringLiteral("ALERTA!")}));
    }

    void entryAddedAfterItsSecondWaitsForTheNextDay()
    {
        AppFixture app;
        app.start();
        // Added five seconds after its second, the entry is not rung late that day.
        app.setNow(at(7, 30, 5));
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        Form2->tickTimer();
        QVERIFY(!Form2->alert->isActive());
        // The same time on the next day matches.
        app.setNow(QDateTime(day.addDays(1), QTime(7, 30, 0)));
        Form2->tickTimer();
        QVERIFY(Form2->alert->isActive());
    }

    void soundsWhileTheMainWindowIsDisabled()
    {
        AppFixture app;
        app.start();
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        // Opening the new-event window disables the main window.
        control<QAction>(Form2, "NovoAvento1")->trigger();
        QVERIFY(!Form2->isEnabled());
        // From 07:29:59.500, advance(1000) steps through 59.750, 00.000, 00.250 and 00.500, with
        // the disabled window's own timer doing the ticking.
        app.setNow(at(7, 29, 59, 500));
        app.advance(1000); // the running timers, not a direct call
        QTRY_COMPARE_WITH_TIMEOUT(app.tones, whole, 3000);
    }

    void secondAlarmDuringAnOpenAlert()
    {
        AppFixture app;
        app.start();
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        addAlarm(QStringLiteral("07"), QStringLiteral("31"));
        QStringList order;
        // While the first box is open, the hook moves the clock and runs the timers so the 07:31
        // alarm arms and plays inside that box's loop; its box comes after 6 tones, and the hook
        // then waits for the 7th, that alert's closing tone, before the first box closes.
        app.boxes.onMessage = [&](const QString &text) {
            order << QStringLiteral("%1 after %2 tones").arg(text).arg(app.tones.size());
            if (order.size() == 1) { // the first box stays open past 07:31:00
                app.setNow(at(7, 30, 59, 750));
                app.advance(1000);
                QTRY_COMPARE_WITH_TIMEOUT(app.tones.size(), 7, 3000);
            }
        };
        app.setNow(at(7, 30, 0));
        Form2->tickTimer();
        // The first alert's closing tone comes last, as the 8th.
        QTRY_COMPARE_WITH_TIMEOUT(app.tones.size(), 8, 5000);
        QCOMPARE(order,
                 QStringList({QStringLiteral("ALERTA! after 3 tones"), QStringLiteral("ALERTA! after 6 tones")}));
        const Tones nested = before + whole + Tones{{2000, 300}};
        QCOMPARE(app.tones, nested);
    }

    void clockTicksUnderARealMessageBox()
    {
        AppFixture app;
        app.start();
        QString seenInsideBox;
        // Both single shots are scheduled before the box opens and fire inside its modal loop: at
        // 100 ms the clock moves, at 700 ms the panel is read and the box accepted.
        QTimer::singleShot(100, [&] { app.setNow(at(23, 59, 58)); });
        QTimer::singleShot(700, [&] {
            seenInsideBox = Form2->dwPanel(3)->text();
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
        {
            // Inside this block Button1Click opens the real box, and the two timers above run
            // while it is open.
            const platform::Override<dialogs::Boxes> realBoxes(nullptr); // the real Qt box this time
            Form2->Button1Click();
        }
        // 23:59:58 on the panel shows the clock was redrawn from inside the box's loop.
        QCOMPARE(seenInsideBox, QStringLiteral("21/10/2013 | 23:59:58"));
    }

    void entryPanel()
    {
        AppFixture app;
        app.start();
        QCOMPARE(control<QLabel>(Form2, "Label1")->text(), QStringLiteral("Escolha o horário:"));
        QCOMPARE(control<QLabel>(Form2, "Label1")->pos(), QPoint(12, 8));
        // Positions and sizes are pinned in pixels, so any change to the panel's layout shows up
        // here.
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->geometry().topLeft(), QPoint(8, 27));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->width(), 43);
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->geometry().topLeft(), QPoint(71, 27));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->width(), 45);
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->toolTip(), QStringLiteral("Horas"));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->toolTip(), QStringLiteral("Minutos"));
        QCOMPARE(control<QPushButton>(Form2, "Button3")->geometry(), QRect(0, 63, 194, 25));
        QCOMPARE(control<QPushButton>(Form2, "Button2")->geometry(), QRect(0, 88, 194, 25));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->currentText(), QStringLiteral("00"));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->currentText(), QStringLiteral("00"));

        Form2->show();
        control<QAction>(Form2, "Novo1")->trigger(); // the popup's "Novo" is "Novo Alarme"
        QVERIFY(control<QFrame>(Form2, "Panel2")->isVisible());
        control<QComboBox>(Form2, "ComboBox1")->setEditText(QStringLiteral("5"));
        control<QComboBox>(Form2, "ComboBox2")->setEditText(QStringLiteral("x"));
        // Cancel hides the panel without adding the typed "5" and "x".
        QTest::mouseClick(control<QPushButton>(Form2, "Button3"), Qt::LeftButton); // "Cancelar"
        QVERIFY(!control<QFrame>(Form2, "Panel2")->isVisible());
        QCOMPARE(alarms(), QStringList());
        // Reopened from the other action, both boxes are back at "00".
        control<QAction>(Form2, "Alarme1")->trigger();
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->currentText(), QStringLiteral("00"));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->currentText(), QStringLiteral("00"));

        // Indexes 7 and 45 pick "07" and "45", so each list holds its numbers in order from "00".
        control<QComboBox>(Form2, "ComboBox1")->setCurrentIndex(7);
        control<QComboBox>(Form2, "ComboBox2")->setCurrentIndex(45);
        QTest::mouseClick(control<QPushButton>(Form2, "Button2"), Qt::LeftButton); // "Adicionar"
        QCOMPARE(alarms(), QStringList({QStringLiteral("07:45:00")}));
        QVERIFY(!control<QFrame>(Form2, "Panel2")->isVisible());
        // Adding resets the hour box to "00" as well.
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->currentText(), QStringLiteral("00"));
    }

    void removeAndClear()
    {
        AppFixture app;
        app.start();
        for (const char *h : {"01", "02", "03"})
            addAlarm(QLatin1String(h), QStringLiteral("00"));

        // Remove with nothing selected leaves the list unchanged.
        control<QListWidget>(Form2, "ListBox2")->clearSelection();
        control<QAction>(Form2, "Remover1")->trigger();
        QCOMPARE(alarms().size(), 3);
        // Row 1 is the middle entry, 02:00:00.
        control<QListWidget>(Form2, "ListBox2")->setCurrentRow(1);
        control<QAction>(Form2, "Remover1")->trigger();
        QCOMPARE(alarms(), QStringList({QStringLiteral("01:00:00"), QStringLiteral("03:00:00")}));

        Form2->show();
        // Clear asks first in Panel3; the window has to be shown for the panel to count as
        // visible.
        control<QAction>(Form2, "Limpar1")->trigger();
        QVERIFY(control<QFrame>(Form2, "Panel3")->isVisible());
        QCOMPARE(control<QLabel>(Form2, "Label3")->text(),
                 QStringLiteral("Realmente deseja limpar a lista de alarmes?"));
        QCOMPARE(control<QPushButton>(Form2, "Button4")->geometry(), QRect(8, 25, 75, 25));
        QCOMPARE(control<QPushButton>(Form2, "Button5")->geometry(), QRect(89, 25, 75, 25));
        QTest::mouseClick(control<QPushButton>(Form2, "Button5"), Qt::LeftButton); // "Não"
        QVERIFY(!control<QFrame>(Form2, "Panel3")->isVisible());
        QCOMPARE(alarms().size(), 2);

        control<QAction>(Form2, "Limpar1")->trigger();
        QTest::mouseClick(control<QPushButton>(Form2, "Button4"), Qt::LeftButton); // "Sim, limpar"
        QVERIFY(!control<QFrame>(Form2, "Panel3")->isVisible());
        QCOMPARE(alarms(), QStringList());
        // Remove on an empty list does nothing.
        control<QAction>(Form2, "Remover1")->trigger();
        QCOMPARE(alarms(), QStringList());
    }

    void closingStopsAnArmedAlert()
    {
        AppFixture app;
        app.start();
        addAlarm(QStringLiteral("07"), QStringLiteral("30"));
        app.setNow(at(7, 30, 0));
        // The alert is armed, but its tones are a second away; closing the window before then must
        // leave no tone after 1.3 s.
        Form2->tickTimer();
        app.setNow(at(7, 30, 1));
        QVERIFY(Form2->alert->isActive());
        Form2->close();
        QTest::qWait(1300);
        QCOMPARE(app.tones, Tones());
    }
};

QTEST_MAIN(AlarmsTest)
#include "tst_alarms.moc"
