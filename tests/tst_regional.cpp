// Regional texts under the user's locale.
#include "platform/time/Regional.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Passed on the command line, it makes the binary run printRegional instead of the tests.
constexpr const char *kPrintArgument = "--print-regional";

// Child mode: the three texts for 21/10/2013 14:05:09, one a line. The
// locale is taken once per process, so each environment needs its own.
int printRegional()
{
    // The day, 21, cannot be a month and the hour, 14, is past noon, so the day and month order
    // and the 24-hour clock show in the text.
    const QDateTime when(QDate(2013, 10, 21), QTime(14, 5, 9));
    // Each text ends in '\n', so the parent's split yields three lines and an empty fourth part.
    const QString text = platform::regional::dateText(when) + u'\n' + platform::regional::timeText(when) + u'\n' +
        platform::regional::decimalSeparator() + u'\n';
    // Written as UTF-8, which is how the parent decodes it.
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class TestRegional : public QObject
{
    Q_OBJECT

private slots:
    void environments_data();
    void environments();
};

void TestRegional::environments_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("separator");

    const QString lang = u"LANG=pt_BR.UTF-8"_s;
    // Added after a variable name, it makes an entry for a locale that the rows expect not to be
    // installed.
    const QString missing = u"=xx_YY.UTF-8"_s;

    QTest::newRow("LANG alone") << QStringList{lang} << u"21/10/2013"_s << u"14:05:09"_s << u","_s;
    QTest::newRow("LC_PAPER not installed")
        << QStringList{lang, u"LC_PAPER"_s + missing} << u"21/10/2013"_s << u"14:05:09"_s << u","_s;
    QTest::newRow("LC_MESSAGES and LC_CTYPE not installed")
        << QStringList{lang, u"LC_MESSAGES"_s + missing, u"LC_CTYPE"_s + missing} << u"21/10/2013"_s << u"14:05:09"_s
        << u","_s;
    // A category that is missing itself falls back alone, to the C locale.
    QTest::newRow("LC_TIME not installed")
        << QStringList{lang, u"LC_TIME"_s + missing} << u"10/21/13"_s << u"14:05:09"_s << u","_s;
    // Only the separator falls back to the C locale's '.'; the date and time keep pt_BR.
    QTest::newRow("LC_NUMERIC not installed")
        << QStringList{lang, u"LC_NUMERIC"_s + missing} << u"21/10/2013"_s << u"14:05:09"_s << u"."_s;
    QTest::newRow("LC_TIME alone") << QStringList{u"LC_TIME=pt_BR.UTF-8"_s} << u"21/10/2013"_s << u"14:05:09"_s
                                   << u"."_s;
    QTest::newRow("LC_ALL overrides LANG")
        << QStringList{u"LANG=C"_s, u"LC_ALL=pt_BR.UTF-8"_s} << u"21/10/2013"_s << u"14:05:09"_s << u","_s;
    // LC_ALL outranks LANG even when it names an absent locale, so every text falls back to C.
    QTest::newRow("LC_ALL not installed")
        << QStringList{lang, u"LC_ALL"_s + missing} << u"10/21/13"_s << u"14:05:09"_s << u"."_s;
    // With no locale variable at all, the C locale gives month/day/two-digit year and '.'.
    QTest::newRow("nothing set") << QStringList{} << u"10/21/13"_s << u"14:05:09"_s << u"."_s;
}

void TestRegional::environments()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, separator);

    // Only what the row names, on top of a clean environment.
    QProcessEnvironment env;
    // Everything except LC_*, LANG and LANGUAGE is kept, so the runner's own locale cannot leak
    // into a row.
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    for (const QString &name : inherited.keys()) {
        if (!name.startsWith(u"LC_"_s) && name != u"LANG"_s && name != u"LANGUAGE"_s)
            env.insert(name, inherited.value(name));
    }
    for (const QString &variable : variables)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPrintArgument)});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    // Four parts: the three lines and the empty text after the last newline.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], date);
    QCOMPARE(lines[1], time);
    QCOMPARE(lines[2], separator);
}

int main(int argc, char **argv)
{
    // Checked before QCoreApplication exists, so the child prints its texts and exits without
    // running any test.
    if (argc == 2 && std::strcmp(argv[1], kPrintArgument) == 0)
        return printRegional();
    QCoreApplication app(argc, argv);
    TestRegional test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_regional.moc"
