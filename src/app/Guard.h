#pragma once

#include <functional>

// Every handler runs through guarded(): an error that escapes it ends the
// handler there, is shown in the error box, and the program goes on.
void guarded(const std::function<void()> &handler);

// A slot that runs obj->handler() through guarded(), whatever the signal's
// arguments.
template<class Obj>
auto guard(Obj *obj, void (Obj::*handler)())
{
    return [obj, handler] { guarded([obj, handler] { (obj->*handler)(); }); };
}

// How many guarded handlers are running, nested in one another. The program
// ends only once it is back at zero, so that a command that keeps the event
// loop turning (a download) is never cut off in its middle.
int runningHandlers();
// Ends the program once no handler is running any more.
void quitWhenIdle();
// Tests watch the end of the program instead of ending their own loops;
// an empty function restores the real one.
void setQuitActionForTests(std::function<void()> action);
