// The lock's own surface on a Wayland compositor, run as a process of its own.
#pragma once

#include "platform/desktop/LockWire.h"

#include <QObject>

#include <functional>
#include <memory>

// Under a Wayland session an X window cannot keep the compositor's
// shortcuts: the lock surface, a small program among the modules that talks
// to the compositor natively, covers every output and asks that the
// compositor's shortcuts wait while it has the keyboard. It draws the
// pictures it is sent and reports the keys typed on it and whether the
// keyboard is its own; it keeps nothing of what is typed.
namespace platform {

class LockSurface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts it; false when it cannot be started here.
    virtual bool start() = 0;
    virtual bool running() const = 0;
    // The picture to show: its size first, then pieces of it as they change.
    virtual void canvas(QSize pixels) = 0;
    virtual void picture(const lockwire::Piece &piece) = 0;

    // Tests stand in surfaces of their own; an empty Hook is the real one.
    using Hook = std::function<std::unique_ptr<LockSurface>()>;
    static Hook exchange(Hook hook);

signals:
    void typed(const platform::lockwire::Typed &typed);
    // Where the keyboard stands: whether the keys come to the surface, and
    // whether the compositor keeps its own shortcuts from acting on them.
    void keyboard(const platform::lockwire::Keyboard &state);
    // The surface's process ended. `forGood` when it said that it cannot
    // hold the keys where it runs: starting it again would change nothing.
    void ended(bool forGood);
};

// Whether there is a surface to start: the program is installed beside the
// modules (or a test stands one in).
bool lockSurfaceAvailable();
// A surface, not yet started.
std::unique_ptr<LockSurface> makeLockSurface();

} // namespace platform
