// How the windows are drawn: the face, size and weight of every control, texts
// that fit their controls, fixed lists and which window owns which.
#include "app/events/Unit1.h"
#include "app/lock/Unit3.h"
#include "app/look/Look.h"
#include "app/look/Placement.h"
#include "app/main/Unit2.h"
#include "app/shell/Application.h"
#include "app/updates/Unit4.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolTip>
#include <QWindow>

namespace {

// Where a line of `text` lands when drawn aligned in `area`, and whether all
// of its ink stays inside.
bool inkFits(const QFontMetrics &fm, const QString &text, const QRect &area, Qt::Alignment alignment)
{
    const QRect line =
        QStyle::alignedRect(Qt::LeftToRight, alignment, QSize(fm.horizontalAdvance(text), fm.height()), area);
    const QRect ink = fm.tightBoundingRect(text).translated(line.left(), line.top() + fm.ascent());
    return fm.horizontalAdvance(text) <= area.width() && area.contains(ink);
}

// The rectangle a line edit draws its text in: Qt keeps 2 pixels on each side
// and 1 above and below inside the frame.
QRect editTextRect(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins m = edit->textMargins();
    return r.adjusted(m.left() + 2, m.top() + 1, -m.right() - 2, -m.bottom() - 1);
}

// Every text a control shows, with the rectangle and alignment it is drawn in.
struct Shown
{
    QString text;
    QRect area;
    Qt::Alignment alignment;
};

QList<Shown> textsOf(QWidget *w)
{
    QList<Shown> out;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        out.append({label->text(), label->contentsRect(), label->alignment()});
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        out.append({button->text(), area, Qt::AlignCenter});
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QString text = edit->displayText();
        // Every item of a combo box's list is shown in its edit once chosen.
        if (auto *combo = qobject_cast<QComboBox *>(edit->parentWidget())) {
            for (int i = 0; i < combo->count(); ++i)
                out.append({combo->itemText(i), editTextRect(edit), edit->alignment() | Qt::AlignVCenter});
        }
        out.append({text, editTextRect(edit), edit->alignment() | Qt::AlignVCenter});
    }
    return out;
}

} // namespace

class LookTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startup::prepareApplication(*qApp); }
    void cleanup() { QVERIFY(Form2 == nullptr && Form1 == nullptr && Form3 == nullptr && Form4 == nullptr); }

    void everyControlInItsFace_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("family"); // the face that stands in for the one named
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        QTest::newRow("main window, Tahoma 11") << "main"
                                                << "Tahoma" << 11 << false;
        QTest::newRow("new-event window, Arial Narrow bold 13") << "new-event"
                                                                << "Liberation Sans Narrow" << 13 << true;
        QTest::newRow("lock window, Tahoma 11") << "lock"
                                                << "Tahoma" << 11 << false;
        // A heavy face in its own right, asked for at its own weight: asked
        // bold, Windows thickens it further.
        QTest::newRow("lock panel, Arial Rounded MT Bold 16") << "lock panel"
                                                              << "Quicksand" << 16 << false;
    }

    void everyControlInItsFace()
    {
        QFETCH(QString, window);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        AppFixture app;
        app.start();
        Form2->show();
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Texts the program puts there at run time, at their widest.
        Form2->dwPanel(1)->setText(QStringLiteral("Capricórnio"));
        Form2->tickTimer();
        control<QComboBox>(Form1, "ComboBox1")->setEditText(QStringLiteral("NULL"));

        QWidget *root = nullptr;
        QList<QWidget *> skipped;
        if (window == u"main")
            root = Form2;
        else if (window == u"new-event")
            root = Form1;
        else if (window == u"lock") {
            root = Form3;
            skipped << control<QFrame>(Form3, "Panel1") << control<QFrame>(Form3, "Panel1")->findChildren<QWidget *>();
        } else
            root = control<QFrame>(Form3, "Panel1");

        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        int texts = 0;
        for (QWidget *w : widgets) {
            if (skipped.contains(w))
                continue;
            const QByteArray name = w->objectName().toUtf8() + " (" + w->metaObject()->className() + " in " +
                (w->parent() ? w->parent()->metaObject()->className() : "-") + ")";
            const QFontInfo info(w->font());
            QVERIFY2(info.family() == family, name + " is in " + info.family().toUtf8());
            QVERIFY2(w->font().pixelSize() == pixels, name);
            QVERIFY2(info.bold() == bold, name);
            const QFontMetrics fm(w->font());
            for (const Shown &s : textsOf(w)) {
                if (s.text.isEmpty())
                    continue;
                ++texts;
                QVERIFY2(inkFits(fm, s.text, s.area, s.alignment),
                         name + ": \"" + s.text.toUtf8() + "\" does not fit " + QByteArray::number(s.area.width()) +
                             "x" + QByteArray::number(s.area.height()));
            }
        }
        QVERIFY(texts > 0 || window == u"lock"); // outside its panel the lock shows no text
    }

    void layoutFigures()
    {
        AppFixture app;
        app.start();
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        // The clock's panel takes the rest of the bar: 779 - 80 - 150 - 300.
        QCOMPARE(Form2->dwPanel(3)->width(), 249);
        QCOMPARE(Form2->dwPanel(3)->geometry().right() + 1, control<QStatusBar>(Form2, "dw")->width());
        // Log lines 13 pixels apart.
        Form2->appendLog(QStringLiteral("x"));
        QCOMPARE(control<QListWidget>(Form2, "ListBox3")
                         ->visualItemRect(control<QListWidget>(Form2, "ListBox3")->item(1))
                         .top() -
                     control<QListWidget>(Form2, "ListBox3")
                         ->visualItemRect(control<QListWidget>(Form2, "ListBox3")->item(0))
                         .top(),
                 13);
    }

    // Along each side a frame that fits is moved in no further than needed;
    // one longer than the work area starts where the area does.
    void placementInsideWorkArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("expected");
        const QRect underTopPanel(0, 40, 1366, 728);
        QTest::newRow("already inside") << QRect(100, 60, 781, 497) << underTopPanel << QPoint(100, 60);
        QTest::newRow("under the panel") << QRect(100, 10, 781, 497) << underTopPanel << QPoint(100, 40);
        QTest::newRow("past the bottom") << QRect(100, 300, 781, 497) << underTopPanel << QPoint(100, 271);
        QTest::newRow("past the right and left") << QRect(900, 60, 781, 497) << underTopPanel << QPoint(585, 60);
        QTest::newRow("off the left") << QRect(-5, 60, 781, 497) << underTopPanel << QPoint(0, 60);
        QTest::newRow("exactly the area") << QRect(0, 40, 1366, 728) << underTopPanel << QPoint(0, 40);
        QTest::newRow("taller than the area, placed low")
            << QRect(10, 200, 1170, 731) << underTopPanel << QPoint(10, 40);
        QTest::newRow("larger both ways, placed off the top-left")
            << QRect(-30, -30, 1560, 967) << underTopPanel << QPoint(0, 40);
        QTest::newRow("second screen, right of the first")
            << QRect(2700, 900, 400, 300) << QRect(1366, 0, 1920, 1080) << QPoint(2700, 780);
    }

    void placementInsideWorkArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QTEST(placement::inside(frame, area), "expected");
    }

    // The main window, put partly below and right of the screen before it is
    // first shown, comes in whole and keeps its size.
    void windowsComeInsideAtFirstShowing()
    {
        AppFixture app;
        app.start();
        const QRect area = Form2->screen()->availableGeometry();
        const QSize size = Form2->size();
        Form2->move(area.right() - 100, area.bottom() - 100);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTRY_VERIFY(area.contains(Form2->frameGeometry()));
        QCOMPARE(Form2->size(), size);
    }

    // A window made active again gets it; a box the user opens right after
    // keeps it past the second ask, and a window waiting on another is left.
    void activeAgainLeavesABoxOpenedAtOnce()
    {
        QWidget window, other;
        window.show();
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        placement::activateAgain(&window);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QWidget box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &box);
        QTest::qWait(400);
        QCOMPARE(QApplication::activeWindow(), &box);
        box.close();

        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);
        window.setEnabled(false);
        placement::activateAgain(&window);
        QTest::qWait(400);
        QCOMPARE(QApplication::activeWindow(), &other);
    }

    void visualStyleByName()
    {
        QStyle *before = QApplication::style();
        QVERIFY(!startup::applyVisualStyle(QStringLiteral("Luna")));
        QCOMPARE(QApplication::style(), before);
        QVERIFY(startup::applyVisualStyle(QStringLiteral("Orvane")));
        QVERIFY(dynamic_cast<look::Style *>(QApplication::style()));
    }

    // A desktop theme hands Qt its own palette (white text under a dark one),
    // and Fusion takes its colours from it. The program's colours are chosen
    // role by role, so none gives way to the theme's, and every kind of
    // control, menu and tooltip gets them.
    void paletteIsTheProgramsOwn()
    {
        QPalette dark;
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Base, QColor(0x24, 0x24, 0x24));
            dark.setColor(group, QPalette::Text, Qt::white);
            dark.setColor(group, QPalette::WindowText, Qt::white);
            dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        }
        QApplication::setPalette(dark);
        for (const char *kind : {"QMenu", "QLineEdit", "QAbstractItemView", "QLabel"})
            QApplication::setPalette(dark, kind);
        QToolTip::setPalette(dark);
        QVERIFY(startup::applyVisualStyle(QStringLiteral("Orvane")));

        const QPalette own = QApplication::style()->standardPalette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (int role = 0; role < QPalette::NColorRoles; ++role)
                QVERIFY(own.isBrushSet(group, QPalette::ColorRole(role)));
        }
        QCOMPARE(own.color(QPalette::Text), QColor(Qt::black));
        QCOMPARE(own.color(QPalette::WindowText), QColor(Qt::black));
        QCOMPARE(own.color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(own.color(QPalette::Window), QColor(0xef, 0xef, 0xef));

        AppFixture app;
        app.start();
        QMenu menu;
        QLineEdit edit;
        QLabel label;
        for (const QWidget *w : QList<const QWidget *>{Form2, Form1, Form3, Form4, &menu, &edit, &label,
                                                       control<QListWidget>(Form2, "ListBox3"),
                                                       control<QComboBox>(Form1, "ComboBox1")->view()}) {
            QCOMPARE(w->palette().color(QPalette::Text), QColor(Qt::black));
            QCOMPARE(w->palette().color(QPalette::WindowText), QColor(Qt::black));
            QCOMPARE(w->palette().color(QPalette::Base), QColor(Qt::white));
        }
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), QColor(Qt::black));
    }

    // The log is 41 pixels high: with more lines than it shows, its scroll
    // bar has a thumb between the arrows, and dragging the thumb scrolls.
    void logScrollBarHasAThumb()
    {
        AppFixture app;
        app.start();
        Form2->show();
        auto *log = control<QListWidget>(Form2, "ListBox3");
        for (int i = 0; i < 8; ++i)
            Form2->appendLog(QStringLiteral("linha %1").arg(i));
        QScrollBar *bar = log->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect groove =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        const QRect thumb =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QVERIFY2(!thumb.isEmpty() && thumb.height() < groove.height(), "no thumb that can move");
        QVERIFY(groove.contains(thumb));

        QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
        QTest::mouseMove(bar, thumb.center() + QPoint(0, groove.height()));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb.center() + QPoint(0, groove.height()));
        QCOMPARE(bar->value(), bar->maximum());
    }

    void drawnColours()
    {
        AppFixture app;
        app.start();
        // White wherever no control is, the download window's too once its
        // bar is out of the way (inside its border, below its title).
        control<QProgressBar>(Form4, "pb")->hide();
        const QList<std::pair<QWidget *, QPoint>> free{
            {Form2, {400, 200}}, {Form1, {200, 130}}, {Form3, {2, 2}}, {Form4, {6, Form4->height() - 6}}};
        for (const auto &[window, point] : free)
            QCOMPARE(window->grab().toImage().pixelColor(point), QColor(Qt::white));
        // The alarm panel is orange; the controls on it keep their own
        // colours, from which the style draws their frames.
        auto *panel2 = control<QFrame>(Form2, "Panel2");
        QCOMPARE(panel2->grab().toImage().pixelColor(2, 2), QColor(0xFF, 0x80, 0x00));
        QCOMPARE(control<QPushButton>(panel2, "Button3")->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Window));
        // The download bar is in its error state from the start: red.
        auto *pb = control<QProgressBar>(Form4, "pb");
        pb->show();
        pb->setValue(50);
        const QColor chunk = pb->grab().toImage().pixelColor(10, pb->height() / 2);
        QVERIFY2(chunk.red() > 150 && chunk.green() < 100 && chunk.blue() < 100, qPrintable(chunk.name()));
        // Each status panel inside a thin grey line.
        const QImage panel = Form2->dwPanel(0)->grab().toImage();
        QCOMPARE(panel.pixelColor(0, panel.height() / 2), QColor(0xb8, 0xb8, 0xb8));
        QCOMPARE(panel.pixelColor(panel.width() - 1, 0), QColor(0xb8, 0xb8, 0xb8));
    }

    void typedTextAndEnterLeaveTheListAsItIs_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::newRow("hour") << "hour"
                              << "7" << 24;
        QTest::newRow("hour already in the list") << "hour"
                                                  << "07" << 24;
        QTest::newRow("minute") << "minute"
                                << "75" << 60;
        QTest::newRow("month") << "month"
                               << "XYZ" << 12;
        QTest::newRow("year") << "year"
                              << "1999" << 38;
    }

    void typedTextAndEnterLeaveTheListAsItIs()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(int, count);
        AppFixture app;
        app.start();
        QComboBox *combo = box == u"hour" ? control<QComboBox>(Form2, "ComboBox1")
            : box == u"minute"            ? control<QComboBox>(Form2, "ComboBox2")
            : box == u"month"             ? control<QComboBox>(Form1, "ComboBox1")
                                          : control<QComboBox>(Form1, "ComboBox2");
        QWidget *window = combo->window();
        window->show();
        control<QFrame>(Form2, "Panel2")->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), typed);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Enter);
        QCOMPARE(combo->count(), count);
        QCOMPARE(combo->currentText(), typed);
    }

    void otherWindowsBelongToTheMainOne()
    {
        AppFixture app;
        app.start();
        Form2->show();
        // The owner is given when a window is first shown, before it is mapped.
        // The lock belongs to no window (see tst_lock).
        for (QWidget *w : QList<QWidget *>{Form1, Form4}) {
            const QByteArray name = w->objectName().toUtf8();
            QVERIFY2(w->windowType() == Qt::Dialog, name); // what the owner is told for
            w->show();
            QVERIFY2(w->windowHandle() && w->windowHandle()->transientParent() == Form2->windowHandle(), name);
            w->hide();
        }
        Form1->show();
        // Owned, not a child: disabling the main window leaves the new-event
        // window usable.
        Form2->NovoAvento1Click();
        QVERIFY(!Form2->isEnabled());
        QVERIFY(Form1->isEnabled());
        Form1->close();
        QVERIFY(Form2->isEnabled());
    }
};

QTEST_MAIN(LookTest)
#include "tst_look.moc"
