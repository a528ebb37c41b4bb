// The zodiac sign: the month table, the two commands and what they store.
#include "app/main/Calendar.h"
#include "app/main/Unit2.h"
#include "app/shell/Guard.h"
#include "platform/settings/Profile.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTest>

namespace {
// Reads one key of the fixture's settings file back as text, so stored numbers are compared as
// written, e.g. "8" for the answer "08".
QString stored(const AppFixture &app, const char *section, const char *key)
{
    return platform::profile::readString(app.cfgPath(), QLatin1String(section), QLatin1String(key));
}
} // namespace

class SignoTest : public QObject
{
    Q_OBJECT

private slots:
    // Every month gets four rows: the early sign's last day, the late sign's first day, and days 1
    // and 31, which fall on either side of any split. For January, {21, 10, 22, 11} gives 21/1 →
    // 10 (Capricórnio), 22/1 → 11, 1/1 → 10 and 31/1 → 11.
    void monthTable_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("sign");
        // Each month's last day of the early sign and first day of the late one.
        const int split[12][4] = {{21, 10, 22, 11}, {19, 11, 20, 12}, {20, 12, 21, 1}, {20, 1, 21, 2},
                                  {20, 2, 21, 3},   {20, 3, 21, 4},   {21, 4, 22, 5},  {23, 5, 24, 6},
                                  {22, 6, 23, 7},   {22, 7, 23, 8},   {21, 8, 22, 9},  {21, 9, 22, 10}};
        for (int m = 1; m <= 12; ++m) {
            // The table is indexed from zero, so month m reads row m - 1. Each row holds the early
            // last day, the early sign, the late first day and the late sign.
            const int *s = split[m - 1];
            QTest::addRow("%d/%d", s[0], m) << s[0] << m << s[1];
            QTest::addRow("%d/%d", s[2], m) << s[2] << m << s[3];
            // Day 31 is listed for every month, so the result is tested by day number alone, not
            // by how long the month really is.
            QTest::addRow("1/%d", m) << 1 << m << s[1];
            QTest::addRow("31/%d", m) << 31 << m << s[3];
        }
        // Days out of range follow the same split. Day 0 of March comes before 21 and gives 12
        // (Peixes), day 99 gives 1 (Áries), and day -5 of August gives August's early sign, 5.
        // Only a month outside 1 to 12 gives 0.
        QTest::newRow("day 0 of March") << 0 << 3 << 12;
        QTest::newRow("day 99 of March") << 99 << 3 << 1;
        QTest::newRow("negative day") << -5 << 8 << 5;
        QTest::newRow("month 0") << 10 << 0 << 0;
        QTest::newRow("month 13") << 10 << 13 << 0;
    }

    void monthTable()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, sign);
        QCOMPARE(getSignoBR(day, month), sign);
    }

    // Sign numbers 1 to 12 name the signs from Áries to Peixes in table order. The numbers 0, 13
    // and -1 all give "NULL".
    void names()
    {
        const QStringList expected = {
            QStringLiteral("NULL"),      QStringLiteral("Áries"),       QStringLiteral("Touro"),
            QStringLiteral("Gêmeos"),    QStringLiteral("Câncer"),      QStringLiteral("Leão"),
            QStringLiteral("Virgem"),    QStringLiteral("Libra"),       QStringLiteral("Escorpião"),
            QStringLiteral("Sagitário"), QStringLiteral("Capricórnio"), QStringLiteral("Aquário"),
            QStringLiteral("Peixes"),    QStringLiteral("NULL")};
        for (int n = 0; n <= 13; ++n)
            QCOMPARE(signo(n), expected[n]);
        QCOMPARE(signo(-1), QStringLiteral("NULL"));
    }

    // With both prompts cancelled, the defaults shown in them, month 04 and day 24, are still
    // used. They give Touro, stored as N=2.
    void trocarCancelledTwice()
    {
        AppFixture app;
        app.start();
        // The first queued answer goes to the month prompt and the second to the day prompt, the
        // order in which the command shows them.
        app.boxes.answer(std::nullopt);
        app.boxes.answer(std::nullopt);
        Form2->rocar1Click();
        QCOMPARE(app.boxes.shown,
                 QStringList({QStringLiteral("input: INFO | Qual o seu mês de Nascimento? (Ex. 04(Abril)) | 04"),
                              QStringLiteral("input: INFO | Qual o seu dia de Nascimento? (Ex. 24) | 24")}));
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("Touro"));
        // The whole file is compared byte for byte. The command wrote Year, Day and Month under
        // [Date] and N=2 under [Signo], and the first-run [Version] and [Personal] values are
        // still there.
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")),
                 QByteArray("[Date]\r\nYear=2013\r\nDay=24\r\nMonth=4\r\n[Version]\r\nFase=1.0.0\r\n"
                            "[Signo]\r\nN=2\r\n[Personal]\r\nPass=580vqm\r\n"));

        // The stored sign is the one shown at the next start.
        app.stop();
        // A fresh start reads N back from the file and shows its name.
        app.start();
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("Touro"));
    }

    void trocarAnswers_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("storedMonth");
        QTest::addColumn<QString>("storedN");
        // The stored month loses its leading zero, so "12" is stored as 12 and "08" as 8, and N is
        // the sign number, 10 for Capricórnio.
        QTest::newRow("12 31") << "12"
                               << "31"
                               << "Capricórnio"
                               << "12"
                               << "10";
        QTest::newRow("08 23") << "08"
                               << "23"
                               << "Leão"
                               << "8"
                               << "5";
        QTest::newRow("08 24") << "08"
                               << "24"
                               << "Virgem"
                               << "8"
                               << "6";
        QTest::newRow("01 21") << "01"
                               << "21"
                               << "Capricórnio"
                               << "1"
                               << "10";
        QTest::newRow("01 22") << "01"
                               << "22"
                               << "Aquário"
                               << "1"
                               << "11";
        // The month is read from the answer's first two characters: "123" becomes 12 and
        // "04(Abril)" becomes 4. Month 13 is stored even though it gives no sign, with N=0.
        QTest::newRow("123 is 12") << "123"
                                   << "25"
                                   << "Capricórnio"
                                   << "12"
                                   << "10";
        QTest::newRow("4 is 4") << "4"
                                << "24"
                                << "Touro"
                                << "4"
                                << "2";
        QTest::newRow("04(Abril)") << "04(Abril)"
                                   << "24"
                                   << "Touro"
                                   << "4"
                                   << "2";
        QTest::newRow("month 13") << "13"
                                  << "5"
                                  << "NULL"
                                  << "13"
                                  << "0";
    }

    void trocarAnswers()
    {
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, sign);
        QFETCH(QString, storedMonth);
        QFETCH(QString, storedN);
        AppFixture app;
        app.start();
        app.boxes.answer(month);
        app.boxes.answer(day);
        Form2->rocar1Click();
        QCOMPARE(app.boxes.errors(), QStringList());
        QCOMPARE(Form2->dwPanel(1)->text(), sign);
        QCOMPARE(stored(app, "Date", "Month"), storedMonth);
        QCOMPARE(stored(app, "Signo", "N"), storedN);
        // The year stays 2013 whatever the answers, since only the month and the day are asked.
        QCOMPARE(stored(app, "Date", "Year"), QStringLiteral("2013"));
    }

    void badAnswers_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("nasmesAfter");
        // The month answer fails on its first two characters: "Abril" fails as 'Ab', "4 (Abril)"
        // as '4 ' with its blank, and an empty answer as ''.
        QTest::newRow("Ab from Abril") << "Abril"
                                       << "24"
                                       << "'Ab' is not a valid integer value." << 0;
        QTest::newRow("4 and a blank") << "4 (Abril)"
                                       << "24"
                                       << "'4 ' is not a valid integer value." << 0;
        QTest::newRow("empty month") << ""
                                     << "24"
                                     << "'' is not a valid integer value." << 0;
        // A good month with a bad day. nasmes already holds 5 when the day fails, while the rows
        // with a bad month leave it at 0.
        QTest::newRow("bad day") << "05"
                                 << "x"
                                 << "'x' is not a valid integer value." << 5;
    }

    void badAnswers()
    {
        QFETCH(QString, month);
        QFETCH(QString, day);
        QFETCH(QString, error);
        QFETCH(int, nasmesAfter);
        AppFixture app;
        app.start();
        // nasmes is a global, so it is zeroed here. Its value after the command then shows whether
        // the month was parsed before the throw.
        nasmes = 0;
        const QByteArray before = app.readFile(QStringLiteral("version.cfg"));
        app.boxes.answer(month);
        app.boxes.answer(day);
        // guarded catches the conversion error and shows it in the error box, so the test goes on.
        // No sign is shown, and the file stays byte for byte as it was.
        guarded([] { Form2->rocar1Click(); });
        QCOMPARE(app.boxes.errors(), QStringList({error}));
        QCOMPARE(nasmes, nasmesAfter);
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("NULL"));
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")), before);
    }

    void signoCommand()
    {
        AppFixture app;
        app.start();
        // No sign known yet: it asks for the birth date.
        app.boxes.answer(QStringLiteral("13"));
        app.boxes.answer(QStringLiteral("1"));
        Form2->Signo1Click();
        QCOMPARE(app.boxes.shown.size(), 2);
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("NULL"));
        // Month 13 gave no sign, so it asks again.
        app.boxes.shown.clear();
        // No answers are queued for this second pair of prompts, and the command ends with Touro
        // shown.
        Form2->Signo1Click();
        QCOMPARE(app.boxes.shown.size(), 2);
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("Touro"));
        app.boxes.shown.clear();
        // Once a sign is known, the command only shows it in a message box and asks nothing.
        Form2->Signo1Click();
        QCOMPARE(app.boxes.shown, QStringList({QStringLiteral("message: Seu Signo é: Touro")}));
    }

    void refusedWriteKeepsTheShownSign()
    {
        AppFixture app;
        app.start();
        const QByteArray before = app.readFile(QStringLiteral("version.cfg"));
        // The program folder stays unwritable while lock lives. ok() is false where that cannot be
        // done, and the test is skipped.
        ImmutableFolder lock(app.folder());
        if (!lock.ok())
            QSKIP("chattr +i is not available here");
        guarded([] { Form2->rocar1Click(); });
        // The refusal names the settings file. The sign worked out from the prompts, Touro, is
        // shown all the same, and the file is unchanged.
        QCOMPARE(app.boxes.errors(), QStringList({QStringLiteral("Unable to write to ") + app.cfgPath() + u'.'}));
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("Touro"));
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")), before);
    }
};

QTEST_MAIN(SignoTest)
#include "tst_signo.moc"
