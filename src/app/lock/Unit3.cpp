// The lock window: its look, the unlock attempt and the refocus tick.
#include "app/lock/Unit3.h"

#include "ui_Unit3.h"

#include "app/events/Unit1.h"
#include "app/look/Accessibility.h"
#include "app/look/Dialogs.h"
#include "app/look/Look.h"
#include "app/look/Placement.h"
#include "app/main/Unit2.h"
#include "app/shell/Guard.h"
#include "app/shell/Settings.h"
#include "platform/IntParse.h"
#include "platform/desktop/LockWire.h"
#include "platform/desktop/Topmost.h"
#include "platform/time/Pause.h"
#include "platform/time/Regional.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Every typed character shows as "*", whatever the style would draw. Built
// on the program's own style: a bare proxy would draw the edit in the
// system's native one (a square frame on Windows).
class StarMask : public look::Style
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return look::Style::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

std::int32_t arredondarREAL(double NReal)
{
    // The halves are written as the user's settings write numbers (general
    // format, 15 significant digits, the user's decimal separator), and the
    // fraction is whatever follows that separator, be it "," or anything else.
    const QChar separator = platform::regional::decimalSeparator();
    QString st = QString::number(NReal, 'g', 15);
    st.replace(u'.', separator);
    const qsizetype fraction = st.indexOf(separator);
    if (fraction >= 0)
        st.truncate(fraction);
    return platform::strToInt(st);
}

bool chordKey(Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (modifiers & Qt::MetaModifier)
        return true;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (ctrl && alt)
        return text.isEmpty() || !text.front().isPrint();
    return ctrl || alt;
}

QPoint panelPosition(const QSize &screen, const QSize &panel)
{
    const std::int32_t meiowid = arredondarREAL(screen.width() / 2.0) - arredondarREAL(panel.width() / 2.0);
    const std::int32_t meiohei = arredondarREAL(screen.height() / 2.0) - arredondarREAL(panel.height() / 2.0);
    return {meiowid, meiohei};
}

TForm3::TForm3(QWidget *parent)
    : QWidget(parent), BUTTONS1(new QMenu(this)), tick2(new QTimer(this)), ui(new Ui::TForm3),
      m_hold(
          this, [this](bool held, ScreenHold::Warning warning) { keyboardHeld(held, warning); },
          [this](const platform::lockwire::Typed &typed) { guarded([&] { typedOnSurface(typed); }); })
{
    accessibility::announceAsWindow(this);
    buildControls();
    buildPanel();
    buildEnterKey();
    buildKeyboardWarning();

    tick2->setInterval(300);
    connect(tick2, &QTimer::timeout, this, guard(this, &TForm3::tick2Timer));

    // Watches the whole program: its end, which closes every window, the lock
    // included, and the boxes it opens while locked.
    qApp->installEventFilter(this);
}

void TForm3::buildControls()
{
    look::pinFont(this, look::face(QStringLiteral("Tahoma"), 11));
    look::background(this, Qt::white);
    ui->setupUi(this);
    // Borderless, and out of the window manager's hands from the start: the
    // program alone places it over the whole screen (see FormCreate and the
    // tick), where a maximized window would stop at the desktop's panels.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | platform::keptFromWindowManager());
}

void TForm3::buildPanel()
{
    // The panel, its label and the password edit: white on black, in their
    // own face.
    look::pinFont(ui->Panel1, look::face(QStringLiteral("Arial Rounded MT Bold"), 16));
    QPalette panel = ui->Panel1->palette();
    panel.setColor(QPalette::Window, Qt::black);
    panel.setColor(QPalette::WindowText, Qt::white);
    ui->Panel1->setPalette(panel);
    ui->Panel1->setAutoFillBackground(true);

    QPalette edit = ui->Edit1->palette();
    edit.setColor(QPalette::Text, Qt::black);
    ui->Edit1->setPalette(edit);
    auto *mask = new StarMask;
    mask->setParent(ui->Edit1);
    ui->Edit1->setStyle(mask);
}

void TForm3::buildEnterKey()
{
    // The menu itself never shows; its one item is how Enter reaches the
    // unlock attempt from anywhere in the window. Modifiers make it another
    // key, so Shift, Ctrl or Alt with Enter do nothing.
    BUTTONS1->setTitle(QStringLiteral("BUTTONS"));
    BUTTONS1->menuAction()->setVisible(false);
    Enter1 = BUTTONS1->addAction(QStringLiteral("Enter"));
    Enter1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Enter1->setShortcutContext(Qt::WindowShortcut);
    addAction(Enter1);
    connect(Enter1, &QAction::triggered, this, guard(this, &TForm3::Enter1Click));
}

void TForm3::buildKeyboardWarning()
{
    // Said on the lock itself when another program holds the keyboard: what
    // is typed then goes to that program, not to the lock.
    m_keyboardWarning = new QLabel(this);
    m_keyboardWarning->setObjectName(QStringLiteral("keyboardWarning"));
    m_keyboardWarning->setAlignment(Qt::AlignCenter);
    QPalette warning = m_keyboardWarning->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0, 0));
    m_keyboardWarning->setPalette(warning);
    m_keyboardWarning->hide();
}

TForm3::~TForm3()
{
    qApp->removeEventFilter(this);
    if (Form3 == this)
        Form3 = nullptr;
    delete ui;
}

