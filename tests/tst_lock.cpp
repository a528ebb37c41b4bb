// The screen lock: the lock window's placement, password and unlock attempt,
// and the two commands of the main window that drive it.
#include "app/events/Unit1.h"
#include "app/lock/LockDesktop.h"
#include "app/lock/Unit3.h"
#include "app/look/Dialogs.h"
#include "app/main/Unit2.h"
#include "app/shell/Application.h"
#include "app/shell/Guard.h"
#include "platform/desktop/InputGrab.h"
#include "platform/desktop/Topmost.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/settings/Profile.h"
#include "platform/time/Regional.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <optional>

namespace {

const QString factory = QStringLiteral("580vqm");
const QString wrongBox = QStringLiteral("ERRO: SENHA INCORRETA!");
const QString notGivenBack = QStringLiteral("As senhas não conferem!");
const QString mismatch = QStringLiteral("Houve um erro!");
const QString blanks = QStringLiteral("Alguns espaços estvam em branco!");

QByteArray configWithPass(const QByteArray &pass)
{
    // [Version] Fase keeps the main window's first-run defaults out of the way.
    QByteArray bytes = "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n";
    if (!pass.isNull())
        bytes += "[Personal]\r\nPass=" + pass + "\r\n";
    return bytes;
}

QString storedPass(const AppFixture &app)
{
    return platform::profile::readString(app.cfgPath(), QStringLiteral("Personal"), QStringLiteral("Pass"));
}

QLineEdit *edit1() { return control<QLineEdit>(Form3, "Edit1"); }

bool isLocked()
{
    return Form3->isVisible() && platform::isTopmost(Form3->windowHandle()) && !Form2->isEnabled() &&
        !Form1->isEnabled() && Form3->tick2->isActive();
}

bool isUnlocked()
{
    return !Form3->isVisible() && !platform::isTopmost(Form3->windowHandle()) && Form2->isEnabled() &&
        Form1->isEnabled() && !Form3->tick2->isActive();
}

// "Bloquear", answered with `answer` (nullopt: Cancel).
void lockWith(AppFixture &app, std::optional<QString> answer)
{
    app.boxes.answer(std::move(answer));
    control<QAction>(Form2, "Bloquear1")->trigger();
}

// Locks with the right password and waits until the lock is the active window,
// which its Enter binding needs.
void lock(AppFixture &app)
{
    Form2->show();
    lockWith(app, realpass);
    QVERIFY(isLocked());
    // The offscreen platform keeps its focus window across a hide and so
    // never reports a second activation; a window manager would.
    QApplication::setActiveWindow(Form3);
    QVERIFY(QTest::qWaitForWindowActive(Form3));
}

// A close request as the window system delivers it: spontaneous, to the
// platform window, which hands it on to the widget.
bool windowSystemClose(QWidget *window)
{
    QCloseEvent request;
    QSpontaneKeyEvent::setSpontaneous(&request);
    QCoreApplication::instance()->notify(window->windowHandle(), &request);
    return request.isAccepted();
}

void pressEnter(Qt::Key key = Qt::Key_Return, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Form3, key, modifiers);
}

} // namespace

class LockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startup::prepareApplication(*qApp); }

    void cleanup()
    {
        QVERIFY(Form2 == nullptr && Form3 == nullptr);
        QCOMPARE(QApplication::topLevelWidgets(), QWidgetList());
    }

    // Each half is cut to a whole pixel, whatever decimal separator the
    // user's settings write numbers with.
    void panelPlacement_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("topLeft");
        for (const QChar separator : {QChar(u','), QChar(u'.')}) {
            const char s = char(separator.unicode());
            QTest::addRow("1366x768 (%c)", s) << separator << QSize(1366, 768) << QSize(394, 82) << QPoint(486, 343);
            QTest::addRow("1365x767 (%c)", s) << separator << QSize(1365, 767) << QSize(394, 82) << QPoint(485, 342);
            QTest::addRow("odd panel 493x103 (%c)", s)
                << separator << QSize(1366, 768) << QSize(493, 103) << QPoint(683 - 246, 384 - 51);
            QTest::addRow("odd both (%c)", s)
                << separator << QSize(1365, 767) << QSize(493, 103) << QPoint(682 - 246, 383 - 51);
        }
    }

    void panelPlacement()
    {
        QFETCH(QChar, separator);
        QFETCH(QSize, screen);
        QFETCH(QSize, panel);
        QFETCH(QPoint, topLeft);
        const platform::Override<platform::regional::Formats> regional({QString(), QString(), separator});
        QCOMPARE(panelPosition(screen, panel), topLeft);
    }

    void createdHiddenCoveringTheScreen()
    {
        AppFixture app;
        app.start();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(Form3->geometry(), QRect(QPoint(0, 0), screen));
        QVERIFY(Form3->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(control<QFrame>(Form3, "Panel1")->geometry(),
                 QRect(panelPosition(screen, QSize(394, 82)), QSize(394, 82)));
        QCOMPARE(control<QLabel>(Form3, "Label1")->text(), QStringLiteral("DIGITE A SENHA:"));
        QVERIFY(!Form3->isVisible() && !platform::isTopmost(Form3->windowHandle()));
        QVERIFY(!Form3->tick2->isActive());
        QCOMPARE(Form3->tick2->interval(), 300);
        QVERIFY(edit1()->isEnabled() && edit1()->text().isEmpty());

        edit1()->setText(QStringLiteral("abc"));
        QCOMPARE(edit1()->displayText(), QStringLiteral("***"));
        // Masked, and framed in the program's own style as any other edit,
        // not in the system's native one.
        QLineEdit plain(edit1()->parentWidget());
        plain.setPalette(edit1()->palette());
        plain.setAlignment(edit1()->alignment());
        plain.resize(edit1()->size());
        edit1()->clear();
        QCOMPARE(edit1()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
        QCOMPARE(edit1()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    void passwordAtStart_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("configAfter");
        QTest::newRow("no key") << configWithPass(QByteArray()) << factory << configWithPass("580vqm");
        QTest::newRow("empty") << configWithPass("") << factory << configWithPass("580vqm");
        QTest::newRow("only blanks") << configWithPass("   ") << factory << configWithPass("580vqm");
        QTest::newRow("stored") << configWithPass("Segredo 1") << "Segredo 1" << configWithPass("Segredo 1");
    }

    void passwordAtStart()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, password);
        QFETCH(QByteArray, configAfter);
        AppFixture app;
        app.writeFile(QStringLiteral("version.cfg"), config);
        app.start();
        QCOMPARE(realpass, password);
        QCOMPARE(app.readFile(QStringLiteral("version.cfg")), configAfter);
        QCOMPARE(app.boxes.shown, QStringList());
    }

    void rightPasswordUnlocksAndTheNextLockStartsClean()
    {
        AppFixture app;
        app.start();
        lock(app);
        QCOMPARE(QApplication::focusWidget(), edit1());
        // The lock belongs to no window: what is done to the main window
        // does not take it along.
        QVERIFY(Form3->windowHandle() && !Form3->windowHandle()->transientParent());
        // The keyboard is the lock's while it is up (on Windows, its keyboard
        // hook), wherever the system lets a program take it.
        QTRY_COMPARE(platform::inputHeld().keyboard, platform::grabsInput());

        QTest::keyClicks(edit1(), factory);
        QElapsedTimer attempt;
        attempt.start();
        pressEnter();
        QVERIFY(attempt.elapsed() >= 200);
        QVERIFY(isUnlocked());
        QVERIFY(edit1()->text().isEmpty() && !edit1()->isEnabled());
        QCOMPARE(app.boxes.shown, QStringList({QStringLiteral("input: Verificação | Digite a senha atual: | 580vqm")}));
        QVERIFY(!platform::inputHeld().keyboard);

        // No focus request once hidden.
        QTest::qWait(400);
        QVERIFY(!Form3->isVisible());

        const QPoint panelAt = control<QFrame>(Form3, "Panel1")->pos();
        lock(app);
        QCOMPARE(control<QFrame>(Form3, "Panel1")->pos(), panelAt);
        QVERIFY(edit1()->isEnabled() && edit1()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), edit1());
    }

    void wrongPasswordKeepsTheLock_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("one letter's case") << "580vqM";
        QTest::newRow("leading blank") << " 580vqm";
        QTest::newRow("trailing blank") << "580vqm ";
        QTest::newRow("empty") << "";
    }

    void wrongPasswordKeepsTheLock()
    {
        QFETCH(QString, typed);
        AppFixture app;
        app.start();
        lock(app);
        QTest::keyClicks(edit1(), typed);

        bool checking = false;
        app.boxes.onMessage = [&](const QString &) {
            checking = edit1()->text().isEmpty() && !edit1()->isEnabled() && isLocked();
        };
        pressEnter();
        QCOMPARE(app.boxes.messages(), QStringList({wrongBox}));
        QVERIFY(checking);
        QVERIFY(isLocked());
        QVERIFY(edit1()->isEnabled() && edit1()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), edit1());

        // The next try goes straight in.
        QTest::keyClicks(edit1(), factory);
        pressEnter();
        QVERIFY(isUnlocked());
    }

    void closeRequestWhileLockedIsRefused()
    {
        AppFixture app;
        app.start();
        lock(app);
        QTest::keyClicks(edit1(), QStringLiteral("58"));

        QVERIFY(!Form3->windowHandle()->close()); // as the window manager asks
        QVERIFY(!Form3->close());
        QTest::qWait(50);
        QVERIFY(isLocked());
        QCOMPARE(edit1()->text(), QStringLiteral("58"));
        QVERIFY(edit1()->isEnabled());
        QCOMPARE(app.boxes.shown.size(), 1);

        QTest::keyClicks(edit1(), QStringLiteral("0vqm"));
        pressEnter();
        QVERIFY(isUnlocked());
    }

    // Qt hands the window manager's close request to a disabled window too;
    // the main window refuses it while the lock or the new-event window holds
    // it, and only then.
    void closeRequestToTheMainWindow_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("ends");
        QTest::newRow("locked") << QStringLiteral("locked") << false;
        QTest::newRow("new-event window open") << QStringLiteral("event") << false;
        QTest::newRow("enabled") << QStringLiteral("enabled") << true;
    }

    void closeRequestToTheMainWindow()
    {
        QFETCH(QString, state);
        QFETCH(bool, ends);
        AppFixture app;
        app.start();
        int quits = 0;
        std::optional<platform::Override<QuitAction>> watchTheEnd;
        watchTheEnd.emplace([&] { ++quits; });
        Form2->show();
        if (state == QLatin1String("locked"))
            lock(app);
        else if (state == QLatin1String("event"))
            control<QAction>(Form2, "NovoAvento1")->trigger();

        QCOMPARE(windowSystemClose(Form2), ends);
        QTest::qWait(50);
        QCOMPARE(quits, ends ? 1 : 0);
        QCOMPARE(Form2->isVisible(), !ends);
        watchTheEnd.reset();
        if (state == QLatin1String("locked")) {
            QVERIFY(isLocked());
            QTest::keyClicks(edit1(), factory);
            pressEnter();
            QVERIFY(isUnlocked());
        } else if (state == QLatin1String("event")) {
            QVERIFY(Form1->isVisible() && !Form2->isEnabled());
            QVERIFY(Form1->close());
            QVERIFY(Form2->isEnabled());
        }
        QCOMPARE(app.boxes.messages(), QStringList());
    }

    void enterKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("submits");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
        QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << false;
        QTest::newRow("Shift+keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << false;
    }

    void enterKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, submits);
        AppFixture app;
        app.start();
        lock(app);
        QTest::keyClicks(edit1(), factory);
        pressEnter(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(!Form3->isVisible(), submits);
        QCOMPARE(edit1()->text(), submits ? QString() : factory);
        QCOMPARE(app.boxes.messages(), QStringList());
    }

    void takesTheFocusBackFromAnotherWindow()
    {
        AppFixture app;
        app.start();
        lock(app);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!Form3->isActiveWindow());

        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(Form3->isActiveWindow(), 1000);
        QVERIFY2(back.elapsed() <= 300 + 100, QByteArray::number(back.elapsed()).constData());
        QCOMPARE(QApplication::focusWidget(), edit1());
    }

    // The real box after a wrong password comes up above the lock, and the
    // refocus timer keeps running but leaves the box in front until it is
    // dismissed; when another window takes the focus meanwhile, the next tick
    // gives it back to the box, not to the lock under it.
    void wrongPasswordBoxStaysInFront()
    {
        AppFixture app;
        app.start();
        lock(app);
        QTRY_COMPARE(QApplication::focusWidget(), edit1());
        std::optional<platform::Override<dialogs::Boxes>> realBoxes;
        realBoxes.emplace(nullptr);
        QWidget other;
        other.resize(200, 100);
        bool boxStayedActive = false;
        QByteArray boxState;
        bool otherTookIt = false;
        qint64 backAfter = -1;
        QElapsedTimer back;
        QTimer::singleShot(800, Form3, [&] {
            QWidget *box = QApplication::activeModalWidget();
            boxStayedActive = box && QApplication::activeWindow() == box && Form3->tick2->isActive() &&
                platform::isTopmost(box->windowHandle());
            boxState = QByteArray("box ") + (box ? "shown" : "missing") + ", active window " +
                (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none") +
                ", tick " + (Form3->tick2->isActive() ? "running" : "stopped") + ", topmost " +
                (box && platform::isTopmost(box->windowHandle()) ? "yes" : "no");
            other.show();
            other.activateWindow();
            QApplication::setActiveWindow(&other);
            otherTookIt = QApplication::activeWindow() == &other;
            back.start();
        });
        auto *poll = new QTimer(Form3);
        connect(poll, &QTimer::timeout, Form3, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!back.isValid() || !box || QApplication::activeWindow() != box)
                return;
            backAfter = back.elapsed();
            poll->stop();
            if (auto *m = qobject_cast<QMessageBox *>(box))
                m->accept();
        });
        poll->start(5);
        QTest::keyClicks(edit1(), QStringLiteral("x"));
        pressEnter();
        delete poll;
        realBoxes.reset();
        QVERIFY2(boxStayedActive, boxState.constData());
        QVERIFY(otherTookIt);
        QVERIFY2(backAfter >= 0 && backAfter <= 300 + 100, QByteArray::number(backAfter).constData());
        QVERIFY(isLocked());
        QTRY_VERIFY(Form3->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), edit1());
    }

    // Under a Wayland compositor that keeps its shortcuts from a surface
    // that asks, the lock goes up on a surface of its own (GNOME asks the
    // user first, and the user hears what to answer); without that surface
    // the lock goes up after a word, or is refused where it would lock the
    // user out. On X11 (and Windows) nothing is said.
    void adviceOnEachDesktop_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("windowManager");
        QTest::addColumn<bool>("surfaceAvailable");
        QTest::addColumn<int>("cover");
        QTest::addColumn<bool>("surface");
        QTest::addColumn<QString>("said"); // a part of the word, if one
        const int holds = int(LockAdvice::Cover::Holds), told = int(LockAdvice::Cover::Told),
                  refused = int(LockAdvice::Cover::Refused);
        QTest::newRow("X11, openbox") << false << "Openbox" << true << holds << false << "";
        QTest::newRow("X11, KWin") << false << "KWin" << true << holds << false << "";
        QTest::newRow("X11, none") << false << "" << false << holds << false << "";
        QTest::newRow("Wayland, KWin") << true << "KWin" << true << holds << true << "";
        QTest::newRow("Wayland, KWin, no surface") << true << "KWin" << false << refused << false << "Use ";
        QTest::newRow("Wayland, GNOME Shell") << true << "GNOME Shell" << true << told << true << "Permitir";
        QTest::newRow("Wayland, GNOME Shell, no surface")
            << true << "GNOME Shell" << false << told << false << "Atenção";
        QTest::newRow("Wayland, mutter") << true << "Mutter" << true << holds << true << "";
        QTest::newRow("Wayland, sway") << true << "wlroots wm" << true << holds << true << "";
        QTest::newRow("Wayland, sway, no surface") << true << "wlroots wm" << false << told << false << "Atenção";
        QTest::newRow("Wayland, weston") << true << "Weston WM" << true << told << false << "clique";
        QTest::newRow("Wayland, no name") << true << "" << true << told << false << "Atenção";
    }

    void adviceOnEachDesktop()
    {
        QFETCH(bool, wayland);
        QFETCH(QString, windowManager);
        QFETCH(bool, surfaceAvailable);
        QFETCH(int, cover);
        QFETCH(bool, surface);
        QFETCH(QString, said);
        const LockAdvice advice = lockAdvice({wayland, windowManager}, surfaceAvailable);
        QCOMPARE(int(advice.cover), cover);
        QCOMPARE(advice.surface, surface);
        QCOMPARE(advice.text.isEmpty(), said.isEmpty());
        QVERIFY2(advice.text.contains(said), qPrintable(advice.text));
    }

    // Through "Bloquear", with the surface there to start.
    void lockOnEachDesktop_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("windowManager");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("surfaces");
        QTest::newRow("X11, KWin") << false << "KWin" << 0 << 0;
        QTest::newRow("Wayland, KWin") << true << "KWin" << 0 << 1;
        QTest::newRow("Wayland, GNOME Shell") << true << "GNOME Shell" << 1 << 1;
        QTest::newRow("Wayland, weston") << true << "Weston WM" << 1 << 0;
    }

    void lockOnEachDesktop()
    {
        QFETCH(bool, wayland);
        QFETCH(QString, windowManager);
        QFETCH(int, words);
        QFETCH(int, surfaces);
        const platform::Override<platform::Desktop> desktop([&] { return platform::Desktop{wayland, windowManager}; });
        AppFixture app;
        app.start();
        Form2->show();
        lockWith(app, realpass);
        QCOMPARE(app.boxes.messages().size(), words);
        QVERIFY(isLocked());
        QCOMPARE(app.surfaces.size(), surfaces);
        // GNOME finds the user's answer under the program's desktop entry,
        // written among the user's files before the lock asks.
        const QString entry = app.folder() + QStringLiteral("data-home/applications/Orvane.desktop");
        const bool written = surfaces > 0 && QGuiApplication::platformName() != u"windows";
        QCOMPARE(QFile::exists(entry), written);
        if (written) {
            QFile file(entry);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            QVERIFY(text.contains("\nNoDisplay=true\n"));
            QVERIFY(text.contains("\nExec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"\n"));
        }
    }

    // The desktop entry only spares the user GNOME's question at each lock:
    // where it cannot be written (here a file stands where its folder
    // should be), the lock goes up all the same, on its surface.
    void lockWithoutTheDesktopEntry()
    {
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("GNOME Shell")};
        });
        AppFixture app;
        QVERIFY(QDir().mkpath(app.folder() + QStringLiteral("data-home")));
        QFile blocker(app.folder() + QStringLiteral("data-home/applications"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        app.start();
        Form2->show();
        lockWith(app, realpass);
        QVERIFY(isLocked());
        QCOMPARE(app.surfaces.size(), 1);
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
    }

    // A key typed with Super, Ctrl or Alt held is a shortcut, never a letter
    // of the password; AltGr, which Windows reports as Ctrl and Alt, types
    // letters.
    void chordKeys_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("chord");
        QTest::newRow("a letter") << int(Qt::NoModifier) << "a" << false;
        QTest::newRow("Shift") << int(Qt::ShiftModifier) << "A" << false;
        QTest::newRow("keypad") << int(Qt::KeypadModifier) << "5" << false;
        QTest::newRow("Super") << int(Qt::MetaModifier) << "a" << true;
        QTest::newRow("Ctrl") << int(Qt::ControlModifier) << "v" << true;
        QTest::newRow("Alt") << int(Qt::AltModifier) << "a" << true;
        QTest::newRow("Shift+Super") << int(Qt::ShiftModifier | Qt::MetaModifier) << "Q" << true;
        QTest::newRow("AltGr as Windows says it") << int(Qt::ControlModifier | Qt::AltModifier) << "/" << false;
        QTest::newRow("Ctrl+Alt with a control character")
            << int(Qt::ControlModifier | Qt::AltModifier) << "\x11" << true;
        QTest::newRow("Ctrl+Alt, no text") << int(Qt::ControlModifier | Qt::AltModifier) << "" << true;
        QTest::newRow("AltGr with Super")
            << int(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) << "/" << true;
    }

    void chordKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, chord);
        QCOMPARE(chordKey(Qt::KeyboardModifiers::fromInt(unsigned(modifiers)), text), chord);
    }

    // On its surface the lock is drawn as on its own window, and what is
    // typed there is typed into it: chords are not, Enter is the unlock
    // attempt, and nothing is typed before the compositor grants the keys.
    void typedOnTheSurface()
    {
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("wlroots wm")};
        });
        AppFixture app;
        app.start();
        lock(app);
        FakeLockSurface *surface = app.surface();
        QVERIFY(surface && surface->running());
        QCOMPARE(surface->shown.size(), Form3->size() * Form3->devicePixelRatio());
        const QRect panel = control<QWidget>(Form3, "Panel1")->geometry();
        QTRY_COMPARE(surface->shown.pixelColor(panel.topLeft() + QPoint(2, 2)), QColor(Qt::black));
        QCOMPARE(surface->shown.pixelColor(2, 2), QColor(Qt::white));
        // Not yet granted: the edit waits, and nothing is said so soon.
        auto *warning = control<QLabel>(Form3, "keyboardWarning");
        QVERIFY(!edit1()->isEnabled() && !warning->isVisible());
        surface->typeText(QStringLiteral("x"));
        QTest::qWait(10);
        QCOMPARE(edit1()->text(), QString());

        surface->hold(true);
        QVERIFY(edit1()->isEnabled());
        const QRect edit(edit1()->mapTo(Form3, QPoint()), edit1()->size());
        const QImage empty = surface->shown.copy(edit);
        surface->typeText(QStringLiteral("580"));
        surface->type(Qt::Key_V, Qt::MetaModifier, QStringLiteral("v"));
        surface->type(Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        surface->type(Qt::Key_Tab, Qt::AltModifier, QStringLiteral("\t"));
        surface->type(Qt::Key_Return, Qt::ShiftModifier);
        surface->typeText(QStringLiteral("vqx"));
        surface->type(Qt::Key_Backspace);
        surface->typeText(QStringLiteral("m"));
        QTRY_COMPARE(edit1()->text(), factory);
        // The stars reach the surface's picture.
        QTRY_VERIFY(surface->shown.copy(edit) != empty);
        surface->type(Qt::Key_Return);
        QTRY_VERIFY(isUnlocked());
        // Unlocked, the surface is gone.
        QTRY_VERIFY(app.surface() == nullptr);
    }

    void wrongPasswordOnTheSurface()
    {
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("KWin")};
        });
        AppFixture app;
        app.start();
        lock(app);
        app.surface()->hold(true);
        app.surface()->typeText(QStringLiteral("580vq"));
        app.surface()->type(Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(app.boxes.messages(), QStringList({wrongBox}));
        QVERIFY(isLocked() && edit1()->text().isEmpty() && edit1()->isEnabled());
    }

    // On the surface, the wrong password's box is a tool window of the
    // lock's, which sway does not hand the keys (it gives them to any other
    // window that stands alone): they stay on the surface, which hands them
    // to the box. Nothing is said meanwhile; Return answers it.
    void wrongPasswordBoxOnTheSurface()
    {
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("wlroots wm")};
        });
        AppFixture app;
        app.start();
        lock(app);
        FakeLockSurface *surface = app.surface();
        surface->hold(true);
        auto *warning = control<QLabel>(Form3, "keyboardWarning");
        std::optional<platform::Override<dialogs::Boxes>> realBoxes;
        realBoxes.emplace(nullptr);
        Qt::WindowType boxType = Qt::Widget;
        bool warned = true;
        QTimer::singleShot(300, Form3, [&] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box && box != Form3);
            boxType = box->windowType();
            warned = warning->isVisible();
            surface->type(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        });
        surface->typeText(QStringLiteral("x"));
        surface->type(Qt::Key_Return);
        QTRY_COMPARE(boxType, Qt::Tool);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        realBoxes.reset();
        QVERIFY(!warned);
        QVERIFY(isLocked() && edit1()->isEnabled() && edit1()->text().isEmpty());
        surface->typeText(factory);
        surface->type(Qt::Key_Return);
        QTRY_VERIFY(isUnlocked());
    }

    // GNOME gives the keys to the wrong password's box itself, away from the
    // surface: they are still the lock's, so the lock does not say another
    // program has them, but that the desktop's shortcuts act meanwhile; the
    // box answered and the keys back on the surface, nothing is said.
    void boxHandedTheKeysOverTheSurface()
    {
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("GNOME Shell")};
        });
        // (Only a Wayland compositor hands the keys so; Windows, where the
        // box is not activated under the tests' Wine, has no such surface.)
        if (QGuiApplication::platformName() == u"windows")
            QSKIP("the lock's surface is Wayland's alone");
        AppFixture app;
        app.start();
        lock(app);
        FakeLockSurface *surface = app.surface();
        surface->hold(true);
        auto *warning = control<QLabel>(Form3, "keyboardWarning");
        std::optional<platform::Override<dialogs::Boxes>> realBoxes;
        realBoxes.emplace(nullptr);
        QString saidWithTheBox;
        bool boxFocused = false;
        bool answered = false;
        QTimer::singleShot(300, Form3, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || box == Form3)
                return;
            boxFocused = QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == box->windowHandle(); });
            surface->hold(false);
            saidWithTheBox = warning->isVisible() ? warning->text() : QString();
            if (auto *message = qobject_cast<QMessageBox *>(box))
                message->accept();
            answered = true;
        });
        surface->typeText(QStringLiteral("x"));
        surface->type(Qt::Key_Return);
        QTRY_VERIFY(answered);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        realBoxes.reset();
        QVERIFY(boxFocused);
        QVERIFY2(saidWithTheBox.contains(u"atalhos"), qPrintable(saidWithTheBox));
        surface->hold(true);
        QTRY_VERIFY(!warning->isVisible());
        QVERIFY(isLocked() && edit1()->isEnabled());
        surface->typeText(factory);
        surface->type(Qt::Key_Return);
        QTRY_VERIFY(isUnlocked());
    }

    // The keyboard leaving the surface (a window of another program): the
    // lock says so and empties its edit. The shortcuts not kept (Super+Escape
    // on GNOME, an answer of "no"): the lock says they still act, and the
    // password can still be typed. A compositor still asking is given time.
    void keyboardOnTheSurface()
    {
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("GNOME Shell")};
        });
        AppFixture app;
        app.start();
        lock(app);
        auto *warning = control<QLabel>(Form3, "keyboardWarning");
        FakeLockSurface *surface = app.surface();
        // Focused, the shortcuts not kept yet: typed, and told after the grace.
        surface->hold(true, false);
        QVERIFY(edit1()->isEnabled() && !warning->isVisible());
        surface->typeText(QStringLiteral("5"));
        QTRY_VERIFY_WITH_TIMEOUT(warning->isVisible(), ScreenHold::kSurfaceGraceMs + 1000);
        QVERIFY(warning->text().contains(u"atalhos"));
        QCOMPARE(edit1()->text(), QStringLiteral("5"));
        // Granted at once: what was said stays long enough to be read.
        surface->hold(true);
        QTest::qWait(ScreenHold::kWarningReadMs / 2);
        QVERIFY(warning->isVisible() && edit1()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!warning->isVisible(), ScreenHold::kWarningReadMs);
        surface->typeText(QStringLiteral("80"));
        QTRY_COMPARE(edit1()->text(), QStringLiteral("580"));
        // Taken back (Super+Escape): told at once, once they were kept.
        surface->hold(true, false);
        QVERIFY(warning->isVisible() && edit1()->isEnabled());
        QCOMPARE(edit1()->text(), QStringLiteral("580"));
        // Gone to another window: told, and the edit waits, emptied.
        surface->hold(false);
        QVERIFY(warning->isVisible() && warning->text().contains(u"outro programa"));
        QVERIFY(!edit1()->isEnabled() && edit1()->text().isEmpty());
        surface->typeText(QStringLiteral("vqm"));
        QTest::qWait(10);
        QCOMPARE(edit1()->text(), QString());
        surface->hold(true);
        QVERIFY(!warning->isVisible());
        surface->typeText(factory);
        surface->type(Qt::Key_Return);
        QTRY_VERIFY(isUnlocked());
    }

    // The surface's end never unlocks: the lock stays up as its own window,
    // which the password opens; the surface starts again, unless it said it
    // cannot hold the keys here or keeps ending as it starts.
    void surfaceEnding_data()
    {
        QTest::addColumn<bool>("forGood");
        QTest::addColumn<int>("ends");
        QTest::addColumn<int>("surfaces");
        QTest::newRow("cannot hold the keys here") << true << 1 << 1;
        QTest::newRow("ended once") << false << 1 << 2;
        QTest::newRow("ending as it starts") << false << 3 << 3;
    }

    void surfaceEnding()
    {
        QFETCH(bool, forGood);
        QFETCH(int, ends);
        QFETCH(int, surfaces);
        const platform::Override<platform::Desktop> desktop([] {
            return platform::Desktop{true, QStringLiteral("wlroots wm")};
        });
        AppFixture app;
        app.start();
        lock(app);
        for (int i = 0; i < ends; ++i) {
            QTRY_COMPARE(app.surfaces.size(), i + 1);
            QVERIFY(app.surface()->running());
            app.surface()->hold(true);
            app.surface()->end(forGood);
            QVERIFY(isLocked());
        }
        QTest::qWait(1300);
        QCOMPARE(app.surfaces.size(), surfaces);
        QVERIFY(isLocked());
        if (app.surface() && app.surface()->running())
            app.surface()->end(true);
        // The lock's own window takes the keyboard as it did before.
        QApplication::setActiveWindow(Form3);
        QTRY_VERIFY(edit1()->isEnabled());
        QTest::keyClicks(edit1(), factory);
        pressEnter();
        QVERIFY(isUnlocked());
    }

    // Where a grab is not the last word, what was typed before the keyboard
    // left the lock goes: none of a password typed partly blind runs on once
    // the keys come back.
    void keyboardLeavingUnderWayland_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::newRow("X11: the grab holds the keys") << false;
        QTest::newRow("Wayland: the compositor took them") << true;
    }

    void keyboardLeavingUnderWayland()
    {
        QFETCH(bool, wayland);
        // Windows gives the focus back to the lock itself the moment the
        // other window goes; a Wayland session is an X11 one to the program.
        if (wayland && QGuiApplication::platformName() == u"windows")
            QSKIP("a Wayland session is an X11 one (XWayland) to the program");
        const platform::Override<platform::Desktop> desktop([&] { return platform::Desktop{wayland, {}}; });
        AppFixture app;
        app.start();
        lock(app);
        auto *warning = control<QLabel>(Form3, "keyboardWarning");
        QTest::keyClicks(edit1(), QStringLiteral("580"));
        // The keyboard goes to a window that then goes away, leaving none of
        // the program's with it, as when the compositor hands it to another
        // program's window.
        {
            QWidget elsewhere;
            elsewhere.show();
            QApplication::setActiveWindow(&elsewhere);
            QTRY_COMPARE(QGuiApplication::focusWindow(), elsewhere.windowHandle());
        }
        QTRY_COMPARE(QGuiApplication::focusWindow(), nullptr);
        // Seen at the latest by the next tick, which then asks for the
        // keyboard back (here it comes at once, as no other program has it).
        QTest::qWait(Form3->tick2->interval() + 50);
        QCOMPARE(edit1()->text(), wayland ? QString() : QStringLiteral("580"));
        QTRY_VERIFY(edit1()->isEnabled() && !warning->isVisible());
        QTest::keyClicks(edit1(), wayland ? QStringLiteral("580vqm") : QStringLiteral("vqm"));
        pressEnter();
        QVERIFY(isUnlocked());
    }

    // "Bloquear" compares the answer with the password in memory, exactly.
    void lockCommand_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("locks");
        QTest::newRow("Cancel, factory password") << QByteArray() << true << QString() << true;
        QTest::newRow("Cancel, changed password") << QByteArray("outra") << true << QString() << false;
        QTest::newRow("typed right") << QByteArray("outra") << false << "outra" << true;
        QTest::newRow("one letter's case") << QByteArray("outra") << false << "outrA" << false;
        QTest::newRow("leading blank") << QByteArray("outra") << false << " outra" << false;
        QTest::newRow("trailing blank") << QByteArray("outra") << false << "outra " << false;
    }

    void lockCommand()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, cancel);
        QFETCH(QString, answer);
        QFETCH(bool, locks);
        AppFixture app;
        app.writeFile(QStringLiteral("version.cfg"), configWithPass(stored));
        app.start();
        Form2->show();
        lockWith(app, cancel ? std::nullopt : std::optional<QString>(answer));
        QCOMPARE(app.boxes.shown.first(), QStringLiteral("input: Verificação | Digite a senha atual: | 580vqm"));
        QCOMPARE(app.boxes.messages(), locks ? QStringList() : QStringList({wrongBox}));
        if (locks) {
            QVERIFY(isLocked());
            QVERIFY(edit1()->isEnabled());
        } else {
            QVERIFY(isUnlocked());
        }
    }

    void changePassword_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("fileAfterStart"); // null: left as it was
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<std::optional<QString>>("next");
        QTest::addColumn<QByteArray>("passLine"); // the line in the file afterwards
        QTest::addColumn<QString>("password");    // realpass afterwards
        QTest::addColumn<QStringList>("messages");
        using S = std::optional<QString>;
        const S cancel;
        QTest::newRow("right, new given back")
            << QByteArray("abc") << QByteArray() << S(QStringLiteral("abc")) << S(QStringLiteral("xyz"))
            << QByteArray("Pass=xyz") << "xyz" << QStringList();
        QTest::newRow("right, new not given back")
            << QByteArray("abc") << QByteArray() << S(QStringLiteral("abc")) << S(QStringLiteral(" xyz "))
            << QByteArray("Pass= xyz ") << " xyz " << QStringList{notGivenBack};
        QTest::newRow("right, new empty") << QByteArray("abc") << QByteArray() << S(QStringLiteral("abc")) << cancel
                                          << QByteArray("Pass=") << "" << QStringList{blanks};
        QTest::newRow("wrong, both given")
            << QByteArray("abc") << QByteArray() << S(QStringLiteral("abC")) << S(QStringLiteral("xyz"))
            << QByteArray("Pass=abc") << "abc" << QStringList{mismatch, notGivenBack};
        QTest::newRow("wrong, new empty")
            << QByteArray("abc") << QByteArray() << S(QStringLiteral("abd")) << cancel << QByteArray("Pass=abc")
            << "abc" << QStringList{mismatch, notGivenBack, blanks};
        QTest::newRow("both cancelled") << QByteArray("abc") << QByteArray() << cancel << cancel
                                        << QByteArray("Pass=abc") << "abc"
                                        << QStringList{mismatch, notGivenBack, blanks};
        // The current password is the one in the file, not the one in memory.
        QTest::newRow("file changed since start")
            << QByteArray("abc") << configWithPass("def") << S(QStringLiteral("abc")) << S(QStringLiteral("xyz"))
            << QByteArray("Pass=def") << "abc" << QStringList{mismatch, notGivenBack};
        QTest::newRow("key gone since start, empty current")
            << QByteArray("abc") << configWithPass(QByteArray()) << cancel << S(QStringLiteral("xyz"))
            << QByteArray("Pass=xyz") << "xyz" << QStringList();
    }

    void changePassword()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, fileAfterStart);
        QFETCH(std::optional<QString>, current);
        QFETCH(std::optional<QString>, next);
        QFETCH(QByteArray, passLine);
        QFETCH(QString, password);
        QFETCH(QStringList, messages);
        AppFixture app;
        app.writeFile(QStringLiteral("version.cfg"), configWithPass(stored));
        app.start();
        if (!fileAfterStart.isNull())
            app.writeFile(QStringLiteral("version.cfg"), fileAfterStart);
        app.boxes.answer(current);
        app.boxes.answer(next);
        control<QAction>(Form2, "AlterarSenha1")->trigger();

        QCOMPARE(app.boxes.shown.mid(0, 2),
                 QStringList({QStringLiteral("input: PASSWORD | Digite a sua senha ATUAL: | "),
                              QStringLiteral("input: PASSWORD | Digite a sua NOVA senha: | ")}));
        QCOMPARE(app.boxes.shown.mid(2), [&] {
            QStringList out;
            for (const QString &m : messages)
                out << QStringLiteral("message: ") + m;
            return out;
        }());
        QCOMPARE(realpass, password);
        const QByteArray file = app.readFile(QStringLiteral("version.cfg"));
        QVERIFY2(file.contains("\r\n" + passLine + "\r\n"), file.constData());
    }

    void emptyPasswordUntilTheNextStart()
    {
        AppFixture app;
        app.start();
        Form2->show();
        app.boxes.answer(factory);
        app.boxes.answer(std::nullopt);
        control<QAction>(Form2, "AlterarSenha1")->trigger();
        QCOMPARE(realpass, QString());

        lockWith(app, std::nullopt); // the box's default is no longer the password
        QVERIFY(isUnlocked());
        lockWith(app, QString());
        QVERIFY(isLocked());
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        pressEnter();
        QVERIFY(isUnlocked());

        app.stop();
        app.start();
        QCOMPARE(realpass, factory);
        QCOMPARE(storedPass(app), factory);
    }

    void refusedWriteKeepsThePassword()
    {
        AppFixture app;
        app.writeFile(QStringLiteral("version.cfg"), configWithPass("abc"));
        app.start();
        ImmutableFolder readOnly(app.folder());
        if (!readOnly.ok())
            QSKIP("chattr +i is not available here");
        app.boxes.answer(QStringLiteral("abc"));
        app.boxes.answer(QStringLiteral("xyz"));
        control<QAction>(Form2, "AlterarSenha1")->trigger();
        QCOMPARE(app.boxes.errors(), QStringList({QStringLiteral("Unable to write to ") + app.cfgPath() + u'.'}));
        QCOMPARE(app.boxes.messages(), QStringList());
        QCOMPARE(realpass, QStringLiteral("abc"));
        QCOMPARE(storedPass(app), QStringLiteral("abc"));
    }

    // Last of all: under Windows, a quit of the application's loop lingers
    // and ends the next modal box's loop at once.
    void endOfTheProgramEndsTheLock()
    {
        AppFixture app;
        app.start();
        lock(app);
        // Quitting closes every window first, and a window that refuses calls
        // the quit off: the loop would then run until the fallback ends it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!Form3->isVisible());
        QVERIFY(!platform::inputHeld().keyboard);
        QVERIFY(!Form3->tick2->isActive());
    }
};

QTEST_MAIN(LockTest)
#include "tst_lock.moc"
