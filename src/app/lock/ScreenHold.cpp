// Holding the screen for the lock: covers, stacking, the keyboard and the boxes.
#include "app/lock/ScreenHold.h"

#include "app/lock/LockDesktop.h"
#include "app/lock/SurfaceMirror.h"
#include "app/look/Dialogs.h"
#include "app/look/Look.h"
#include "platform/desktop/Focus.h"
#include "platform/desktop/InputGrab.h"
#include "platform/desktop/LockSurface.h"
#include "platform/desktop/StackingWatch.h"
#include "platform/desktop/TopLayer.h"
#include "platform/desktop/Topmost.h"
#include "platform/desktop/WindowSystem.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The screens beside the primary one, as they stand.
QList<QRect> otherScreens()
{
    QList<QRect> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.append(screen->geometry());
    }
    return screens;
}

// Whether the window is one of the program's windows that take no input.
bool disabledWindow(const QWindow *window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QWidget *w) { return w->windowHandle() == window && !w->isEnabled(); });
}

} // namespace

ScreenHold::ScreenHold(QWidget *lock, Keyboard keyboard, Typed typed)
    : m_lock(lock), m_onKeyboard(std::move(keyboard)), m_onTyped(std::move(typed))
{}

ScreenHold::~ScreenHold()
{
    m_mirror.reset();
    m_surface.reset();
    qDeleteAll(m_covers);
}

void ScreenHold::begin()
{
    // Under a Wayland compositor an X grab is not the last word: the keys
    // count as the program's only while one of its windows has the focus,
    // as far as the compositor tells X (sway, for one, tells nothing).
    m_wayland = platform::desktop().wayland;
    m_focusWatch = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, m_lock,
                                    [this](QWindow *focused) { focusMoved(focused); });
    // Above every window, where another program's window can never be
    // stacked over it, where the window system has such a place.
    m_layer = platform::takeTopLayer(m_lock->windowHandle());
    if (m_layer)
        m_layer->put(m_lock->windowHandle());
    dialogs::setBoxFlags(platform::keptFromWindowManager());
    coverOtherScreens();
    // A window mapped over the lock, the lock unmapped or moved: mended as
    // soon as the window system says so, not at the next tick.
    m_watch = platform::watchStacking(m_lock->windowHandle(), [this] {
        if (m_lock->isVisible())
            hold();
    });
    // Under a compositor that keeps its shortcuts from a surface that asks,
    // the lock is shown on a surface of its own that asks it.
    m_surfaceFailures = 0;
    if (m_wayland && lockAdvice(platform::desktop(), platform::lockSurfaceAvailable()).surface) {
        // A box of ours over it is a tool of the lock's: sway hands the
        // keyboard to any other window of XWayland's that stands alone, and
        // leaves it on the surface, which hands the keys to the box, for
        // this one.
        dialogs::setBoxFlags(platform::keptFromWindowManager() | Qt::Tool);
        startSurface();
    }
}

bool ScreenHold::onSurface() const { return m_surface && m_surface->running(); }

void ScreenHold::startSurface()
{
    m_surface = platform::makeLockSurface();
    m_surfaceFocused = false;
    m_surfaceKept = false;
    m_surfaceWasKept = false;
    // Keys are handed on once the surface's message has been read whole: a
    // wrong password's box waits in an event loop of its own.
    QObject::connect(
        m_surface.get(), &platform::LockSurface::typed, m_lock,
        [this](const platform::lockwire::Typed &typed) {
            if (m_onTyped && onSurface())
                m_onTyped(typed);
        },
        Qt::QueuedConnection);
    QObject::connect(m_surface.get(), &platform::LockSurface::keyboard, m_lock,
                     [this](const platform::lockwire::Keyboard &state) {
                         m_surfaceFocused = state.focused;
                         m_surfaceKept = state.shortcutsKept;
                         m_surfaceWasKept = m_surfaceWasKept || state.shortcutsKept;
                         keyboardMayHaveMoved();
                     });
    QObject::connect(m_surface.get(), &platform::LockSurface::ended, m_lock,
                     [this](bool forGood) { surfaceEnded(forGood); });
    if (!m_surface->start()) {
        m_surface.reset();
        keyboardMayHaveMoved();
        return;
    }
    m_surfaceSince.start();
    m_mirror = std::make_unique<SurfaceMirror>(m_lock, *m_surface);
    m_mirror->sendWhole();
    // The keyboard is not the lock's until the compositor grants it; the
    // user hears of it if that takes longer than asking should.
    keyboardMayHaveMoved();
    // (Precise: a coarse timer may fire a few percent early, inside the
    // grace, and nothing would look again.)
    QTimer::singleShot(kSurfaceGraceMs + 50, Qt::PreciseTimer, m_lock, [this] { keyboardMayHaveMoved(); });
}

