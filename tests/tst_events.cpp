// Event files: the folding of a title into a file name, the file's bytes, and
// the new-event window with its typing limits, its time correction and its add
// command.
#include "app/events/Typing.h"
#include "app/events/Unit1.h"
#include "app/main/Unit2.h"
#include "app/shell/Guard.h"
#include "platform/files/FileFaults.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <utility>

namespace {

// Sets all six fields by program (setText and setEditText) rather than by keys, so the typing
// limits tested below do not cut these texts; that is how tests can put in values such as "-5",
// "NULL" or empty strings.
void fill(const QString &day, const QString &month, const QString &year, const QString &title, const QString &hour,
          const QString &minute)
{
    control<QLineEdit>(Form1, "Edit1")->setText(day);
    control<QComboBox>(Form1, "ComboBox1")->setEditText(month);
    control<QComboBox>(Form1, "ComboBox2")->setEditText(year);
    control<QLineEdit>(Form1, "Edit2")->setText(title);
    control<QLineEdit>(Form1, "Edit3")->setText(hour);
    control<QLineEdit>(Form1, "Edit4")->setText(minute);
}

// The new-event window opened and filled in for "Festa", 9 SET 2015, 20:15.
void openWithFesta()
{
    // Opening through the main window's menu handler disables Form2 until the new-event window is
    // closed or an add succeeds, as later tests check.
    Form2->NovoAvento1Click();
    fill(QStringLiteral("9"), QStringLiteral("SET"), QStringLiteral("2015"), QStringLiteral("Festa"),
         QStringLiteral("20"), QStringLiteral("15"));
}

// The add command runs through a left click on Button1, the same path a user takes, rather than
// through a direct call.
void add() { QTest::mouseClick(control<QPushButton>(Form1, "Button1"), Qt::LeftButton); }

QStringList eventFiles(const AppFixture &app)
{
    // QDir::Hidden is needed so a name that starts with a dot, such as ".eve" from an empty title,
    // is listed too; QDir::Files leaves subfolders of src out.
    return QDir(app.folder() + QStringLiteral("src")).entryList(QDir::Files | QDir::Hidden);
}

// How much ink a picture of dark text on a white ground holds: the sum of
// every pixel's darkness.
qint64 inkOf(const QImage &picture)
{
    // Converting to RGB32 gives pixel() a plain RGB value whatever the grabbed format; qGray is 0
    // for black and 255 for white, so a black pixel adds 255 and a white one adds 0.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

} // namespace

// Each private slot is run by QTest as one test; a slot named with "_data" fills the rows that the
// slot of the same name reads with QFETCH.
class EventsTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the folding rule toFile applies: only the plain space is removed, ASCII
    // capitals are lowered, and the vowels with acute, circumflex, tilde or diaeresis become bare
    // lowercase vowels. ç, Ç and à are kept as they are, so "AÇÃO" gives "aÇao". The no-break
    // space, the tab, digits and characters such as ':' also pass unchanged.
    void folding_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("Reunião de Família") << "Reunião de Família"
                                            << "reuniaodefamilia";
        QTest::newRow("ANO NOVO") << "ANO NOVO"
                                  << "anonovo";
        QTest::newRow("Âno Nôvo") << "Âno Nôvo"
                                  << "anonovo";
        QTest::newRow("anonovo") << "anonovo"
                                 << "anonovo";
        QTest::newRow("Aniversário da Mãe") << "Aniversário da Mãe"
                                            << "aniversariodamae";
        QTest::newRow("PÔR DO SOL") << "PÔR DO SOL"
                                    << "pordosol";
        QTest::newRow("Lingüiça") << "Lingüiça"
                                  << "linguiça";
        QTest::newRow("Ação") << "Ação"
                              << "açao";
        QTest::newRow("AÇÃO") << "AÇÃO"
                              << "aÇao";
        QTest::newRow("Natal à noite") << "Natal à noite"
                                       << "natalànoite";
        QTest::newRow("Dia dos Pais 2014") << "Dia dos Pais 2014"
                                           << "diadospais2014";
        QTest::newRow("every accent row") << "ÁÉÍÓÚÂÊÎÔÛÃÕÜáéíóúâêîôûãõü"
                                          << "aeiouaeiouaouaeiouaeiouaou";
        QTest::newRow("other blanks stay") << QStringLiteral("a\u00A0b\tc") << QStringLiteral("a\u00A0b\tc");
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("file-name characters stay") << "a:b*c?"
                                                   << "a:b*c?";
    }

    void folding()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        // Swapping locpath for a fixed folder makes the expected path independent of where the app
        // keeps its files. It is put back before QCOMPARE, because a failing QCOMPARE returns from
        // the slot and would otherwise leave the global changed.
        const QString folder = std::exchange(locpath, QStringLiteral("/orvane/"));
        const QString path = toFile(title);
        locpath = folder;
        // The expected path is locpath, then "src", the native separator, the folded name and
        // ".eve"; since "/orvane/" ends in a slash, "Ação" gives "/orvane/src" + separator +
        // "açao.eve".
        QCOMPARE(path, QStringLiteral("/orvane/src") + QDir::separator() + name + QStringLiteral(".eve"));
    }

    void windowAtItsFirstOpening()
    {
        AppFixture app;
        // Form1 already holds these defaults after start, with no menu click.
        app.start();
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Novo Evento"));
        QCOMPARE(Form1->size(), QSize(313, 162));
        QCOMPARE(control<QLineEdit>(Form1, "Edit1")->text(), QStringLiteral("15"));
        QCOMPARE(control<QComboBox>(Form1, "ComboBox1")->currentText(), QStringLiteral("OUT"));
        QCOMPARE(control<QComboBox>(Form1, "ComboBox2")->currentText(), QStringLiteral("2013"));
        QCOMPARE(control<QLineEdit>(Form1, "Edit2")->text(), QStringLiteral("Evento"));
        QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), QStringLiteral("23"));
        QCOMPARE(control<QLineEdit>(Form1, "Edit4")->text(), QStringLiteral("59"));
        // The year list runs from 2013 to 2050 inclusive: 2050 − 2013 + 1 = 38 items.
        QCOMPARE(control<QComboBox>(Form1, "ComboBox2")->count(), 38);
        QCOMPARE(control<QComboBox>(Form1, "ComboBox2")->itemText(0), QStringLiteral("2013"));
        QCOMPARE(control<QComboBox>(Form1, "ComboBox2")->itemText(37), QStringLiteral("2050"));
        QCOMPARE(control<QComboBox>(Form1, "ComboBox1")->count(), 12);
        // The button spans the full 313-pixel width, and 137 + 25 = 162 puts its bottom edge on
        // the window's bottom edge.
        QCOMPARE(control<QPushButton>(Form1, "Button1")->geometry(), QRect(0, 137, 313, 25));
        QCOMPARE(control<QLineEdit>(Form1, "Edit2")->geometry(), QRect(66, 53, 239, 24));
        QCOMPARE(control<QLineEdit>(Form1, "Edit3")->alignment(), Qt::AlignCenter);
        QVERIFY(Form1->font().bold());
        QCOMPARE(Form1->font().pixelSize(), 13);
        QVERIFY(!(Form1->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        // A drag of the frame snaps back.
        Form1->show();
        Form1->resize(500, 300);
        // QTRY_COMPARE keeps processing events until the size returns to 313×162, because the snap
        // back can come after the resize is handled.
        QTRY_COMPARE(Form1->size(), QSize(313, 162));
    }

    // Bold must show, not only be asked for: at 96 dpi the Windows build once
    // drew the narrow bold face with the strokes of the regular one.
    void labelsAreDrawnBold()
    {
        AppFixture app;
        app.start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Each label gets an unshown twin with the same text, palette and size and the same font
        // with bold turned off, so weight is the only difference between the two grabs. Bold must
        // hold at least 20% more ink: if the regular twin has 1000, the label needs 1200 or more.
        for (auto *label : Form1->findChildren<QLabel *>()) {
            QLabel regular(label->text());
            QFont font = label->font();
            font.setBold(false);
            regular.setFont(font);
            regular.setPalette(label->palette());
            regular.resize(label->size());
            const qint64 bold = inkOf(label->grab().toImage());
            const qint64 plain = inkOf(regular.grab().toImage());
            QVERIFY2(
                double(bold) >= 1.2 * double(plain),
                qPrintable(label->objectName() + QStringLiteral(": ink %1 bold, %2 regular").arg(bold).arg(plain)));
        }
    }

    void typedLengthIsLimitedButSetTextIsNot()
    {
        AppFixture app;
        app.start();
        Form1->show();
        // setText of "100" below keeps all three characters, so the limit cannot be QLineEdit's
        // maxLength, which also truncates text set by program; the limit applies only to input.
        QLineEdit *hour = control<QLineEdit>(Form1, "Edit3");
        hour->clear();
        // Typing "1234" keeps "12", because the hour field takes two typed characters; the month
        // box's line edit takes three, so "ABCDE" keeps "ABC".
        QTest::keyClicks(hour, QStringLiteral("1234"));
        QCOMPARE(hour->text(), QStringLiteral("12"));
        hour->setText(QStringLiteral("100"));
        QCOMPARE(hour->text(), QStringLiteral("100"));
        QLineEdit *month = control<QComboBox>(Form1, "ComboBox1")->lineEdit();
        month->clear();
        QTest::keyClicks(month, QStringLiteral("ABCDE"));
        QCOMPARE(month->text(), QStringLiteral("ABC"));
    }

    // Every row starts from a text set by program that is at or over the field's limit. The
    // results match typingFits: "{5" on "100" is 3 − 1 + 1 = 3 > 2 and is refused; "^5" is 3 − 3 +
    // 1 = 1 and fits; "<<5" leaves "1", and then 1 + 1 = 2 fits. "12" on day "5" keeps only "51",
    // so day is also limited to two characters.
    void typingLimitAfterALongerProgramText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("keys"); // "<" is Backspace, "^" selects all, "{" is Shift+Left
        QTest::addColumn<QString>("result");
        QTest::newRow("hour 100, more digits refused") << "hour"
                                                       << "100"
                                                       << "55"
                                                       << "100";
        QTest::newRow("hour 100, a digit over one selected digit refused") << "hour"
                                                                           << "100"
                                                                           << "{5"
                                                                           << "100";
        QTest::newRow("hour 100, a digit over all of it") << "hour"
                                                          << "100"
                                                          << "^5"
                                                          << "5";
        QTest::newRow("hour 100, shortened then still at its limit") << "hour"
                                                                     << "100"
                                                                     << "<5"
                                                                     << "10";
        QTest::newRow("hour 100, shortened twice, one digit fits") << "hour"
                                                                   << "100"
                                                                   << "<<5"
                                                                   << "15";
        QTest::newRow("month NULL refuses letters") << "month"
                                                    << "NULL"
                                                    << "A"
                                                    << "NULL";
        QTest::newRow("month NULL, shortened, one letter fits") << "month"
                                                                << "NULL"
                                                                << "<<A"
                                                                << "NUA";
        QTest::newRow("year over four") << "year"
                                        << "20131"
                                        << "4"
                                        << "20131";
        QTest::newRow("day within its limit") << "day"
                                              << "5"
                                              << "12"
                                              << "51";
    }

    void typingLimitAfterALongerProgramText()
    {
        QFETCH(QString, field);
        QFETCH(QString, set);
        QFETCH(QString, keys);
        QFETCH(QString, result);
        AppFixture app;
        app.start();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Any name other than hour, month or year falls to the day field; both combo boxes are
        // editable, so the limit is tested on their line edits.
        QLineEdit *edit = field == u"hour" ? control<QLineEdit>(Form1, "Edit3")
            : field == u"month"            ? control<QComboBox>(Form1, "ComboBox1")->lineEdit()
            : field == u"year"             ? control<QComboBox>(Form1, "ComboBox2")->lineEdit()
                                           : control<QLineEdit>(Form1, "Edit1");
        edit->setText(set);
        edit->setFocus();
        // Placing the cursor at the end without selecting makes plain keys append, Backspace drop
        // the last character and Shift+Left select the last character.
        edit->end(false);
        for (QChar key : keys) {
            if (key == u'<')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (key == u'^')
                edit->selectAll();
            else if (key == u'{')
                QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
            else
                QTest::keyClicks(edit, QString(key));
        }
        QCOMPARE(edit->text(), result);
    }

    void pasteIsLimitedToo()
    {
        AppFixture app;
        app.start();
        Form1->show();
        QLineEdit *minute = control<QLineEdit>(Form1, "Edit4");
        minute->clear();
        QApplication::clipboard()->setText(QStringLiteral("123"));
        minute->setFocus();
        // Pasting "123" into the empty two-character minute is refused whole, not cut to "12", so
        // the text stays empty; "12" then fits exactly (0 − 0 + 2 = 2).
        QTest::keySequence(minute, QKeySequence::Paste);
        QCOMPARE(minute->text(), QString());
        QApplication::clipboard()->setText(QStringLiteral("12"));
        QTest::keySequence(minute, QKeySequence::Paste);
        QCOMPARE(minute->text(), QStringLiteral("12"));
    }

    void typingFitsRule_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<bool>("fits");
        // The rows agree with this rule: an insertion fits when nothing is inserted, or when
        // current − selected + inserted does not exceed the limit. For example, 5, 0, 0 fits
        // although 5 is over 2, so deleting is never blocked.
        QTest::newRow("empty, two") << 0 << 0 << 2 << true;
        QTest::newRow("full, one more") << 2 << 0 << 1 << false;
        QTest::newRow("full, over a selected one") << 2 << 1 << 1 << true;
        QTest::newRow("longer, over all of it") << 3 << 3 << 1 << true;
        QTest::newRow("longer, over part of it") << 3 << 1 << 1 << false;
        QTest::newRow("longer, nothing inserted") << 5 << 0 << 0 << true;
    }

    void typingFitsRule()
    {
        QFETCH(int, current);
        QFETCH(int, selected);
        QFETCH(int, inserted);
        QFETCH(bool, fits);
        // The last argument is the limit, 2, the same as the hour and minute fields.
        QCOMPARE(typingFits(current, selected, inserted, 2), fits);
    }

    void startWithAMonthThatIsNotANumber()
    {
        AppFixture app;
        // The file is written before start so that start reads it; its lines end in CRLF, like the
        // event files.
        app.writeFile(QStringLiteral("version.cfg"),
                      "[Date]\r\nMonth=abc\r\nDay=7\r\nYear=2020\r\n[Version]\r\nFase=1.0.0\r\n");
        app.start();
        // A month that is not a number gives a single conversion error box, and the month shows
        // "JAN", while the day and year from the same file still apply.
        QCOMPARE(app.boxes.errors(), QStringList({QStringLiteral("'abc' is not a valid integer value.")}));
        QCOMPARE(control<QComboBox>(Form1, "ComboBox1")->currentText(), QStringLiteral("JAN"));
        QCOMPARE(control<QLineEdit>(Form1, "Edit1")->text(), QStringLiteral("7"));
        QCOMPARE(control<QComboBox>(Form1, "ComboBox2")->currentText(), QStringLiteral("2020"));
    }

    void startWithAMonthOutOfRange()
    {
        AppFixture app;
        app.writeFile(QStringLiteral("version.cfg"), "[Date]\r\nMonth=14\r\n[Version]\r\nFase=1.0.0\r\n");
        app.start();
        // A month number over 12 shows "NULL" instead of a month name, and add writes "NULL" as
        // the file's month value.
        QCOMPARE(control<QComboBox>(Form1, "ComboBox1")->currentText(), QStringLiteral("NULL"));
        fill(QStringLiteral("1"), QStringLiteral("NULL"), QStringLiteral("2014"), QStringLiteral("x"),
             QStringLiteral("10"), QStringLiteral("00"));
        add();
        // contains() checks only the month line, so the rest of the file is not fixed by this
        // test.
        QVERIFY(app.readFile(QStringLiteral("src/x.eve")).contains("M\xEAs=NULL\r\n"));
    }

    void recordsAnEventByteForByte()
    {
        AppFixture app;
        app.start();
        Form2->NovoAvento1Click();
        fill(QStringLiteral("5"), QStringLiteral("OUT"), QStringLiteral("2013"), QStringLiteral("Reunião de Família"),
             QStringLiteral("-5"), QStringLiteral("30"));
        add();
        // The bytes fix CRLF line ends, the [Data] section before [BASE], and the key order: day,
        // month, year, hour, minute, title. The hour "-5" is stored unchanged, and the title's
        // accented letters are stored as one byte each.
        QCOMPARE(app.readFile(QStringLiteral("src/reuniaodefamilia.eve")),
                 QByteArray("[Data]\r\nDia=5\r\nM\xEAs=OUT\r\nAno=2013\r\nHoraH=-5\r\nHoraM=30\r\n"
                            "[BASE]\r\nTitulo=Reuni\xE3o de Fam\xEDlia\r\n"));
        // A successful add shows exactly one message box, hides Form1 and enables Form2 again.
        QCOMPARE(app.boxes.shown, QStringList({QStringLiteral("message: Registrado!")}));
        QVERIFY(!Form1->isVisible());
        QVERIFY(Form2->isEnabled());

        // The fields keep their texts; the same title again is refused.
        Form2->NovoAvento1Click();
        QCOMPARE(control<QLineEdit>(Form1, "Edit2")->text(), QStringLiteral("Reunião de Família"));
        // "REUNIÃO DE FAMÍLIA" folds to "reuniaodefamilia", the same name as before, so the add is
        // refused; the window stays open, Form2 stays disabled, and only one file remains.
        control<QLineEdit>(Form1, "Edit2")->setText(QStringLiteral("REUNIÃO DE FAMÍLIA"));
        add();
        QCOMPARE(app.boxes.messages().last(), QStringLiteral("O evento já está registrado."));
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form2->isEnabled());
        QCOMPARE(eventFiles(app), QStringList({QStringLiteral("reuniaodefamilia.eve")}));
    }

    void foldedNamesDifferingOnlyInCaseAreOneEvent()
    {
        AppFixture app;
        app.start();
        // No menu click: add works on the defaults Form1 got at start, with only the title
        // changed. "Ação" folds to "açao" and "AÇÃO" to "aÇao", and the second is still refused.
        control<QLineEdit>(Form1, "Edit2")->setText(QStringLiteral("Ação"));
        add();
        control<QLineEdit>(Form1, "Edit2")->setText(QStringLiteral("AÇÃO"));
        add();
        QCOMPARE(app.boxes.messages(),
                 QStringList({QStringLiteral("Registrado!"), QStringLiteral("O evento já está registrado.")}));
        QCOMPARE(eventFiles(app), QStringList({QStringLiteral("açao.eve")}));
    }

    void blankChecks()
    {
        AppFixture app;
        app.start();
        Form2->NovoAvento1Click();
        // With all six fields empty, the add shows one blank-fields message, writes no file and
        // keeps the window open.
        fill({}, {}, {}, {}, {}, {});
        add();
        QCOMPARE(app.boxes.messages(), QStringList({QStringLiteral("Há campos em branco.")}));
        QCOMPARE(eventFiles(app), QStringList());
        QVERIFY(Form1->isVisible());

        // Only the title empty: recorded as ".eve".
        fill(QStringLiteral("1"), QStringLiteral("JAN"), QStringLiteral("2014"), {}, QStringLiteral("30"), {});
        add();
        QCOMPARE(
            app.readFile(QStringLiteral("src/.eve")),
            QByteArray("[Data]\r\nDia=1\r\nM\xEAs=JAN\r\nAno=2014\r\nHoraH=30\r\nHoraM=\r\n[BASE]\r\nTitulo=\r\n"));
    }

    void titlesThatLeaveTheEventFolder_data()
    {
        QTest::addColumn<QString>("title");
        // Each title has ".." steps that would take the path from src up into the app folder;
        // "../" folds to a path ending in "/.eve", which is a hidden name, hence QDir::Hidden in
        // the listings.
        QTest::newRow("parent") << "../version";
        QTest::newRow("deeper") << "a/../../x";
        QTest::newRow("parent folder itself") << "../";
    }

    void titlesThatLeaveTheEventFolder()
    {
        QFETCH(QString, title);
        AppFixture app;
        app.start();
        const QByteArray cfg = app.readFile(QStringLiteral("version.cfg"));
        // src/a is created so "a/../../x" has a real first step and only the ".." steps can take
        // it out.
        QDir().mkpath(app.folder() + QStringLiteral("src/a"));
        Form2->NovoAvento1Click();
        control<QLineEdit>(Form1, "Edit2")->setText(title);
        add();
        // The error names the path toFile builds from the title, and the folder checks that follow
        // confirm nothing was written beside version.cfg or over it.
        QCOMPARE(app.boxes.errors(), QStringList({QStringLiteral("Unable to write to ") + toFile(title) + u'.'}));
        QCOMPARE(QDir(app.folder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("version.cfg")}));
        QCOMPARE(eventFiles(app), QStringList());
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")), cfg);
        QVERIFY(Form1->isVisible());
    }

    void titleIntoAnExistingSubfolder()
    {
        AppFixture app;
        app.start();
        // The folder "casa" exists, so "Casa/Reforma" folds to "casa/reforma" and the file is
        // written inside it. "Rua/Festa" has no src/rua folder, and add reports a write error
        // instead of creating one.
        QDir().mkpath(app.folder() + QStringLiteral("src/casa"));
        control<QLineEdit>(Form1, "Edit2")->setText(QStringLiteral("Casa/Reforma"));
        add();
        QVERIFY(QFileInfo::exists(app.folder() + QStringLiteral("src/casa/reforma.eve")));
        control<QLineEdit>(Form1, "Edit2")->setText(QStringLiteral("Rua/Festa"));
        add();
        QCOMPARE(app.boxes.errors(),
                 QStringList({QStringLiteral("Unable to write to ") + toFile(QStringLiteral("Rua/Festa")) + u'.'}));
    }

    void refusedWriteKeepsTheWindowAsItIs()
    {
        AppFixture app;
        app.start();
        openWithFesta();
        // The skip message ties the lock to chattr +i; where the lock cannot be set, the test is
        // skipped rather than failed.
        ImmutableFolder lock(app.folder() + QStringLiteral("src"));
        if (!lock.ok())
            QSKIP("chattr +i is not available here");
        add();
        // This message carries native separators, while toFile's paths elsewhere are compared as
        // built.
        QCOMPARE(app.boxes.shown,
                 QStringList({QStringLiteral("error: Unable to write to ") +
                              QDir::toNativeSeparators(app.folder() + QStringLiteral("src/festa.eve")) + u'.'}));
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form2->isEnabled());
        // After a refused write, the window keeps every text, so the user can retry without typing
        // again.
        QCOMPARE(control<QLineEdit>(Form1, "Edit2")->text(), QStringLiteral("Festa"));
        QCOMPARE(control<QLineEdit>(Form1, "Edit4")->text(), QStringLiteral("15"));
        QCOMPARE(eventFiles(app), QStringList());
    }

    // The disk fills up after the first keys went in: no half event is left
    // behind to claim later that it is registered, and no "Registrado!".
    void eventCutShortLeavesNoFile()
    {
        AppFixture app;
        app.start();
        openWithFesta();
        int writes = 0;
        {
            // The counter is captured by reference so each Write step increments the same value;
            // every other step, and every write but the third, returns 0.
            platform::Override<platform::FileFaults> faults([&writes](platform::FileFaults::Step at) {
                // The third key's write is refused.
                return at == platform::FileFaults::Write && ++writes == 3 ? ENOSPC : 0;
            });
            // The braces limit the override's lifetime to this one add, so the add after the block
            // writes with no injected fault.
            add();
        }
        QCOMPARE(app.boxes.shown,
                 QStringList({QStringLiteral("error: Unable to write to ") +
                              QDir::toNativeSeparators(app.folder() + QStringLiteral("src/festa.eve")) + u'.'}));
        QCOMPARE(eventFiles(app), QStringList());
        QVERIFY(Form1->isVisible());

        add(); // the same event once the disk has room again
        // messages() holds only message boxes, so the earlier error box is not in it; the single
        // "Registrado!" shows the retry succeeded.
        QCOMPARE(app.boxes.messages(), QStringList({QStringLiteral("Registrado!")}));
        QCOMPARE(eventFiles(app), QStringList({QStringLiteral("festa.eve")}));
    }

    // Each list opens on the row its box shows, at the first opening and after
    // a typed text; a text of no entry leaves the text as it is typed.
    void listsOpenOnTheShownRow()
    {
        AppFixture app;
        app.start();
        Form2->NovoAvento1Click();
        auto *month = control<QComboBox>(Form1, "ComboBox1");
        auto *year = control<QComboBox>(Form1, "ComboBox2");
        // The row is read from the popup's view while it is shown, then the popup is closed so the
        // next call starts from a closed box.
        const auto openRow = [](QComboBox *box) {
            box->showPopup();
            const int row = box->view()->currentIndex().row();
            box->hidePopup();
            return row;
        };
        // Rows count from JAN = 0, so OUT is 9 and MAR is 2; years count from 2013 = 0, so a typed
        // "2020" is row 2020 − 2013 = 7.
        QCOMPARE(openRow(month), 9); // "OUT"
        QCOMPARE(openRow(year), 0);  // "2013"
        month->setEditText(QStringLiteral("MAR"));
        year->lineEdit()->clear();
        QTest::keyClicks(year->lineEdit(), QStringLiteral("2020"));
        QCOMPARE(openRow(month), 2);
        QCOMPARE(openRow(year), 7);
        month->lineEdit()->clear();
        // The lowercase "mar" matches no entry, so it is not replaced by "MAR".
        QTest::keyClicks(month->lineEdit(), QStringLiteral("mar"));
        QCOMPARE(month->currentText(), QStringLiteral("mar"));
    }

    void closeBoxGivesTheMainWindowBack()
    {
        AppFixture app;
        app.start();
        Form2->NovoAvento1Click();
        QVERIFY(!Form2->isEnabled());
        // Closing the window by its close box gives the same end state as a successful add: Form2
        // is enabled and Form1 is hidden.
        Form1->close();
        QVERIFY(Form2->isEnabled());
        QVERIFY(!Form1->isVisible());
    }

    // Each row: the hour and minute texts, then what each of the next runs
    // of the correction leaves in them.
    void correction_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("runs"); // the texts after each run, split by "|"
        // Traces: 23:60 turns the minute into 00 and raises the hour to 24, and the next run takes
        // 24 to 00. The excess of 75 is dropped, not carried, giving 11:00. Each run takes 24 off
        // a large hour once: 99, 75, 51, 27, 03. Negative hours and empty minutes are left alone.
        // In the 3:99 row, the first run only pads to "03", and the wrap waits for the next run.
        QTest::newRow("minute overflow") << "23"
                                         << "60" << QStringLiteral("24:00|00:00|00:00");
        QTest::newRow("any excess") << "10"
                                    << "75" << QStringLiteral("11:00|11:00");
        QTest::newRow("large hour") << "99"
                                    << "10" << QStringLiteral("75:10|51:10|27:10|03:10|03:10");
        QTest::newRow("negative") << "-5"
                                  << "30" << QStringLiteral("-5:30|-5:30");
        QTest::newRow("empty minute") << "30"
                                      << "" << QStringLiteral("30:|30:");
        QTest::newRow("single digits") << "7"
                                       << "5" << QStringLiteral("07:05|07:05");
        QTest::newRow("single digit blocks the wrap") << "3"
                                                      << "99" << QStringLiteral("03:99|04:00");
        QTest::newRow("fine") << "12"
                              << "34" << QStringLiteral("12:34");
    }

    void correction()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, runs);
        for (const QString &expected : runs.split(u'|')) {
            // correctTime changes hour and minute in place, so each split part is the state after
            // one more run.
            correctTime(hour, minute);
            QCOMPARE(hour + u':' + minute, expected);
        }
    }

    void correctionRunsOnItsTimerEvenHidden()
    {
        AppFixture app;
        app.start();
        QVERIFY(!Form1->isVisible());
        control<QLineEdit>(Form1, "Edit3")->setText(QStringLiteral("23"));
        control<QLineEdit>(Form1, "Edit4")->setText(QStringLiteral("60"));
        // Reaching "0000" needs two runs (23:60, then 24:00, then 00:00), so within 3.5 s the
        // timer must fire at least twice while Form1 is hidden.
        QTRY_COMPARE_WITH_TIMEOUT(control<QLineEdit>(Form1, "Edit3")->text() +
                                      control<QLineEdit>(Form1, "Edit4")->text(),
                                  QStringLiteral("0000"), 3500);
    }

    void badTextIsReportedOnce()
    {
        AppFixture app;
        app.start();
        // guarded turns what the timer tick raises into an error box, so each bad text read shows
        // up in errors().
        const auto run = [] { guarded([] { Form1->correctionTimer(); }); };
        control<QLineEdit>(Form1, "Edit3")->setText(QStringLiteral("1x"));
        control<QLineEdit>(Form1, "Edit4")->setText(QStringLiteral("61"));
        // The three runs on "1x" leave a single error, so the same bad text is reported only once.
        run(); // the minute is made "00" before the bad hour is met
        QCOMPARE(control<QLineEdit>(Form1, "Edit4")->text(), QStringLiteral("00"));
        run();
        run();
        QCOMPARE(app.boxes.errors(), QStringList({QStringLiteral("'1x' is not a valid integer value.")}));

        // "2y" is a new text and is reported once over two runs. The valid "25" then becomes "01"
        // (25 − 24 = 1, padded), and setting "2y" again after it is reported again, which gives
        // the two "2y" entries.
        control<QLineEdit>(Form1, "Edit3")->setText(QStringLiteral("2y"));
        run();
        run();
        control<QLineEdit>(Form1, "Edit3")->setText(QStringLiteral("25"));
        run();
        QCOMPARE(control<QLineEdit>(Form1, "Edit3")->text(), QStringLiteral("01"));
        control<QLineEdit>(Form1, "Edit3")->setText(QStringLiteral("2y"));
        run();
        QCOMPARE(app.boxes.errors(),
                 QStringList({QStringLiteral("'1x' is not a valid integer value."),
                              QStringLiteral("'2y' is not a valid integer value."),
                              QStringLiteral("'2y' is not a valid integer value.")}));
    }
};

// QTEST_MAIN creates the QApplication and runs the slots in order; each test builds its own
// AppFixture. The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(EventsTest)
#include "tst_events.moc"
