// Names for the screen reader, for the controls Qt names poorly.
#pragma once

// What a screen reader is told beyond the toolkit's defaults: each drop-down
// box is named by its accessible name, as the edits are, where Qt on Linux
// would name it by the text it shows ("00"); the context menus the lists
// open are found among the program's windows, where Qt leaves them out; and
// the windows that are plain widgets are windows, not fillers.
class QWidget;

namespace accessibility {

// Installs all three. Called once the application exists, before any window.
void install();

// A window that is a plain widget (one that draws its own title, the lock)
// is a window to a screen reader, as a dialog or a main window is, and is
// announced when it comes up; the toolkit would make it a filler. Called
// from its constructor, before anything asks of it.
void announceAsWindow(QWidget *window);

} // namespace accessibility