void TForm3::FormCreate()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QSize screen = primary->size();
    resize(screen);
    // On the primary screen, which need not be the first one.
    move(primary->geometry().topLeft());
    ui->Panel1->move(panelPosition(screen, ui->Panel1->size()));
    const QRect panel = ui->Panel1->geometry();
    m_keyboardWarning->setGeometry(0, panel.bottom() + 17, screen.width(), 24);

    const QString cfg = configPath();
    realpass = settings::readString(cfg, settings::config::password);
    if (realpass.isEmpty()) {
        realpass = settings::firstRun::password;
        settings::writeString(cfg, settings::config::password, realpass);
    }
}

void TForm3::lock()
{
    if (Form2)
        Form2->setEnabled(false);
    if (Form1)
        Form1->setEnabled(false);
    show();
    // Ready at once, unless the keyboard is not the lock's yet (a compositor
    // still to grant its surface the keys).
    ui->Edit1->setEnabled(m_hold.keyboardHeld());
    // The edit was still disabled when the window came up, so it could not
    // take the focus then.
    ui->Edit1->setFocus();
    m_hold.hold();
    tick2->start();
}

void TForm3::FormShow()
{
    // Every showing is the first: out of the window manager's hands, the
    // lock is placed, kept above and focused by the program alone, and
    // nothing done to another window takes it along.
    platform::keepFromWindowManager(windowHandle());
    platform::setTopmost(windowHandle(), true);
    platform::skipTaskbar(windowHandle());
    m_hold.begin();
    // The keyboard and the pointer are taken once the window is on screen
    // (see eventFilter), and again at each tick.
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    guarded([this] { FormShow(); });
}

void TForm3::hideEvent(QHideEvent *event)
{
    // However the lock goes (the password, the program's end, "Sair"), the
    // desktop gets its keyboard, pointer and other screens back. Hidden by
    // someone else (minimised by the system, unmapped by another program),
    // it is still up: it keeps what it holds and is shown again at once.
    if (!event->spontaneous()) {
        m_hold.release();
        m_keyboardWarning->hide();
    }
    QWidget::hideEvent(event);
}

void TForm3::FormClose()
{
    platform::setTopmost(windowHandle(), false);
    if (Form2)
        Form2->setEnabled(true);
    if (Form1)
        Form1->setEnabled(true);
    tick2->stop();
    hide();
    // The keyboard goes back to the window the user was in: the new-event
    // window when it is open (the main window waits on it then).
    if (Form1 && Form1->isVisible())
        placement::activateAgain(Form1);
    else
        placement::activateAgain(Form2);
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // While locked only the right password ends the lock: the window
    // manager's close (Alt+F4 and the like) is refused. The end of the
    // program still ends it.
    if (isVisible() && !m_quitting) {
        event->ignore();
        return;
    }
    if (isVisible())
        guarded([this] { FormClose(); });
    event->accept();
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        m_quitting = true;
        // Should the end be called off, the lock refuses closes again.
        QTimer::singleShot(0, this, [this] { m_quitting = false; });
    } else if (isVisible()) {
        m_hold.watch(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::Enter1Click()
{
    const QString password = ui->Edit1->text();
    ui->Edit1->clear();
    ui->Edit1->setEnabled(false);
    platform::pause(200);
    if (password == realpass) {
        FormClose();
        tick2->stop();
        return;
    }
    dialogs::message(QStringLiteral("ERRO: SENHA INCORRETA!"));
    // Ready for the next try at once, unless the keyboard is another's.
    ui->Edit1->setEnabled(m_hold.keyboardHeld());
    ui->Edit1->setFocus();
}

void TForm3::tick2Timer()
{
    if (!isVisible() || !m_hold.tick())
        return;
    raise();
    ui->Edit1->setFocus();
}

void TForm3::keyboardHeld(bool held, ScreenHold::Warning warning)
{
    // Typing into the lock while the keys go elsewhere would hand the
    // password to another program: the edit waits, and the user knows why.
    // What was typed before goes: the rest of it may have gone elsewhere.
    // Where the keys come to the lock but the desktop's shortcuts still act
    // on them, the password can be typed, and the user is warned.
    if (warning == ScreenHold::Warning::KeysElsewhere) {
        m_keyboardWarning->setText(
            QStringLiteral("ATENÇÃO: outro programa está com o teclado. Não digite a senha: aguardando o teclado..."));
    } else if (warning == ScreenHold::Warning::ShortcutsAct) {
        m_keyboardWarning->setText(QStringLiteral(
            "ATENÇÃO: os atalhos do ambiente (Alt+Tab, a tecla Super) continuam valendo. Ao digitar a senha, "
            "confira se cada tecla aparece como *."));
    }
    m_keyboardWarning->setVisible(warning != ScreenHold::Warning::None);
    if (!held)
        ui->Edit1->clear();
    ui->Edit1->setEnabled(held);
    if (held)
        ui->Edit1->setFocus();
}

void TForm3::typedOnSurface(const platform::lockwire::Typed &typed)
{
    if (chordKey(typed.modifiers, typed.text))
        return;
    // A box of ours over the lock takes the key as its own keyboard would
    // give it: to its focused button.
    QWidget *target = nullptr;
    if (QWidget *box = QApplication::activeModalWidget(); box && box != this) {
        target = box->focusWidget() ? box->focusWidget() : box;
    } else {
        if (!ui->Edit1->isEnabled())
            return;
        // Enter, alone, is the unlock attempt, as from the keyboard here.
        const bool enter = typed.key == Qt::Key_Return || typed.key == Qt::Key_Enter;
        if (enter && (typed.modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Enter1->trigger();
            return;
        }
        target = ui->Edit1;
    }
    QKeyEvent press(QEvent::KeyPress, typed.key, typed.modifiers, typed.text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, typed.key, typed.modifiers, typed.text);
    QCoreApplication::sendEvent(target, &release);
}
