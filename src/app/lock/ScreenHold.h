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

class SurfaceMirror;

namespace platform {
class LockSurface;
class StackingWatch;
class TopLayer;
namespace lockwire {
struct Typed;
}
} // namespace platform

class ScreenHold
{
public:
    // What the lock says of the keyboard: nothing; that the keys go to
    // another program; or that they come to the lock, but the compositor's
    // shortcuts still act on them (it did not grant the lock's surface what
    // it asked). Nothing is said while a compositor is still being asked.
    enum class Warning { None, KeysElsewhere, ShortcutsAct };
    // `keyboard` hears whenever the keyboard becomes the lock's or stops
    // being it, or what is to be said of it changes; `typed` hears the keys
    // typed on the lock's Wayland surface, where there is one.
    using Keyboard = std::function<void(bool held, Warning warning)>;
    using Typed = std::function<void(const platform::lockwire::Typed &)>;
    ScreenHold(QWidget *lock, Keyboard keyboard, Typed typed);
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
    // Whether the lock is shown on its own Wayland surface now.
    bool onSurface() const;

    // How long a compositor may take to grant the surface the keys (GNOME
    // asks the user) before the lock says it does not have them.
    static constexpr int kSurfaceGraceMs = 3000;
    // How long the lock says at least that the shortcuts act.
    static constexpr int kWarningReadMs = 2000;

private:
    void coverOtherScreens();
    void uncover();
    void showOver(QWidget *box);
    void grab(QWidget *window);
    void keyboardMayHaveMoved();
    void focusMoved(QWindow *focused);
    void startSurface();
    void surfaceEnded(bool forGood);

    QWidget *m_lock;
    Keyboard m_onKeyboard;
    Typed m_onTyped;
    bool m_keyboard = true; // until a grab says otherwise
    Warning m_warning = Warning::None;
    QElapsedTimer m_warningSince; // since what is said now was first said
    bool m_grabbed = true;        // what the last grab said
    bool m_wayland = false;       // a grab is not the last word there
    QList<QWidget *> m_covers;
    QList<QRect> m_covered; // the other screens as they were when covered
    std::unique_ptr<platform::StackingWatch> m_watch;
    std::unique_ptr<platform::TopLayer> m_layer; // where nothing can come over the lock
    QPointer<QWidget> m_box;                     // the box over the lock, while one is up
    QMetaObject::Connection m_focusWatch;        // where the keyboard goes
    QElapsedTimer m_focusTakenBack;              // when it was last taken back from another of our windows

    // The Wayland surface over the lock, while there is one.
    std::unique_ptr<platform::LockSurface> m_surface;
    std::unique_ptr<SurfaceMirror> m_mirror;
    bool m_surfaceFocused = false; // what the surface last said of the keyboard
    bool m_surfaceKept = false;
    bool m_surfaceWasKept = false; // whether its shortcuts were ever kept, this time
    QElapsedTimer m_surfaceSince;  // since its start
    int m_surfaceFailures = 0;     // ends soon after a start, in a row
};
