// The lock's picture on its Wayland surface, kept as the lock draws it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QRegion;
class QWidget;

namespace platform {
class LockSurface;
}

// The surface shows exactly what the lock window draws, with any box of ours
// open over it: the same panel, faces and texts, pixel for pixel. What the
// lock and its boxes paint is sent again, a piece at a time, once the paint
// is done; the stars are all it ever learns of the password.
class SurfaceMirror : public QObject
{
public:
    SurfaceMirror(QWidget *lock, platform::LockSurface &surface);

    // The whole picture, its size first.
    void sendWhole();
    // A paint of one of the program's widgets, seen as it starts.
    void painted(QWidget *widget, const QRegion &region);
    // A box over the lock goes: what it covered is shown again.
    void boxGone(QWidget *box);

private:
    void dirty(const QRect &onLock);
    void send();
    QRect onLock(QWidget *widget, const QRect &rect) const;

    QWidget *m_lock;
    platform::LockSurface &m_surface;
    QRect m_dirty;          // on the lock, in its own coordinates
    bool m_drawing = false; // grabbing paints too: those are not changes
    QTimer m_later;
};
