/*
 * Shows the program's message, error and text-input boxes, or hands each one to a responder
 * installed through Boxes::exchange, so tests can answer without a screen. Error text gets its
 * closing full stop before it reaches either one.
 */
#include "Dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <utility>

namespace dialogs {

namespace {
Responder *g_responder = nullptr;

void showBox(QMessageBox::Icon icon, const QString &text)
{
    // No parent: the box must open above whatever is on screen, even above
    // another box or a disabled main window.
    QMessageBox box(icon, appTitle(), text, QMessageBox::Ok);
    box.exec();
}
} // namespace

QString appTitle() { return QStringLiteral("Orvane - por Equipe Orvane"); }

QString errorBoxText(const QString &text)
{
    // A last character whose code is above '.' gets a full stop: "erro 5" becomes "erro 5.", while
    // "Pronto!" and "Feito." stay as they are.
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
    bool ok = false;
    const QString answer = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancelling gives back the initial text, not an empty one.
    return ok ? answer : initial;
}

// Returns the previous responder so the caller can put it back; nullptr brings back the real
// boxes.
Boxes::Hook Boxes::exchange(Hook responder) { return std::exchange(g_responder, responder); }

} // namespace dialogs
