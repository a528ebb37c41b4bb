#include "Guard.h"

#include "Dialogs.h"
#include "OrvaneError.h"

#include <QCoreApplication>

namespace {
int g_depth = 0;
bool g_quitPending = false;

void quitIfPending()
{
    if (g_quitPending && g_depth == 0) {
        g_quitPending = false;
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
    quitIfPending();
}

int runningHandlers() { return g_depth; }

void quitWhenIdle()
{
    g_quitPending = true;
    quitIfPending();
}
