// Where the program cannot ask the window system for the focus: the toolkit's own activation.
#include "platform/desktop/Focus.h"

#include <QWindow>

namespace platform {

bool takeFocus(QWindow *window)
{
    if (!window || !window->isVisible() || window->isActive())
        return false;
    window->requestActivate();
    return true;
}

} // namespace platform
