// Sending the lock's picture to its surface as it changes.
#include "app/lock/SurfaceMirror.h"

#include "platform/desktop/LockSurface.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

// A rectangle in the device pixels of a picture drawn at `ratio`.
QRect inPixels(const QRect &rect, qreal ratio)
{
    const QPoint from(int(std::floor(rect.left() * ratio)), int(std::floor(rect.top() * ratio)));
    const QPoint to(int(std::ceil((rect.right() + 1) * ratio)), int(std::ceil((rect.bottom() + 1) * ratio)));
    return {from, to - QPoint(1, 1)};
}

} // namespace

SurfaceMirror::SurfaceMirror(QWidget *lock, platform::LockSurface &surface) : m_lock(lock), m_surface(surface)
{
    // Sent once the paints of this turn of the event loop are done, a caret's
    // blink and a whole box alike.
    m_later.setSingleShot(true);
    m_later.setInterval(0);
    connect(&m_later, &QTimer::timeout, this, &SurfaceMirror::send);
}

void SurfaceMirror::sendWhole()
{
    const qreal ratio = m_lock->devicePixelRatioF();
    m_surface.canvas(inPixels(m_lock->rect(), ratio).size());
    dirty(m_lock->rect());
}

QRect SurfaceMirror::onLock(QWidget *widget, const QRect &rect) const
{
    return QRect(widget->mapToGlobal(rect.topLeft()) - m_lock->mapToGlobal(QPoint()), rect.size());
}

void SurfaceMirror::painted(QWidget *widget, const QRegion &region)
{
    if (m_drawing)
        return;
    QWidget *window = widget->window();
    const bool box = window != m_lock && window == QApplication::activeModalWidget();
    if (window == m_lock || box)
        dirty(onLock(widget, region.boundingRect()));
}

void SurfaceMirror::boxGone(QWidget *box) { dirty(onLock(box, box->rect())); }

void SurfaceMirror::dirty(const QRect &onLock)
{
    m_dirty |= onLock & m_lock->rect();
    if (!m_dirty.isEmpty())
        m_later.start();
}

void SurfaceMirror::send()
{
    const QRect rect = std::exchange(m_dirty, QRect());
    if (rect.isEmpty() || !m_lock->isVisible())
        return;
    const qreal ratio = m_lock->devicePixelRatioF();
    const QRect pixels = inPixels(rect, ratio);
    QImage piece(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    piece.fill(Qt::white);
    m_drawing = true;
    {
        // The lock as it stands, then the box over it where it is.
        QPainter painter(&piece);
        painter.translate(-pixels.topLeft());
        painter.scale(ratio, ratio);
        m_lock->render(&painter, rect.topLeft(), QRegion(rect));
        QWidget *box = QApplication::activeModalWidget();
        if (box && box != m_lock && box->isVisible()) {
            const QRect boxOnLock = onLock(box, box->rect());
            if (boxOnLock.intersects(rect))
                box->render(&painter, boxOnLock.topLeft());
        }
    }
    m_drawing = false;
    m_surface.picture({pixels.topLeft(), piece});
}
