// What a screen reader is told: each edit and drop-down box by the name of
// what it holds, the password as a password, and the lists' context menus
// among the program's windows.
#include "app/events/Unit1.h"
#include "app/lock/Unit3.h"
#include "app/main/Unit2.h"
#include "app/shell/Application.h"
#include "app/updates/Unit4.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// Qt caches and owns these interfaces; the tests never delete them.
QAccessibleInterface *accessible(QObject *object) { return QAccessible::queryAccessibleInterface(object); }

// Maps the test data's window names to the program's global forms; any other name, "lock" in the
// data, gives Form3.
QWidget *window(const QString &name)
{
    if (name == u"new event")
        return Form1;
    if (name == u"main")
        return Form2;
    return Form3;
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test function, so every AppFixture's program starts in an
    // application already prepared.
    void initTestCase() { startup::prepareApplication(*qApp); }

    void namesAndRoles_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("value");
        // Roles travel as int because the data column is declared int; QAccessible::Role values
        // convert to it.
        const int edit = QAccessible::EditableText;
        const int combo = QAccessible::ComboBox;
        QTest::newRow("day") << "new event"
                             << "Edit1"
                             << "Dia" << edit << "15";
        QTest::newRow("month") << "new event"
                               << "ComboBox1"
                               << "Mês" << combo << "OUT";
        QTest::newRow("year") << "new event"
                              << "ComboBox2"
                              << "Ano" << combo << "2013";
        QTest::newRow("title") << "new event"
                               << "Edit2"
                               << "Título" << edit << "Evento";
        QTest::newRow("hour") << "new event"
                              << "Edit3"
                              << "Hora" << edit << "23";
        QTest::newRow("minute") << "new event"
                                << "Edit4"
                                << "Minuto" << edit << "59";
        QTest::newRow("alarm hours") << "main"
                                     << "ComboBox1"
                                     << "Horas" << combo << "00";
        QTest::newRow("alarm minutes") << "main"
                                       << "ComboBox2"
                                       << "Minutos" << combo << "00";
        // Nothing has been typed into the password field yet, so its value is the empty text.
        QTest::newRow("password") << "lock"
                                  << "Edit1"
                                  << "Senha" << edit << "";
    }

    // The name says what a control holds, the value what it shows now.
    void namesAndRoles()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        AppFixture app;
        app.start();
        // control() ends the run when the name is missing, so this check catches only a widget
        // that has no accessible interface.
        QAccessibleInterface *iface = accessible(::control<QWidget>(::window(window), qPrintable(control)));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(int(iface->role()), role);
        // QTEST compares against the current row's "value" column without a QFETCH.
        QTEST(iface->text(QAccessible::Value), "value");
    }

    // The windows that draw their own title are windows to a screen reader,
    // named by it, with what they hold inside: announced when they come up.
    void ownWindowsAreWindows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("inside");
        QTest::newRow("download") << "download"
                                  << "Download" << int(QAccessible::ProgressBar);
        QTest::newRow("lock") << "lock"
                              << "ScreenBloqu" << int(QAccessible::EditableText);
    }

    void ownWindowsAreWindows()
    {
        QFETCH(QString, window);
        QFETCH(int, inside);
        AppFixture app;
        app.start();
        // Form4 is the download window and Form3 the lock window, matching the data's names.
        QWidget *shown = window == u"download" ? static_cast<QWidget *>(Form4) : static_cast<QWidget *>(Form3);
        QAccessibleInterface *iface = accessible(shown);
        QCOMPARE(iface->role(), QAccessible::Window);
        QTEST(iface->text(QAccessible::Name), "name");
        // A breadth-first walk over the accessible tree from the window down, which stops after
        // the first interface with the wanted role; that interface's children are still queued but
        // never visited.
        QList<QAccessibleInterface *> pending{iface};
        bool found = false;
        while (!pending.isEmpty() && !found) {
            QAccessibleInterface *next = pending.takeFirst();
            found = int(next->role()) == inside;
            for (int i = 0; i < next->childCount(); ++i)
                pending.append(next->child(i));
        }
        QVERIFY(found);
    }

    // A drop-down box keeps the toolkit's shape: its list and its edit as
    // children, its value following what is typed, and an action that opens
    // and closes the list.
    void comboBoxBehavesAsOne()
    {
        AppFixture app;
        app.start();
        Form1->show();
        auto *combo = control<QComboBox>(Form1, "ComboBox1");
        QAccessibleInterface *iface = accessible(combo);
        // Child 0 is the popup list view and child 1 the line edit; indexOfChild must give back
        // the position child() used.
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(iface->child(0)->object(), combo->view());
        QCOMPARE(iface->child(1)->object(), combo->lineEdit());
        QCOMPARE(iface->indexOfChild(iface->child(1)), 1);
        QVERIFY(iface->state().editable);
        // The edit's text is set directly, with no pick from the list, to show the value follows
        // what is typed.
        combo->lineEdit()->setText(QStringLiteral("NOV"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("NOV"));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Mês"));

        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        // The same action opens and then closes the list; QTRY waits because the popup shows and
        // hides through the event loop.
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(combo->view()->isVisible());
        QVERIFY(iface->state().expanded);
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!combo->view()->isVisible());
        QVERIFY(iface->state().collapsed);
    }

    // The alarms list's menu, open, is one of the program's children, and its
    // items can be read; closed, it is gone again. The menu bar's menus stay
    // under the menu bar only.
    void contextMenuAmongTheWindows()
    {
        AppFixture app;
        app.start();
        Form2->show();
        // The count is taken only once the main window is on screen, so the change that follows
        // comes from the menu alone.
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QAccessibleInterface *program = accessible(qApp);
        const int windows = program->childCount();
        const auto *list = control<QListWidget>(Form2, "ListBox2");
        // Emitting the signal by name stands in for a right click at (5, 5) in the list's own
        // coordinates; the const_cast is needed because invokeMethod takes a non-const object.
        QVERIFY(QMetaObject::invokeMethod(const_cast<QListWidget *>(list), "customContextMenuRequested",
                                          Q_ARG(QPoint, QPoint(5, 5))));
        QMenu *menu = nullptr;
        // The assignment inside QTRY_VERIFY keeps the popup once it appears.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        // The open menu adds exactly one child, at the end: index windows, one past the old last.
        QCOMPARE(program->childCount(), windows + 1);
        QAccessibleInterface *shown = program->child(windows);
        QCOMPARE(shown->object(), menu);
        QCOMPARE(program->indexOfChild(shown), windows);
        QCOMPARE(shown->role(), QAccessible::PopupMenu);
        QStringList items;
        for (int i = 0; i < shown->childCount(); ++i)
            items << shown->child(i)->text(QAccessible::Name);
        // The items are read through the accessible tree, in menu order, rather than from the
        // QMenu's actions.
        QCOMPARE(items, (QStringList{QStringLiteral("Novo"), QStringLiteral("Remover"), QStringLiteral("Limpar")}));
        menu->close();
        // Closing removes the menu from the program's children again.
        QTRY_COMPARE(program->childCount(), windows);

        auto *bar = Form2->menuBar();
        // The bar's first menu is opened by hand at (0, 0); unlike the context menu, it must leave
        // the program's child count as it was.
        QMenu *life = bar->actions().first()->menu();
        life->popup(QPoint(0, 0));
        QTRY_VERIFY(QApplication::activePopupWidget() == life);
        QCOMPARE(program->childCount(), windows);
        life->close();
    }
};

// QTEST_MAIN creates the QApplication, which is the qApp that initTestCase prepares.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
