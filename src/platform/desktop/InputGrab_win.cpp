// Windows has no grab: a low-level keyboard hook keeps the keys that would
// switch away from the lock, and every key while another program is in
// front, from the rest of the desktop.
#include "platform/desktop/InputGrab.h"
#include "platform/desktop/LockKeys.h"

#include <windows.h>

namespace platform {

namespace {

HHOOK g_hook = nullptr;
// The Windows keys never reach the system while the hook is in, so their
// state is the hook's own to keep.
bool g_windowsKey = false;

bool programInFront()
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(::GetForegroundWindow(), &process);
    return process == ::GetCurrentProcessId();
}

LRESULT CALLBACK onKey(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION) {
        const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        const lockkeys::Key seen{key->vkCode, (key->flags & LLKHF_ALTDOWN) != 0, ::GetAsyncKeyState(VK_CONTROL) < 0,
                                 ::GetAsyncKeyState(VK_SHIFT) < 0, g_windowsKey};
        if (key->vkCode == lockkeys::kLeftWindows || key->vkCode == lockkeys::kRightWindows)
            g_windowsKey = down;
        if (lockkeys::keptFromDesktop(seen, programInFront()))
            return 1;
    }
    return ::CallNextHookEx(nullptr, code, message, data);
}

} // namespace

bool grabsInput() { return true; }

InputHold grabInput(QWindow *)
{
    // The hook sees every key of the session whichever window is in front,
    // so one is enough for the lock and the boxes over it alike.
    if (!g_hook)
        g_hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, onKey, ::GetModuleHandleW(nullptr), 0);
    return inputHeld();
}

void releaseInput()
{
    if (g_hook)
        ::UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_windowsKey = false;
}

// The pointer needs no holding on Windows: the lock covers every screen and
// stays above every other window.
InputHold inputHeld() { return {g_hook != nullptr, g_hook != nullptr}; }

} // namespace platform
