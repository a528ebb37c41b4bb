// The lock window "Super Bloqueio": covers the desktop until the password is typed.
#pragma once

#include "app/lock/ScreenHold.h"
#include "app/shell/Globals.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace Ui {
class TForm3;
}

// Half of a whole number to its integer part: the number's decimal text in the
// user's notation, cut at the decimal separator. Any separator is recognised,
// so a half such as 682.5 gives 682 under every locale.
std::int32_t arredondarREAL(double NReal);

// The lock panel's top-left corner: centred on a screen of that size, each half
// cut to a whole pixel.
QPoint panelPosition(const QSize &screen, const QSize &panel);

namespace platform::lockwire {
struct Typed;
}

// Whether a key was typed with Super, Ctrl or Alt held: a shortcut meant for
// the desktop, never a letter of the password. Ctrl and Alt together with a
// letter are AltGr where the system reports it so (Windows): a letter.
bool chordKey(Qt::KeyboardModifiers modifiers, const QString &text);

class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    void FormCreate();
    // Locks the desktop: the main and new-event windows disabled, this one
    // shown with its password edit ready and the refocus running.
    void lock();
    void FormShow();
    void FormClose();
    void Enter1Click();
    void tick2Timer();

    // The hidden menu: no entry is ever shown, its one item only binds Enter.
    QMenu *BUTTONS1;
    QAction *Enter1;
    QTimer *tick2; // refocus while locked

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::TForm3 *ui;

    // The window's creation, step by step.
    void buildControls();
    void buildPanel();
    void buildEnterKey();
    void buildKeyboardWarning();

    // Shows whether the keyboard is the lock's.
    void keyboardHeld(bool held, ScreenHold::Warning warning);
    // A key typed on the lock's Wayland surface, as if typed here.
    void typedOnSurface(const platform::lockwire::Typed &typed);

    bool m_quitting = false;
    QLabel *m_keyboardWarning = nullptr;
    ScreenHold m_hold;
};
