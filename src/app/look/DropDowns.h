// The editable drop-down boxes of the main and new-event windows: the list follows the text.
#pragma once

class QWidget;

namespace look {

// Every editable drop-down box under `root` keeps its list's current row on
// the entry whose text it shows, so its list opens on that row.
void listFollowsText(QWidget *root);

} // namespace look
