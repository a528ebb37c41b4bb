// Where the windows first appear, and which one is active when one goes.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where the windows first appear: where the window manager puts them, moved
// in where that leaves part of one outside the screen's work area (the screen
// less its panels), as happens on a scaled laptop screen.
namespace placement {

// The top-left corner for a window whose frame is `frame` so that it lies in
// `area`: along each side, a frame that fits is moved in no further than
// needed; one longer than the area starts where the area starts, so that the
// title bar and the window's first controls are on screen.
QPoint inside(const QRect &frame, const QRect &area);

// Once `window` has been placed and shown for the first time, moves it inside
// its screen's work area. Its size is left as designed.
void keepInsideWorkArea(QWidget *window);

// Makes `window` the active window again and gives it the keyboard, when a
// window of the program that stood in front of it has gone: window managers
// differ on where the keyboard goes then, some to no window at all, and none
// knows of a window kept out of its hands. Asked once more a moment later,
// for the window managers that move the focus themselves once they have seen
// the other window go, unless another window of the program (a box) has come
// in front of it by then. Does nothing to a window that is hidden, minimised
// or waiting on another window (disabled) at that moment.
void activateAgain(QWidget *window);

} // namespace placement
