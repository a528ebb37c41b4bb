// What may be typed into the new-event window's edits: a length each.
#pragma once

#include <QtGlobal>

class QLineEdit;

// Refuses every keystroke, paste or composed text that would leave the edit
// longer than `length` characters, whatever text the program put there.
void limitTyping(QLineEdit *edit, int length);

// Whether a typed insertion of `inserted` characters over a selection of
// `selected` characters keeps a text of `current` characters within `length`.
bool typingFits(qsizetype current, qsizetype selected, qsizetype inserted, int length);
