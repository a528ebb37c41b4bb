// The look every window shares: faces, palette and the program's own style.
#pragma once

#include <QFont>
#include <QProxyStyle>
#include <QString>

#include <optional>

class QStyleOptionSlider;
class QWidget;

// How the windows are drawn the same on every machine: the faces they name
// travel with the program, each window gives its face to every control in it,
// and the program's own style draws what is not the toolkit's default.
namespace look {

// Registers the faces that travel with the program. Safe to call again.
void registerFaces();

// A face the windows name, at a pixel height, drawn in its stand-in: Tahoma
// is Wine's Tahoma, "Arial Narrow" is Liberation Sans Narrow (same metrics),
// "Arial Rounded MT Bold" is Quicksand Bold. Asked for by the stand-in's own
// name, the face is found at once, with no search through the system's fonts.
QFont face(const QString &family, int pixels, bool bold = false);

// Makes the style's palette the application's, for every kind of control,
// menu and tooltip that a desktop theme may give a palette of its own.
void ownPalette(const QStyle &style);

// Gives `root` the face: what is inside it takes it from there, and the menus
// and drop-down lists that open from it, which are windows of their own, are
// given it when they are first polished. Given before a window's controls are
// made, each control is laid out once, in its face. A part pinned again inside
// (the lock's panel) answers to its own pin only.
void pinFont(QWidget *root, const QFont &font);

// Paints `widget`'s background in `color`. The controls inside keep their own
// colours: a palette would pass the colour on to them, and the style draws
// their frames from it.
void background(QWidget *widget, const QColor &color);

// The program's visual style: Fusion with the inner margins of small controls
// trimmed, so that the texts the windows give fit the sizes they are drawn
// at; a progress bar whose "error" property is true is drawn red. Its colours
// are its own, light, whatever palette the desktop's theme hands in: the
// windows paint their own white and orange, and text taken from a dark theme
// would be white on them. The boxes' buttons carry their words alone, with no
// icon from the desktop's theme, as on Windows.
class Style : public QProxyStyle
{
public:
    Style();
    using QProxyStyle::polish;
    QPalette standardPalette() const override;
    void polish(QPalette &palette) override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    std::optional<QRect> shortScrollBarPart(const QStyleOptionSlider &bar, SubControl sub) const;
};

} // namespace look
