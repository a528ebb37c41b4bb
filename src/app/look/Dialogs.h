// The boxes every window opens: message, input and error.
#pragma once

#include <QString>
#include <QtCore/qnamespace.h>

// The program's three kinds of box: the plain message box, the error box and
// the input box. Every box the program shows goes through here, so tests can
// answer them from a script instead of a person.
namespace dialogs {

// The application title: the caption of every message and error box.
QString appTitle();

void message(const QString &text);
void error(const QString &text);
// OK returns the edit's text; Cancel, or closing the box, returns `initial`.
QString input(const QString &caption, const QString &prompt, const QString &initial);

// Flags every real box is made with from now on, besides its own: while the
// lock holds the screen, its boxes are kept from the window manager from
// their creation, as the lock is, or some desktops would never show them
// over it. Empty gives the boxes back their usual flags.
void setBoxFlags(Qt::WindowFlags flags);

// The error box's text: a full stop is appended unless the last character's
// code is at most that of the full stop.
QString errorBoxText(const QString &text);

class Responder
{
public:
    virtual ~Responder() = default;
    virtual void message(const QString &text) = 0;
    virtual void error(const QString &boxText) = 0;
    virtual QString input(const QString &caption, const QString &prompt, const QString &initial) = 0;
};

// What tests put in place of the real boxes (see Override.h); nullptr is the
// real boxes.
struct Boxes
{
    using Hook = Responder *;
    static Hook exchange(Hook responder);
};

} // namespace dialogs
