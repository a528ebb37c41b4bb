// The handler guard: what escapes a handler is shown in the error box.
#include "app/shell/Guard.h"

#include "app/look/Dialogs.h"
#include "platform/OrvaneError.h"

#include <QCoreApplication>
#include <utility>

namespace {
int g_depth = 0;
bool g_quitPending = false;
QuitAction::Hook g_quitAction;

// One handler running: counted for as long as it runs, however it ends.
class Running
{
public:
    Running() { ++g_depth; }
    ~Running() { --g_depth; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
};

void quitIfPending()
{
    if (g_quitPending && g_depth == 0) {
        g_quitPending = false;
        if (g_quitAction)
            g_quitAction();
        else
            QCoreApplication::quit();
    }
}

// The error box must not throw past the guard either: Qt's loop cannot carry
// an exception, and the failure it would report is already lost.
void report(const QString &text) noexcept
{
    try {
        dialogs::error(text);
    } catch (...) {
        qWarning("Orvane: the error box failed while reporting: %s", qUtf8Printable(text));
    }
}
} // namespace

void guarded(const std::function<void()> &handler)
{
    {
        const Running running;
        try {
            handler();
        } catch (const OrvaneError &e) {
            report(e.text());
        } catch (const std::exception &e) {
            report(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            report(QString::fromUtf16(unknownErrorText));
        }
    }
    quitIfPending();
}

int runningHandlers() { return g_depth; }

void quitWhenIdle()
{
    g_quitPending = true;
    quitIfPending();
}

QuitAction::Hook QuitAction::exchange(Hook action) { return std::exchange(g_quitAction, std::move(action)); }
