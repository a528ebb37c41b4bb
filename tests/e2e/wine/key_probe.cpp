// Another program's side of the lock, for the Windows journey: what it can
// type while the lock is up, and what it can do to the lock's window.
//
//   key_probe.exe send OUTPUT       opens a window of its own, takes the
//                                   foreground, sends keys with SendInput
//                                   (letters, Enter, Alt+Tab, Alt+Esc,
//                                   Ctrl+Esc, the Windows key, Win+D) and
//                                   writes what its window received
//   key_probe.exe fight SECONDS OUTPUT
//                                   opens a topmost window of its own and
//                                   takes the foreground every 100 ms for
//                                   SECONDS, counting the keys it receives
//   key_probe.exe hooks SECONDS OUTPUT
//                                   from the background, sends Alt+Tab with
//                                   SendInput every 100 ms for SECONDS, each
//                                   seen first by a low-level hook of its
//                                   own, which times how long the hooks
//                                   after it take to answer
//   key_probe.exe minimize TITLE    minimises the window captioned TITLE
//   key_probe.exe state TITLE OUTPUT
//                                   writes how the window captioned TITLE
//                                   stands: shown, minimised, topmost, in
//                                   front
//
// OUTPUT receives one line of JSON:
//   send:  {"front": B, "sent": N, "received": N}
//          "front": whether the probe's window was in front as it sent
//   fight: {"tries": N, "front": N, "received": N}
//          "front": how many of the tries left the probe's window in front
//   hooks: {"sent": N, "seen": N, "kept": N, "slowest_ms": X}
//          "seen": the Tab presses the probe's hook saw first; "kept": those
//          the hooks after it kept from the system
//   state: {"visible": B, "iconic": B, "topmost": B, "front": B, "other_front": S}
//          "other_front": the class of the window in front when it is
//          another, "none" when none is
//
// Exit code: 0 when done, 2 when there is no window captioned TITLE, 1 on an
// error.

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

int g_received = 0;

LRESULT CALLBACK probeWindow(HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR: ++g_received; return 0;
    default: return DefWindowProcW(hwnd, message, w, l);
    }
}

