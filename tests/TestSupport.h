#pragma once

#include "Dialogs.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace startup {
class WindowSet;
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
};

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

    void start();     // creates Form2, Form1, Form3, Form4
    void stop();      // destroys them
    void setNow(const QDateTime &when);
    void advance(int ms); // moves the clock on and lets the timers run

    ScriptedDialogs boxes;
    QList<QPair<int, int>> tones;

private:
    QTemporaryDir m_dir;
    QDateTime m_now;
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