void ScreenHold::surfaceEnded(bool forGood)
{
    // The lock stays up as its own window, which the password still opens;
    // the surface is started again unless it said it cannot hold the keys
    // here, or keeps ending as soon as it starts.
    m_mirror.reset();
    if (m_surface)
        m_surface.release()->deleteLater();
    const bool soon = !m_surfaceSince.isValid() || !m_surfaceSince.hasExpired(kSurfaceGraceMs);
    m_surfaceFailures = soon ? m_surfaceFailures + 1 : 1;
    keyboardMayHaveMoved();
    if (forGood || m_surfaceFailures >= 3 || !m_lock->isVisible())
        return;
    QTimer::singleShot(1000, m_lock, [this] {
        if (m_lock->isVisible() && !m_surface)
            startSurface();
    });
}

void ScreenHold::coverOtherScreens()
{
    uncover();
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen == primary)
            continue;
        // Plain white, never focused, clicks fall through to the lock's grab.
        auto *cover = new QWidget(nullptr,
                                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                      Qt::WindowTransparentForInput | platform::keptFromWindowManager());
        cover->setObjectName(QStringLiteral("cover"));
        look::background(cover, Qt::white);
        cover->setGeometry(screen->geometry());
        cover->winId();
        cover->windowHandle()->setScreen(screen);
        platform::keepFromWindowManager(cover->windowHandle());
        platform::setTopmost(cover->windowHandle(), true);
        if (m_layer)
            m_layer->put(cover->windowHandle());
        cover->show();
        platform::skipTaskbar(cover->windowHandle());
        m_covers.append(cover);
    }
    m_covered = otherScreens();
}

void ScreenHold::release()
{
    m_mirror.reset();
    m_surface.reset();
    m_watch.reset();
    QObject::disconnect(m_focusWatch);
    platform::releaseInput();
    m_keyboard = true;
    m_warning = Warning::None;
    m_grabbed = true;
    m_layer.reset();
    dialogs::setBoxFlags({});
    uncover();
}

void ScreenHold::uncover()
{
    for (QWidget *cover : std::as_const(m_covers))
        cover->deleteLater();
    m_covers.clear();
    m_covered.clear();
}

void ScreenHold::hold()
{
    // A screen plugged in, taken away or moved since: covered anew, with the
    // lock still the topmost of the program's windows.
    if (otherScreens() != m_covered) {
        coverOtherScreens();
        for (QWidget *cover : std::as_const(m_covers))
            platform::keepAbove(m_lock->windowHandle(), cover->windowHandle());
    }
    platform::keepCovering(m_lock->windowHandle(), QGuiApplication::primaryScreen());
    for (const QWidget *cover : std::as_const(m_covers))
        platform::keepCovering(cover->windowHandle(), cover->windowHandle()->screen());
}

void ScreenHold::grab(QWidget *window)
{
    if (platform::grabsInput() && !onSurface())
        m_grabbed = platform::grabInput(window->windowHandle()).keyboard;
    keyboardMayHaveMoved();
}

void ScreenHold::keyboardMayHaveMoved()
{
    bool held = m_grabbed && (!m_wayland || QGuiApplication::focusWindow());
    Warning warning = held ? Warning::None : Warning::KeysElsewhere;
    // On its surface, the keys are the lock's where the surface has them;
    // the user hears too when the compositor's shortcuts still act on them,
    // once it has had the time to grant them (GNOME asks the user first).
    if (onSurface()) {
        // GNOME gives the keys to a box of ours over the lock itself, through
        // X: they are still the lock's, but the shortcuts are not kept there.
        const QWidget *box = QApplication::activeModalWidget();
        const bool boxHasThem =
            box && box != m_lock && box->windowHandle() && box->windowHandle() == QGuiApplication::focusWindow();
        held = m_surfaceFocused || boxHasThem;
        if (!held)
            warning = Warning::KeysElsewhere;
        else
            warning = m_surfaceFocused && m_surfaceKept ? Warning::None : Warning::ShortcutsAct;
        if (!m_surfaceWasKept && !m_surfaceSince.hasExpired(kSurfaceGraceMs))
            warning = Warning::None;
        // Said long enough to be read, even where the compositor grants the
        // shortcuts again at once (GNOME, after Super+Escape, once allowed).
        const qint64 shown = m_warningSince.isValid() ? m_warningSince.elapsed() : kWarningReadMs;
        if (m_warning == Warning::ShortcutsAct && warning == Warning::None && shown < kWarningReadMs) {
            warning = Warning::ShortcutsAct;
            QTimer::singleShot(int(kWarningReadMs - shown) + 10, Qt::PreciseTimer, m_lock,
                               [this] { keyboardMayHaveMoved(); });
        }
    }
    if (warning != m_warning && warning != Warning::None)
        m_warningSince.start();
    if (held != m_keyboard || warning != m_warning) {
        m_keyboard = held;
        m_warning = warning;
        if (m_onKeyboard)
            m_onKeyboard(held, warning);
    }
}

