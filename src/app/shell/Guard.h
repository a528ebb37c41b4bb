// The handler guard every menu, button, timer and window event is connected through.
#pragma once

#include <functional>

// Every handler runs through guarded(): whatever escapes it ends the handler
// there, is shown in the error box, and the program goes on. Nothing is let
// through to Qt's event loop, not even a failure of the error box itself.
void guarded(const std::function<void()> &handler);

// A slot that runs obj->handler() through guarded(), whatever the signal's
// arguments.
template<class Obj>
auto guard(Obj *obj, void (Obj::*handler)())
{
    return [obj, handler] { guarded([obj, handler] { (obj->*handler)(); }); };
}

// The error box's text for a failure that carries no text of its own.
inline constexpr char16_t unknownErrorText[] = u"Erro desconhecido";

// How many guarded handlers are running, nested in one another. The program
// ends only once it is back at zero, so that a command that keeps the event
// loop turning (a download) is never cut off in its middle.
int runningHandlers();
// Ends the program once no handler is running any more.
void quitWhenIdle();

// What tests put in place of ending the program, to watch the end instead of
// ending their own loops (see Override.h); an empty function is the real end.
struct QuitAction
{
    using Hook = std::function<void()>;
    static Hook exchange(Hook action);
};
