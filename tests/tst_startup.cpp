// Start-up, the settings it writes on a first run, the main window's layout,
// menus and simple commands, and the two ways out.
#include "app/events/Unit1.h"
#include "app/lock/Unit3.h"
#include "app/look/Dialogs.h"
#include "app/main/Calendar.h"
#include "app/main/Unit2.h"
#include "app/shell/Application.h"
#include "app/shell/Guard.h"
#include "app/updates/Unit4.h"
#include "platform/OrvaneError.h"
#include "platform/files/ProgramFolder.h"
#include "platform/settings/Profile.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace {

// The main window's log lines from ListBox3, in display order.
QStringList logLines()
{
    QStringList lines;
    for (int i = 0; i < control<QListWidget>(Form2, "ListBox3")->count(); ++i)
        lines << control<QListWidget>(Form2, "ListBox3")->item(i)->text();
    return lines;
}

// Menu captions in order, with each separator as "-", so the whole shape of a menu compares as one
// string list.
QStringList captions(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole test run, before any fixture starts the program.
    void initTestCase()
    {
        QApplication *app = qApp;
        startup::prepareApplication(*app);
    }

    // Runs after every test. Each fixture must leave all four window pointers null when it is
    // destroyed, so a window left behind fails the test that left it.
    void cleanup() { QVERIFY(Form2 == nullptr && Form1 == nullptr && Form3 == nullptr && Form4 == nullptr); }

    void firstRunWritesTheFourSectionsInOrder()
    {
        AppFixture app;
        app.start();
        // firstRunBytes is the whole file that a first run writes. The run also creates the src
        // folder and shows no box at all.
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")), firstRunBytes);
        QVERIFY(QFileInfo(app.folder() + QStringLiteral("src")).isDir());
        QCOMPARE(app.boxes.shown, QStringList());

        QCOMPARE(Form2->dwPanel(0)->text(), QStringLiteral("Seu Signo:"));
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("NULL"));
        QCOMPARE(Form2->dwPanel(2)->text(), QStringLiteral("Fase: 1.0.0"));
        QCOMPARE(Form2->dwPanel(3)->text(), QStringLiteral("21/10/2013"));
        // Each start-up log line is the time, then "> ", then the text.
        QCOMPARE(logLines(),
                 QStringList({QStringLiteral("14:05:09> Carregando módulos."),
                              QStringLiteral("14:05:09> Módulos carregados.")}));
        QCOMPARE(tvdia, 15);
        QCOMPARE(tvmes, QStringLiteral("10"));
        QCOMPARE(tvano, 2013);
        QCOMPARE(realpass, QStringLiteral("580vqm"));
        // The hour list holds 24 entries and the minute list 60. Minutes are zero-padded, so entry
        // 7 reads "07".
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->count(), 24);
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->count(), 60);
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->itemText(23), QStringLiteral("23"));
        QCOMPARE(control<QComboBox>(Form2, "ComboBox2")->itemText(7), QStringLiteral("07"));
        // After start only the tick timer runs; alert stays stopped until something starts it.
        QVERIFY(Form2->tick->isActive());
        QVERIFY(!Form2->alert->isActive());
    }

    void windowsAreCreatedHiddenWithTheirCaptions()
    {
        AppFixture app;
        app.start();
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Orvane Utilies [1.0.0]"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Novo Evento"));
        QCOMPARE(Form3->windowTitle(), QStringLiteral("ScreenBloqu"));
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Download"));
        // start() builds all four windows, and none is shown until a test shows it.
        for (QWidget *w : QList<QWidget *>{Form2, Form1, Form3, Form4})
            QVERIFY(!w->isVisible());
        QVERIFY(dialogs::appTitle().startsWith(QStringLiteral("Orvane ")));
    }

    void laterStartReadsTheStoredValuesAndWritesNothing()
    {
        AppFixture app;
        // This file has no [Date] section. The start takes Fase and the sign from it, writes
        // nothing back, and leaves tvdia and tvano at 0.
        const QByteArray stored = "[Version]\r\nFase=2.0 beta\r\n[Signo]\r\nN=2\r\n[Personal]\r\nPass=x\r\n";
        app.writeFile(QStringLiteral("version.cfg"), stored);
        app.writeFile(QStringLiteral("src/festa.eve"), "[BASE]\r\nTitulo=Festa\r\n");
        app.start();
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")), stored);
        QCOMPARE(app.readFile(QStringLiteral("src/festa.eve")), QByteArray("[BASE]\r\nTitulo=Festa\r\n"));
        QCOMPARE(Form2->dwPanel(1)->text(), QStringLiteral("Touro"));
        QCOMPARE(Form2->dwPanel(2)->text(), QStringLiteral("Fase: 2.0 beta"));
        QCOMPARE(tvdia, 0);
        QCOMPARE(tvano, 0);
        // No [Date] "Month": the new-event window cannot read its month.
        QCOMPARE(app.boxes.errors(), QStringList({QStringLiteral("'' is not a valid integer value.")}));
    }

    void firstRunInAReadOnlyFolder()
    {
        AppFixture app;
        // The folder is locked before start, so the very first write fails.
        ImmutableFolder lock(app.folder());
        if (!lock.ok())
            QSKIP("chattr +i is not available here");
        app.start();
        const QString refused = QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(app.cfgPath()) + u'.';
        // Main window's first write, the new-event window's empty month, the
        // lock window's password write.
        QCOMPARE(app.boxes.errors(),
                 QStringList({refused, QStringLiteral("'' is not a valid integer value."), refused}));
        // The settings file is never created. The Fase panel is empty, the log has one line and
        // the hour list has none, while realpass keeps the value a first run would store.
        QVERIFY(!QFileInfo::exists(app.cfgPath()));
        QCOMPARE(Form2->dwPanel(2)->text(), QStringLiteral("Fase:"));
        QCOMPARE(logLines().size(), 1);
        QCOMPARE(control<QComboBox>(Form2, "ComboBox1")->count(), 0);
        QCOMPARE(realpass, QStringLiteral("580vqm"));
        // The main window still opens visible and enabled, and Button1 then reports the empty
        // Fase.
        Form2->show();
        QVERIFY(Form2->isVisible() && Form2->isEnabled());
        Form2->Button1Click();
        QCOMPARE(app.boxes.messages(), QStringList({QStringLiteral("Programa ainda em fase: ")}));
    }

    // Window managers shorten a caption that does not fit the box's frame:
    // every kind of box is wide enough for the program's title in the bold
    // title face, with room for the frame's icon and buttons.
    void boxesFitTheirCaption()
    {
        // The caption's width in the bold system title font. The test leaves 100 pixels beyond it
        // for the frame's icon and buttons.
        QFont face = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        face.setBold(true);
        const int caption = QFontMetrics(face).horizontalAdvance(dialogs::appTitle());
        QList<int> widths;
        // Each box is modal and blocks the call that opens it. A timer firing every 20 ms
        // therefore records the frame width of whichever modal dialog is up, then rejects it.
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()); box && box->isVisible()) {
                widths << box->frameGeometry().width();
                box->reject();
            }
        });
        closer.start(20);
        dialogs::message(QStringLiteral("Ok"));
        dialogs::error(QStringLiteral("Erro"));
        // Rejecting the input box still returns its default text, "24".
        QCOMPARE(dialogs::input(QStringLiteral("INFO"), QStringLiteral("Dia?"), QStringLiteral("24")),
                 QStringLiteral("24"));
        // message, error and input each open one box, so there are three widths.
        QCOMPARE(widths.size(), 3);
        for (const int width : widths)
            QVERIFY2(width >= caption + 100,
                     qPrintable(QStringLiteral("%1 for a caption of %2").arg(width).arg(caption)));
    }

    // Settings files the program did not write itself: it starts, and a later
    // write keeps whatever the user had.
    void startsWithAnyConfigFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectedFase");
        QTest::addColumn<QString>("expectedPass");
        // Binary garbage yields no keys, so the built-in Fase and Pass are used, and Pass is then
        // written to the file.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\x01=\x02\r\n\x80\x9d", 11) << "1.0.0"
                                        << "580vqm";
        QTest::newRow("LF only") << QByteArray("[Version]\nFase=3\n[Personal]\nPass=abc\n") << "3"
                                 << "abc";
        QTest::newRow("no final line end") << QByteArray("[Version]\r\nFase=3\r\n[Personal]\r\nPass=abc") << "3"
                                           << "abc";
        // The BOM before the first header is skipped. With repeated sections and keys the first
        // value, "a", wins, and a 5000-character value is cut to 2047 characters.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[Version]\r\nFase=três\r\n") << "três"
                                   << "580vqm";
        QTest::newRow("repeated sections and keys")
            << QByteArray("[Version]\r\nFase=a\r\nFase=b\r\n[Version]\r\nFase=c\r\n") << "a"
            << "580vqm";
        QTest::newRow("5000-character value")
            << (QByteArray("[Version]\r\nFase=") + QByteArray(5000, 'f') + "\r\n") << QString(2047, u'f') << "580vqm";
    }

    void startsWithAnyConfigFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expectedFase);
        QFETCH(QString, expectedPass);
        AppFixture app;
        app.writeFile(QStringLiteral("version.cfg"), content);
        app.start();
        QCOMPARE(fase, expectedFase);
        QCOMPARE(realpass, expectedPass);
        QVERIFY(Form2 && Form1 && Form3 && Form4);
        // A later write keeps what was there: every line of the old file that
        // is not a key the program rewrote is still in the file.
        const QByteArray after = app.readFile(QStringLiteral("version.cfg"));
        // Only lines without '=' are checked, that is section headers and garbage, since key lines
        // may be rewritten with new values. A line that starts with the BOM is left out of the
        // check.
        for (const QByteArray &line : content.split('\n')) {
            const QByteArray l = line.trimmed();
            if (!l.isEmpty() && !l.contains('=') && !l.startsWith("\xEF\xBB\xBF"))
                QVERIFY2(after.contains(l), l.constData());
        }
        // Pass read back from disk matches what the program used, whether it came from the file or
        // from the first-run default.
        QCOMPARE(platform::profile::readString(app.cfgPath(), QStringLiteral("Personal"), QStringLiteral("Pass")),
                 expectedPass);
    }

    void hugeConfigFile()
    {
        AppFixture app;
        // Builds over 10 MiB of lines, each key named after the buffer's size at that point so
        // that no key repeats.
        QByteArray big = "[Version]\r\nFase=1.0.0\r\n[Filler]\r\n";
        while (big.size() < 10 * 1024 * 1024)
            big += "k" + QByteArray::number(big.size()) + "=0123456789012345678901234567890123456789\r\n";
        app.writeFile(QStringLiteral("version.cfg"), big);
        app.start();
        QCOMPARE(fase, QStringLiteral("1.0.0"));
        const QByteArray after = app.readFile(QStringLiteral("version.cfg"));
        // Only the [Personal] section is appended. sizeof counts the literal's terminating null,
        // so minus 1 gives the 25 bytes actually added, and the old content must remain an exact
        // prefix.
        QCOMPARE(after.size(), big.size() + qsizetype(sizeof("[Personal]\r\nPass=580vqm\r\n") - 1));
        QVERIFY(after.startsWith(big));
    }

    void configThatIsAFolder()
    {
        AppFixture app;
        // mkpath turns version.cfg into a directory, so every write to it is refused.
        QDir().mkpath(app.cfgPath());
        app.start();
        const QString refused = QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(app.cfgPath()) + u'.';
        // Only the first and last errors are checked, and both must be refusals. The directory is
        // left in place.
        QCOMPARE(app.boxes.errors().first(), refused);
        QCOMPARE(app.boxes.errors().last(), refused);
        QVERIFY(QFileInfo(app.cfgPath()).isDir());
    }

    void layoutOfTheMainWindow()
    {
        AppFixture app;
        app.start();
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        // The client area is 779 wide and 436 high: the 455-pixel height less the 19-pixel status
        // bar.
        QCOMPARE(control<QWidget>(Form2, "client")->size(), QSize(779, 455 - 19));
        QCOMPARE(control<QStatusBar>(Form2, "dw")->height(), 19);
        QCOMPARE(control<QFrame>(Form2, "Panel4")->height(), 41);
        // Panel4 sits flush with the client's bottom edge.
        QCOMPARE(control<QFrame>(Form2, "Panel4")->geometry().bottom() + 1,
                 control<QWidget>(Form2, "client")->height());
        // The left column is 185 wide and as tall as the client less Panel4, 455 - 19 - 41 = 395.
        // Panel1 mirrors it at the right edge, at x = 779 - 185 = 594.
        QCOMPARE(control<QGroupBox>(Form2, "GroupBox1")->geometry(), QRect(0, 0, 185, 455 - 19 - 41));
        QCOMPARE(control<QFrame>(Form2, "Panel1")->geometry(), QRect(779 - 185, 0, 185, 455 - 19 - 41));
        QCOMPARE(control<QPushButton>(Form2, "Button1")->height(), 25);
        QCOMPARE(control<QPushButton>(Form2, "Button1")->text(), QStringLiteral("Ainda não"));
        // Panel2 and Panel3 have fixed positions and are hidden at start.
        QCOMPARE(control<QFrame>(Form2, "Panel2")->geometry(), QRect(344, 141, 194, 113));
        QCOMPARE(control<QFrame>(Form2, "Panel3")->geometry(), QRect(296, 167, 226, 55));
        QVERIFY(!control<QFrame>(Form2, "Panel2")->isVisible() && !control<QFrame>(Form2, "Panel3")->isVisible());
        QCOMPARE(Form2->dwPanel(0)->width(), 80);
        QCOMPARE(Form2->dwPanel(1)->width(), 150);
        QCOMPARE(Form2->dwPanel(2)->width(), 300);
        QCOMPARE(Form2->font().pixelSize(), 11);

        // Resizing gives the centre the difference; the columns and the
        // floating panels keep their sizes and places.
        Form2->resize(Form2->width() + 200, Form2->height() + 100);
        // QTRY_COMPARE waits for the layout to follow the resize. The column gains the full 100
        // and becomes 495 high, and Panel1 moves right by 200, to 794.
        QTRY_COMPARE(control<QGroupBox>(Form2, "GroupBox1")->height(), 455 - 19 - 41 + 100);
        QCOMPARE(control<QGroupBox>(Form2, "GroupBox1")->width(), 185);
        QCOMPARE(control<QFrame>(Form2, "Panel1")->geometry().left(), 779 + 200 - 185);
        QCOMPARE(control<QFrame>(Form2, "Panel4")->height(), 41);
        QCOMPARE(control<QFrame>(Form2, "Panel2")->geometry(), QRect(344, 141, 194, 113));
    }

    void menusAndPopups()
    {
        AppFixture app;
        app.start();
        const QList<QAction *> top = control<QMenuBar>(Form2, "MainMenu1")->actions();
        QCOMPARE(captions(top), QStringList({QStringLiteral("Vida"), QStringLiteral("Atualizações")}));
        // vida[3] is Datas and vida[4] is Super Bloqueio, and each has its own submenu.
        const QList<QAction *> vida = top[0]->menu()->actions();
        QCOMPARE(captions(vida),
                 QStringList({QStringLiteral("Novo Avento [OFF]"), QStringLiteral("Novo Alarme"),
                              QStringLiteral("Novo Amigo [OFF]"), QStringLiteral("Datas"),
                              QStringLiteral("Super Bloqueio"), QStringLiteral("-"), QStringLiteral("Sair")}));
        QCOMPARE(captions(vida[3]->menu()->actions()),
                 QStringList({QStringLiteral("Signo"), QStringLiteral("Trocar")}));
        QCOMPARE(captions(vida[4]->menu()->actions()),
                 QStringList({QStringLiteral("Alterar Senha"), QStringLiteral("-"), QStringLiteral("Bloquear")}));
        QCOMPARE(captions(top[1]->menu()->actions()),
                 QStringList({QStringLiteral("Procurar"), QStringLiteral("Atualizar")}));
        QCOMPARE(captions(Form2->PopupMenu1->actions()),
                 QStringList({QStringLiteral("Novo"), QStringLiteral("Remover"), QStringLiteral("Limpar")}));
        QCOMPARE(captions(Form2->PopupMenu2->actions()), QStringList({QStringLiteral("Limpar")}));
        // Every item of both top menus is enabled, including the ones marked [OFF].
        for (QAction *a : vida + top[1]->menu()->actions())
            QVERIFY(a->isEnabled());

        // The two items without a command change nothing.
        const QStringList before = logLines();
        control<QAction>(Form2, "NovoAmigo1")->trigger();
        control<QAction>(Form2, "Verificar1")->trigger();
        QCOMPARE(logLines(), before);
        QCOMPARE(app.boxes.shown, QStringList());
        // Form2 is still enabled, so neither item opened a modal window.
        QVERIFY(!Form1->isVisible() && Form2->isEnabled());
    }

    void intToMonth_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("month");
        // Month numbers 1 to 12 map to three-letter Portuguese abbreviations; 0, 13 and -1 give
        // "NULL".
        QTest::newRow("1") << 1 << "JAN";
        QTest::newRow("2") << 2 << "FEV";
        QTest::newRow("3") << 3 << "MAR";
        QTest::newRow("4") << 4 << "ABR";
        QTest::newRow("5") << 5 << "MAI";
        QTest::newRow("6") << 6 << "JUN";
        QTest::newRow("7") << 7 << "JUL";
        QTest::newRow("8") << 8 << "AGO";
        QTest::newRow("9") << 9 << "SET";
        QTest::newRow("10") << 10 << "OUT";
        QTest::newRow("11") << 11 << "NOV";
        QTest::newRow("12") << 12 << "DEZ";
        QTest::newRow("0") << 0 << "NULL";
        QTest::newRow("13") << 13 << "NULL";
        QTest::newRow("-1") << -1 << "NULL";
    }

    void intToMonth()
    {
        QFETCH(int, number);
        QFETCH(QString, month);
        QCOMPARE(IntToMonth(number), month);
    }

    void simpleCommands()
    {
        AppFixture app;
        app.start();
        // A real mouse click on Button1 reports the current Fase in a message box.
        QTest::mouseClick(control<QPushButton>(Form2, "Button1"), Qt::LeftButton);
        QCOMPARE(app.boxes.messages(), QStringList({QStringLiteral("Programa ainda em fase: 1.0.0")}));

        control<QAction>(Form2, "Limpar2")->trigger();
        QCOMPARE(control<QListWidget>(Form2, "ListBox3")->count(), 0);
        control<QAction>(Form2, "Limpar2")->trigger(); // an empty log stays empty
        // stampedLine puts the time and "> " in front of the text, here 14:05:09.
        Form2->appendLog(stampedLine(QStringLiteral("x")));
        QCOMPARE(control<QListWidget>(Form2, "ListBox3")->item(0)->text(), QStringLiteral("14:05:09> x"));

        // Opening the new-event window disables the main window, and closing the new-event window
        // enables it again.
        control<QAction>(Form2, "NovoAvento1")->trigger();
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form2->isEnabled());
        Form1->close();
        QVERIFY(!Form1->isVisible());
        QVERIFY(Form2->isEnabled());
    }

    // Whatever a handler throws ends it in the error box, even when the box
    // itself fails; the handler count is back at zero either way, so an end
    // asked for meanwhile still comes.
    void guardEndsEveryHandler_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("boxFails");
        QTest::addColumn<QString>("shown");
        QTest::newRow("program error") << "program" << false << "Sem acesso a x.";
        QTest::newRow("library error") << "library" << false << "bad_alloc.";
        QTest::newRow("unknown") << "unknown" << false << "Erro desconhecido.";
        QTest::newRow("program error, failing box") << "program" << true << "Sem acesso a x.";
        QTest::newRow("unknown, failing box") << "unknown" << true << "Erro desconhecido.";
    }

    void guardEndsEveryHandler()
    {
        QFETCH(QString, kind);
        QFETCH(bool, boxFails);
        QFETCH(QString, shown);
        // boxes records the boxes shown during this test. With boxFails set, its message hook
        // throws 7 for every box.
        ScriptedDialogs boxes;
        if (boxFails)
            boxes.onMessage = [](const QString &) { throw 7; };
        int quits = 0;
        // watchTheEnd counts each quit, and the count is checked once guarded returns.
        const platform::Override<QuitAction> watchTheEnd([&] { ++quits; });
        int inside = -1;
        guarded([&] {
            // While the handler runs, the count of running handlers is 1.
            inside = runningHandlers();
            quitWhenIdle(); // waits for the handler to end
            if (kind == u"program")
                throw OrvaneError(QStringLiteral("Sem acesso a x"));
            if (kind == u"library")
                throw std::runtime_error("bad_alloc");
            throw 42;
        });
        // After the handler, the count is back at 0 and the quit requested inside it has happened
        // exactly once.
        QCOMPARE(inside, 1);
        QCOMPARE(runningHandlers(), 0);
        QCOMPARE(quits, 1);
        // OrvaneError's text and std::exception's what() are both shown with a full stop added.
        // Anything else thrown shows "Erro desconhecido.", and the error is recorded even when the
        // box throws.
        QCOMPARE(boxes.errors(), QStringList{shown});
    }

    void errorBoxFullStopRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // A full stop is added unless the text already ends in '.', '!', ')' or '-'. Texts ending
        // in '/' or in a letter, accented ones included, get one, and empty text stays empty.
        QTest::newRow("letter") << "Falhou"
                                << "Falhou.";
        QTest::newRow("full stop") << "Falhou."
                                   << "Falhou.";
        QTest::newRow("exclamation") << "Falhou!"
                                     << "Falhou!";
        QTest::newRow("closing parenthesis") << "(x)"
                                             << "(x)";
        QTest::newRow("hyphen") << "a-"
                                << "a-";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("accented") << "ação"
                                  << "ação.";
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorBoxFullStopRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(dialogs::errorBoxText(text), shown);
    }

    void sairHidesThreeWindowsPausesAndCloses()
    {
        AppFixture app;
        app.start();
        Form2->show();
        Form1->show();
        Form2->alert->start();
        QElapsedTimer t;
        t.start();
        control<QAction>(Form2, "Sair1")->trigger();
        // Sair pauses for at least a second, then Form1, Form2 and Form3 are all hidden and alert
        // is stopped.
        QVERIFY(t.elapsed() >= 1000);
        QVERIFY(!Form1->isVisible() && !Form2->isVisible() && !Form3->isVisible());
        QVERIFY(!Form2->alert->isActive());
    }

    void closeBoxEndsAtOnce()
    {
        AppFixture app;
        app.start();
        Form2->show();
        Form2->alert->start();
        QElapsedTimer t;
        t.start();
        // close() succeeds within 500 ms, with no pause, and it also stops alert.
        QVERIFY(Form2->close());
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form2->alert->isActive());
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