void ScreenHold::focusMoved(QWindow *focused)
{
    if (m_wayland)
        keyboardMayHaveMoved();
    if (onSurface())
        return;
    // A window of the program that takes nothing while locked (the main
    // window, disabled, given the focus by a window manager doing what a
    // task bar asked, which raises it too): what is typed would go nowhere
    // until the next tick, so the focus and the top are taken back at once.
    // A window manager may give it to that window again as it goes
    // (metacity does): taken back again, but not more than once in 10 ms,
    // should one insist.
    if (!focused || !m_lock->isVisible() || !disabledWindow(focused))
        return;
    if (m_focusTakenBack.isValid() && m_focusTakenBack.elapsed() < 10)
        return;
    m_focusTakenBack.start();
    if (QWidget *box = QApplication::activeModalWidget(); box && box != m_lock)
        showOver(box);
    else if (platform::takeFocus(m_lock->windowHandle()))
        m_lock->raise();
}

bool ScreenHold::tick()
{
    hold();
    // On its surface the compositor gives the keyboard; a focus asked for
    // through X could only take it from the surface.
    if (onSurface())
        return false;
    // A box of ours open over the lock (a wrong password, an error) is where
    // the keyboard belongs: it is focused instead of the lock, which would
    // bury it.
    if (QWidget *box = QApplication::activeModalWidget(); box && box != m_lock) {
        showOver(box);
        return false;
    }
    // Taken again each time: something may have let it go, and another
    // program holding it then may have given it back since.
    grab(m_lock);
    // Whichever window the window system counts as the active one, the lock
    // asks for the focus whenever it is not its own.
    return platform::takeFocus(m_lock->windowHandle());
}

void ScreenHold::watch(QObject *watched, QEvent *event)
{
    if (m_mirror && (event->type() == QEvent::Paint || event->type() == QEvent::Hide)) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && event->type() == QEvent::Paint)
            m_mirror->painted(widget, static_cast<QPaintEvent *>(event)->region());
        else if (widget && widget != m_lock && widget->isWindow() && widget->isModal())
            m_mirror->boxGone(widget);
    }
    QWindow *lock = m_lock->windowHandle();
    if (event->type() == QEvent::Expose && watched == lock && lock->isExposed() && !platform::inputHeld().keyboard) {
        // First on screen: from now on Alt+Tab, Alt+F4 and the like stay
        // here; refused, the user is told before typing.
        grab(m_lock);
    } else if (event->type() == QEvent::Expose && QApplication::activeModalWidget() &&
               watched == QApplication::activeModalWidget()->windowHandle()) {
        showOver(QApplication::activeModalWidget());
    } else if (event->type() == QEvent::Show) {
        // A box the program opens while locked (a wrong password, an error)
        // must come up above the lock, not hidden under it: like the lock,
        // it is placed and stacked by the program alone, so no window
        // manager can keep it unmapped or below.
        auto *box = qobject_cast<QWidget *>(watched);
        if (box && box != m_lock && box->isWindow() && box->isModal()) {
            platform::keepFromWindowManager(box->windowHandle());
            platform::setTopmost(box->windowHandle(), true);
            if (m_layer)
                m_layer->put(box->windowHandle());
        }
    }
}

void ScreenHold::showOver(QWidget *box)
{
    // The box is stacked above the lock and holds the focus and the grab
    // while it is up: what is typed and clicked in it is its own, and the
    // window manager's keys still reach no one.
    if (box == m_lock || !box->windowHandle() || !box->windowHandle()->isExposed())
        return;
    platform::keepAbove(box->windowHandle(), m_lock->windowHandle());
    if (!onSurface()) {
        platform::takeFocus(box->windowHandle());
        grab(box);
    }
    if (m_box == box)
        return;
    m_box = box;
    // The grab comes back to the lock as the box goes, before the window
    // system unmaps it: a grab ends with its window, and another program
    // could take the keyboard in between.
    QObject::connect(box->windowHandle(), &QWindow::visibleChanged, box, [this, box](bool visible) {
        if (visible || m_box != box || !m_lock->isVisible())
            return;
        m_box = nullptr;
        grab(m_lock);
        if (!onSurface())
            platform::takeFocus(m_lock->windowHandle());
    });
}
