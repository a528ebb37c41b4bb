// What keeps the lock over the whole desktop while it is up: the other screens
// covered, the lock kept shown and above, and the boxes opened over it.
#pragma once

#include <QList>

class QEvent;
class QObject;
class QWidget;

class ScreenHold
{
public:
    explicit ScreenHold(QWidget *lock) : m_lock(lock) {}
    ~ScreenHold();
    ScreenHold(const ScreenHold &) = delete;
    ScreenHold &operator=(const ScreenHold &) = delete;

    // White covers over every screen but the primary one.
    void coverOtherScreens();
    // The desktop gets its keyboard, pointer and other screens back.
    void release();
    // The lock and its covers shown again, over their screens, above every
    // other program's window.
    void hold();
    // At each tick while locked: the screen held, and the keyboard taken for
    // the lock. False when the lock is not to take the focus now: a box of
    // ours is open over it, or the window system refused.
    bool tick();
    // What the lock's watch over the whole program sees while it is up.
    void watch(QObject *watched, QEvent *event);

private:
    void uncover();
    void showOver(QWidget *box);

    QWidget *m_lock;
    QList<QWidget *> m_covers;
};
