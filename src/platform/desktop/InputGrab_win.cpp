// Windows has no grab: a low-level keyboard hook keeps the keys that would
// switch away from the lock, and every key while another program is in
// front, from the rest of the desktop.
//
// Windows calls a low-level hook by a message to the thread that put it in,
// lets the key through when that thread does not answer in time, and then
// takes the hook out without a word. The program's own thread may be busy
// for a while (an alarm's tones, the pause after a password), so the hook
// lives on a thread of its own that does nothing else: it answers at once,
// whatever the program is doing, and is put in anew at every look at the
// foreground, so that a hook Windows took out is back within one.
#include "platform/desktop/Foreground_win.h"
#include "platform/desktop/InputGrab.h"
#include "platform/desktop/LockKeys.h"

#include <atomic>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include <windows.h>

namespace platform {

namespace {

using lockkeys::Clock;

// How often the hook's thread looks at the foreground and puts the hook in
// anew.
constexpr UINT kLookMs = 100;

// Touched by the hook's thread only, while it runs.
lockkeys::Watch g_watch;

// Written by the hook's thread, read by the program's.
std::atomic<bool> g_hooked{false};
std::atomic<bool> g_anotherHasKeys{false};
// Written by the program's thread, taken by the hook's: who was in front
// when the program took the foreground back, if the hook has not heard yet.
std::atomic<std::optional<lockkeys::Front>> g_sawInFront;

// The program's side: the thread, and its id for the message that ends it.
std::thread g_thread;
DWORD g_threadId = 0;

lockkeys::Front whose(HWND front)
{
    if (desktopInFront(front))
        return lockkeys::Front::Nobody;
    DWORD process = 0;
    ::GetWindowThreadProcessId(front, &process);
    return process == ::GetCurrentProcessId() ? lockkeys::Front::Program : lockkeys::Front::Other;
}

lockkeys::Front inFront() { return whose(::GetForegroundWindow()); }

// What the program saw in front since the last look, then the foreground as
// seen now, told to the watch; whether the program has the keyboard, told
// to the program.
void look(lockkeys::Front front)
{
    const auto now = Clock::now();
    if (const std::optional<lockkeys::Front> seen = g_sawInFront.exchange(std::nullopt))
        g_watch.foreground(*seen, now);
    g_watch.foreground(front, now);
    g_anotherHasKeys = g_watch.anotherHasKeys(now);
}

// Every change of the foreground, as Windows reports it (Wine does not): one
// that comes and goes between two looks is seen too.
void CALLBACK onForeground(HWINEVENTHOOK, DWORD, HWND front, LONG, LONG, DWORD, DWORD) { look(whose(front)); }

LRESULT CALLBACK onKey(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        // Alt as the key says it (not every sender of keys sets the flag) or
        // as the system holds it.
        const bool alt = (key->flags & LLKHF_ALTDOWN) != 0 || ::GetAsyncKeyState(VK_MENU) < 0;
        const lockkeys::Key seen{key->vkCode, alt, ::GetAsyncKeyState(VK_CONTROL) < 0, ::GetAsyncKeyState(VK_SHIFT) < 0,
                                 false};
        const lockkeys::Front front = inFront();
        look(front);
        const auto now = Clock::now();
        const bool kept = g_watch.keep(seen, down, front, now);
        g_anotherHasKeys = g_watch.anotherHasKeys(now);
        if (kept)
            return 1;
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

HHOOK putHookIn() { return ::SetWindowsHookExW(WH_KEYBOARD_LL, onKey, ::GetModuleHandleW(nullptr), 0); }

// The hook's thread: the hook, and a look at the foreground every kLookMs,
// until the program posts WM_QUIT.
void hookThread(std::promise<DWORD> *started)
{
    MSG message;
    // The thread's message queue exists from here on, for WM_QUIT.
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    g_watch = {};
    g_sawInFront = std::nullopt; // what was seen before this lock is no matter
    HHOOK hook = putHookIn();
    g_hooked = hook != nullptr;
    g_anotherHasKeys = inFront() == lockkeys::Front::Other;
    started->set_value(::GetCurrentThreadId());
    const HWINEVENTHOOK changes = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                                    onForeground, 0, 0, WINEVENT_OUTOFCONTEXT);
    const UINT_PTR timer = ::SetTimer(nullptr, 0, kLookMs, nullptr);
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message != WM_TIMER)
            continue;
        // The newer hook comes first: the old one goes only once the new
        // one is in, so no key passes between them.
        if (HHOOK fresh = putHookIn()) {
            if (hook)
                ::UnhookWindowsHookEx(hook);
            hook = fresh;
            g_hooked = true;
        } else {
            g_hooked = false;
        }
        look(inFront());
    }
    ::KillTimer(nullptr, timer);
    if (changes)
        ::UnhookWinEvent(changes);
    if (hook)
        ::UnhookWindowsHookEx(hook);
    g_hooked = false;
    g_anotherHasKeys = false;
}

} // namespace

void sawInFront(HWND front)
{
    if (const lockkeys::Front seen = whose(front); seen != lockkeys::Front::Program)
        g_sawInFront = seen;
}

bool grabsInput() { return true; }

InputHold grabInput(QWindow *)
{
    // The hook sees every key of the session whichever window is in front,
    // so one is enough for the lock and the boxes over it alike.
    if (!g_thread.joinable()) {
        std::promise<DWORD> started;
        std::future<DWORD> id = started.get_future();
        try {
            g_thread = std::thread(hookThread, &started);
        } catch (const std::system_error &) {
            // Nothing is held; the lock says so and the next tick tries again.
            return {};
        }
        g_threadId = id.get();
    }
    return inputHeld();
}

void releaseInput()
{
    if (!g_thread.joinable())
        return;
    ::PostThreadMessageW(g_threadId, WM_QUIT, 0, 0);
    g_thread.join();
    g_threadId = 0;
}

// The keyboard is the lock's while the hook is in and no other program has
// it (or had it less than the hook's calm ago). The pointer needs no holding
// on Windows: the lock covers every screen and stays above every other
// window.
InputHold inputHeld()
{
    const bool hooked = g_hooked;
    return {hooked && !g_anotherHasKeys, hooked};
}

} // namespace platform
