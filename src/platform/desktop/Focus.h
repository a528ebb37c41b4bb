// Giving a window the keyboard focus, whatever the window manager counts as active.
#pragma once

class QWindow;

namespace platform {

// Gives a shown window the keyboard focus unless it has it, whichever window
// the window manager counts as the active one. True when it had to.
bool takeFocus(QWindow *window);

} // namespace platform
