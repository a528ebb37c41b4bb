// Names for the screen reader, for the controls Qt names poorly.
#pragma once

// What a screen reader is told beyond the toolkit's defaults: each drop-down
// box is named by its accessible name, as the edits are, where Qt on Linux
// would name it by the text it shows ("00"); and the context menus the lists
// open are found among the program's windows, where Qt leaves them out.
namespace accessibility {

// Installs both. Called once the application exists, before any window.
void install();

} // namespace accessibility
