// The message, input and error boxes, and the seam tests answer them through.
#include "app/look/Dialogs.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <utility>

namespace dialogs {

namespace {
Responder *g_responder = nullptr;
Qt::WindowFlags g_boxFlags;

// The width a box needs for the window manager to show `caption` whole.
int captionWidth(const QString &caption)
{
    // The window manager draws the caption in its own face, commonly the
    // desktop's bold title face, and puts its buttons and the icon beside
    // it: the caption's width in that face, with room for an icon and three
    // buttons on either side of it.
    QFont face = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    face.setBold(true);
    const QFontMetrics metrics(face);
    return metrics.horizontalAdvance(caption) + 8 * metrics.height() + 40;
}

void showBox(QMessageBox::Icon icon, const QString &text)
{
    // No parent: the box must open above whatever is on screen, even above
    // another box or a disabled main window.
    QMessageBox box(icon, appTitle(), text, QMessageBox::Ok);
    box.setWindowFlags(box.windowFlags() | g_boxFlags);
    // A message box sizes itself to its text alone; a row as wide as the
    // caption, below everything, keeps it from being narrower.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}
} // namespace

void setBoxFlags(Qt::WindowFlags flags) { g_boxFlags = flags; }

QString appTitle() { return QStringLiteral("Orvane - por Equipe Orvane"); }

QString errorBoxText(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

void message(const QString &text)
{
    if (g_responder)
        return g_responder->message(text);
    showBox(QMessageBox::NoIcon, text);
}

void error(const QString &text)
{
    const QString boxText = errorBoxText(text);
    if (g_responder)
        return g_responder->error(boxText);
    showBox(QMessageBox::Critical, boxText);
}

QString input(const QString &caption, const QString &prompt, const QString &initial)
{
    if (g_responder)
        return g_responder->input(caption, prompt, initial);
    QInputDialog box;
    box.setWindowFlags(box.windowFlags() | g_boxFlags);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(initial);
    // As wide as an error box, so every box of the program reads alike. The
    // box takes its size from its controls, so the edit carries the width.
    if (auto *edit = box.findChild<QLineEdit *>()) {
        const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
        edit->setMinimumWidth(qMax(captionWidth(caption), captionWidth(appTitle())) - margins.left() - margins.right());
    }
    return box.exec() == QDialog::Accepted ? box.textValue() : initial;
}

Boxes::Hook Boxes::exchange(Hook responder) { return std::exchange(g_responder, responder); }

} // namespace dialogs
