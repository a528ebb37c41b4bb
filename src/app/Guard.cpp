/*
 * Runs each handler with its errors turned into error boxes and counts how deeply handlers nest. A
 * quit asked for inside a handler waits until the outermost one has returned.
 */
#include "Guard.h"

#include "Dialogs.h"
#include "OrvaneError.h"

#include <QCoreApplication>

namespace {
int g_depth = 0;
bool g_quitPending = false;
std::function<void()> g_quitAction;

void quitIfPending()
{
    // The flag is cleared before acting, so the quit runs only once.
    if (g_quitPending && g_depth == 0) {
        g_quitPending = false;
        if (g_quitAction)
            g_quitAction();
        else
            QCoreApplication::quit();
    }
}
} // namespace

void guarded(const std::function<void()> &handler)
{
    ++g_depth;
    try {
        handler();
    } catch (const OrvaneError &e) {
        dialogs::error(e.text());
    } catch (const std::exception &e) {
        dialogs::error(QString::fromLocal8Bit(e.what()));
    }
    --g_depth;
    // A quitWhenIdle made inside a handler takes effect here, after the outermost one ends.
    quitIfPending();
}

int runningHandlers() { return g_depth; }

void quitWhenIdle()
{
    g_quitPending = true;
    quitIfPending();
}

void setQuitActionForTests(std::function<void()> action) { g_quitAction = std::move(action); }
