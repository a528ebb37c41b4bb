// What the window suites share: a started program and the stand-ins they script.
#pragma once

#include "app/look/Dialogs.h"
#include "platform/Override.h"
#include "platform/desktop/LockSurface.h"
#include "platform/files/ProgramFolder.h"
#include "platform/sound/Tone.h"
#include "platform/time/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace startup {
class WindowSet;
}

// A control of a window by its name in the window's layout; a name that is
// not there ends the test run at once, naming it.
template<class T>
T *control(const QWidget *window, const char *name)
{
    T *found = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
        qFatal("no control %s of the type asked for", name);
    return found;
}

// Answers every box from a script and records what was shown, in order, as
// "message: <text>", "error: <text>" or "input: <caption> | <prompt> | <initial>".
class ScriptedDialogs : public dialogs::Responder
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // The next input box answers with this text; std::nullopt stands for Cancel.
    void answer(std::optional<QString> text);
    // Run while a message or error box is "open", to act from inside its loop.
    std::function<void(const QString &)> onMessage;

    QStringList shown;
    QStringList errors() const;
    QStringList messages() const;

    void message(const QString &text) override;
    void error(const QString &boxText) override;
    QString input(const QString &caption, const QString &prompt, const QString &initial) override;

private:
    QList<std::optional<QString>> m_answers;
    platform::Override<dialogs::Boxes> m_installed{this};
};

// The lock's Wayland surface as the program sees it: started or refused as
// the test says, keeping the picture it is sent, typing and granting or
// losing the keyboard when the test says so.
class FakeLockSurface : public platform::LockSurface
{
public:
    bool startable = true;
    int starts = 0;
    QImage shown; // the picture, as the pieces built it

    bool start() override;
    bool running() const override { return m_running; }
    void canvas(QSize pixels) override;
    void picture(const platform::lockwire::Piece &piece) override;

    void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {});
    void typeText(const QString &text);
    void hold(bool focused, bool shortcutsKept = true) { emit keyboard({focused, shortcutsKept}); }
    void end(bool forGood);

private:
    bool m_running = false;
};

// version.cfg as a first start writes it.
extern const QByteArray firstRunBytes;

// A program folder of its own, a settable clock, recorded tones and scripted
// boxes; the windows are created by start() as at a real start.
class AppFixture
{
public:
    AppFixture();
    ~AppFixture();

    QString folder() const; // with its trailing separator
    QString cfgPath() const;
    void writeFile(const QString &relative, const QByteArray &bytes) const;
    QByteArray readFile(const QString &relative) const;

    void start(); // creates Form2, Form1, Form3, Form4
    void stop();  // destroys them
    void setNow(const QDateTime &when);
    void advance(int ms); // moves the clock on and lets the timers run

    ScriptedDialogs boxes;
    QList<QPair<int, int>> tones;
    // Every lock surface the program made, in order (gone ones null).
    QList<QPointer<FakeLockSurface>> surfaces;
    bool surfacesStart = true;
    FakeLockSurface *surface() const { return surfaces.isEmpty() ? nullptr : surfaces.last().data(); }

private:
    QTemporaryDir m_dir;
    QDateTime m_now;
    platform::Override<platform::ProgramFolder> m_folder{QFile::encodeName(m_dir.path())};
    platform::Override<platform::clock::Source> m_clock{[this] { return m_now; }};
    platform::Override<platform::tone::Player> m_player{[this](int hz, int ms) { tones.append({hz, ms}); }};
    platform::Override<platform::LockSurface> m_surface{[this] {
        auto made = std::make_unique<FakeLockSurface>();
        made->startable = surfacesStart;
        surfaces.append(made.get());
        return std::unique_ptr<platform::LockSurface>(std::move(made));
    }};
    QByteArray m_dataHome; // the user's data folder before, restored after
    std::unique_ptr<startup::WindowSet> m_windows;
};

// Makes a folder read-only even for root (chattr +i) for the scope's lifetime.
class ImmutableFolder
{
public:
    explicit ImmutableFolder(const QString &path);
    ~ImmutableFolder();
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_ok = false;
};
