// What keeps the lock over the whole desktop while it is up: every screen
// covered, the lock kept shown and above, the keyboard held, and the boxes
// opened over it.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QEvent;
class QObject;
class QWidget;
class QWindow;

namespace platform {
class StackingWatch;
class TopLayer;
} // namespace platform

class ScreenHold
{
public:
    // `keyboard` hears whenever the keyboard becomes the lock's or stops
    // being it.
    ScreenHold(QWidget *lock, std::function<void(bool held)> keyboard);
    ~ScreenHold();
    ScreenHold(const ScreenHold &) = delete;
    ScreenHold &operator=(const ScreenHold &) = delete;

    // From the lock's showing on: the other screens covered, and whatever
    // the window system reports coming over the lock mended at once.
    void begin();
    // The desktop gets its keyboard, pointer and other screens back.
    void release();
    // The lock and its covers shown again, over their screens, above every
    // other program's window; screens that came or went covered anew.
    void hold();
    // At each tick while locked: the screen held, and the keyboard taken for
    // the lock. False when the lock is not to take the focus now: a box of
    // ours is open over it, or the window system refused.
    bool tick();
    // What the lock's watch over the whole program sees while it is up.
    void watch(QObject *watched, QEvent *event);
    // Whether the keyboard is the program's: the lock's, or a box's over it.
    bool keyboardHeld() const { return m_keyboard; }

private:
    void coverOtherScreens();
    void uncover();
    void showOver(QWidget *box);
    void grab(QWidget *window);
    void keyboardMayHaveMoved();
    void focusMoved(QWindow *focused);

    QWidget *m_lock;
    std::function<void(bool)> m_onKeyboard;
    bool m_keyboard = true; // until a grab says otherwise
    bool m_grabbed = true;  // what the last grab said
    bool m_wayland = false; // a grab is not the last word there
    QList<QWidget *> m_covers;
    QList<QRect> m_covered; // the other screens as they were when covered
    std::unique_ptr<platform::StackingWatch> m_watch;
    std::unique_ptr<platform::TopLayer> m_layer; // where nothing can come over the lock
    QPointer<QWidget> m_box;                     // the box over the lock, while one is up
    QMetaObject::Connection m_focusWatch;        // where the keyboard goes
    QElapsedTimer m_focusTakenBack;              // when it was last taken back from another of our windows
};