void pump(DWORD milliseconds)
{
    const DWORD until = GetTickCount() + milliseconds;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

INPUT key(WORD code, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (code == VK_LWIN || code == VK_RWIN)
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    return input;
}

// A chord: the keys pressed in order and let go in the reverse order.
void chord(std::vector<INPUT> &inputs, std::initializer_list<WORD> codes)
{
    for (WORD code : codes)
        inputs.push_back(key(code, false));
    for (auto it = std::rbegin(codes); it != std::rend(codes); ++it)
        inputs.push_back(key(*it, true));
}

bool write(const wchar_t *path, const std::string &text)
{
    FILE *file = _wfopen(path, L"wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

const char *flag(bool b) { return b ? "true" : "false"; }

// A window of the probe's own, shown at (`at`, `at`), counting the keys it
// receives; null when it cannot be made.
HWND probeWindowShown(DWORD extendedStyle, const wchar_t *title, int at)
{
    static const bool registered = [] {
        WNDCLASSW type{};
        type.lpfnWndProc = probeWindow;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"OrvaneKeyProbe";
        return RegisterClassW(&type) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(extendedStyle, L"OrvaneKeyProbe", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, at, at, 300, 120,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

int send(const wchar_t *output)
{
    HWND own = probeWindowShown(0, L"Sonda de teclado", 40);
    if (!own)
        return 1;
    pump(300);

    std::vector<INPUT> inputs;
    for (WORD letter : {'A', 'B', 'C'})
        chord(inputs, {letter});
    chord(inputs, {VK_RETURN});
    chord(inputs, {VK_MENU, VK_TAB});
    chord(inputs, {VK_MENU, VK_ESCAPE});
    chord(inputs, {VK_CONTROL, VK_ESCAPE});
    chord(inputs, {VK_LWIN});
    chord(inputs, {VK_LWIN, 'D'});
    // The lock takes the foreground back at every tick: the keys go the
    // moment the probe's window has it.
    bool front = false;
    UINT sent = 0;
    for (int attempt = 0; attempt < 60 && !front; ++attempt) {
        SetForegroundWindow(own);
        SetFocus(own);
        front = GetForegroundWindow() == own;
        if (front)
            sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        else
            pump(50);
    }
    pump(700);

    char line[128];
    std::snprintf(line, sizeof line, "{\"front\":%s,\"sent\":%u,\"received\":%d}\n", flag(front), sent, g_received);
    DestroyWindow(own);
    return write(output, line) ? 0 : 1;
}

int fight(int seconds, const wchar_t *output)
{
    HWND own = probeWindowShown(WS_EX_TOPMOST, L"Sonda de primeiro plano", 60);
    if (!own)
        return 1;
    int tries = 0;
    int front = 0;
    for (const DWORD until = GetTickCount() + seconds * 1000; static_cast<LONG>(until - GetTickCount()) > 0;) {
        SetWindowPos(own, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(own);
        ++tries;
        front += GetForegroundWindow() == own;
        pump(100);
    }
    char line[128];
    std::snprintf(line, sizeof line, "{\"tries\":%d,\"front\":%d,\"received\":%d}\n", tries, front, g_received);
    DestroyWindow(own);
    return write(output, line) ? 0 : 1;
}

// What the probe's own hook saw of the Tab presses it sent.
constexpr ULONG_PTR kProbeMark = 0x0B5E;
int g_seen = 0;
int g_kept = 0;
double g_slowestMs = 0;

LRESULT CALLBACK timeNextHooks(int code, WPARAM message, LPARAM data)
{
    const auto *key = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
    if (code != HC_ACTION || key->dwExtraInfo != kProbeMark || key->vkCode != VK_TAB ||
        (message != WM_KEYDOWN && message != WM_SYSKEYDOWN))
        return CallNextHookEx(nullptr, code, message, data);
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LRESULT answer = CallNextHookEx(nullptr, code, message, data);
    QueryPerformanceCounter(&end);
    const double ms =
        1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    ++g_seen;
    g_kept += answer != 0;
    if (ms > g_slowestMs)
        g_slowestMs = ms;
    return answer;
}

int hooks(int seconds, const wchar_t *output)
{
    std::vector<INPUT> altTab;
    chord(altTab, {VK_MENU, VK_TAB});
    for (INPUT &input : altTab)
        input.ki.dwExtraInfo = kProbeMark;
    int sent = 0;
    for (const DWORD until = GetTickCount() + seconds * 1000; static_cast<LONG>(until - GetTickCount()) > 0;) {
        // Put in anew before each send, so that it is the first hook to see
        // the keys: the last one put in comes first.
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, timeNextHooks, GetModuleHandleW(nullptr), 0);
        if (!hook)
            return 1;
        sent += SendInput(static_cast<UINT>(altTab.size()), altTab.data(), sizeof(INPUT)) == altTab.size();
        pump(100);
        UnhookWindowsHookEx(hook);
    }
    char line[160];
    std::snprintf(line, sizeof line, "{\"sent\":%d,\"seen\":%d,\"kept\":%d,\"slowest_ms\":%.1f}\n", sent, g_seen,
                  g_kept, g_slowestMs);
    return write(output, line) ? 0 : 1;
}

int minimize(const wchar_t *title)
{
    HWND window = FindWindowW(nullptr, title);
    if (!window)
        return 2;
    ShowWindow(window, SW_MINIMIZE);
    return 0;
}

int state(const wchar_t *title, const wchar_t *output)
{
    HWND window = FindWindowW(nullptr, title);
    if (!window)
        return 2;
    // The window in front by its class, when it is not this one.
    char front[64] = "";
    HWND foreground = GetForegroundWindow();
    if (foreground != window && !GetClassNameA(foreground, front, sizeof front))
        std::snprintf(front, sizeof front, "%s", foreground ? "?" : "none");
    char line[256];
    std::snprintf(line, sizeof line,
                  "{\"visible\":%s,\"iconic\":%s,\"topmost\":%s,\"front\":%s,\"other_front\":\"%s\"}\n",
                  flag(IsWindowVisible(window)), flag(IsIconic(window)),
                  flag(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST), flag(foreground == window), front);
    return write(output, line) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring verb = argc >= 2 ? argv[1] : L"";
    if (verb == L"send" && argc == 3)
        return send(argv[2]);
    if (verb == L"fight" && argc == 4)
        return fight(_wtoi(argv[2]), argv[3]);
    if (verb == L"hooks" && argc == 4)
        return hooks(_wtoi(argv[2]), argv[3]);
    if (verb == L"minimize" && argc == 3)
        return minimize(argv[2]);
    if (verb == L"state" && argc == 4)
        return state(argv[2], argv[3]);
    std::fputs("usage: key_probe.exe send OUTPUT | fight SECONDS OUTPUT | hooks SECONDS OUTPUT | minimize TITLE | "
               "state TITLE OUTPUT\n",
               stderr);
    return 1;
}
