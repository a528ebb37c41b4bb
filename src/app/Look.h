#pragma once

#include <QFont>
#include <QProxyStyle>
#include <QString>

class QLineEdit;
class QWidget;

// How the windows are drawn the same on every machine: the faces they name
// travel with the program, and each control is given its face directly.
namespace look {

// Registers the faces that travel with the program and maps the names the
// windows ask for onto them: Tahoma is Wine's Tahoma, "Arial Narrow" is
// Liberation Sans Narrow (same metrics), "Arial Rounded MT Bold" is Quicksand
// Bold. Safe to call again.
void registerFaces();

// A face at a pixel height, as the windows give it.
QFont face(const QString &family, int pixels, bool bold = false);

// Gives `font` to `root` and to every widget inside it, the line edits and
// drop-down lists of combo boxes included: under the application's style
// sheet a font set on a window does not reach the children it already has.
void pinFont(QWidget *root, const QFont &font);

// Refuses every keystroke, paste or composed text that would leave the edit
// longer than `length` characters, whatever text the program put there.
void limitTyping(QLineEdit *edit, int length);

// Whether a typed insertion of `inserted` characters over a selection of
// `selected` characters keeps a text of `current` characters within `length`.
bool typingFits(qsizetype current, qsizetype selected, qsizetype inserted, int length);

// Fusion with the inner margins of small controls trimmed, so that the texts
// the windows give fit the sizes they are drawn at.
class Style : public QProxyStyle
{
public:
    Style();
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
};

} // namespace look
