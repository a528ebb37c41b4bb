// Another program's side of the lock, for the Windows journey: what it can
// type while the lock is up, and what it can do to the lock's window.
//
//   key_probe.exe send OUTPUT       opens a window of its own, takes the
//                                   foreground, sends keys with SendInput
//                                   (letters, Enter, Alt+Tab, Alt+Esc,
//                                   Ctrl+Esc, the Windows key, Win+D) and
//                                   writes what its window received
//   key_probe.exe minimize TITLE    minimises the window captioned TITLE
//   key_probe.exe state TITLE OUTPUT
//                                   writes how the window captioned TITLE
//                                   stands: shown, minimised, topmost, in
//                                   front
//
// OUTPUT receives one line of JSON:
//   send:  {"front": B, "sent": N, "received": N}
//          "front": whether the probe's window was in front as it sent
//   state: {"visible": B, "iconic": B, "topmost": B, "front": B}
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

int send(const wchar_t *output)
{
    WNDCLASSW type{};
    type.lpfnWndProc = probeWindow;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"OrvaneKeyProbe";
    if (!RegisterClassW(&type))
        return 1;
    HWND own = CreateWindowExW(0, type.lpszClassName, L"Sonda de teclado", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                               300, 120, nullptr, nullptr, type.hInstance, nullptr);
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
    char line[128];
    std::snprintf(line, sizeof line, "{\"visible\":%s,\"iconic\":%s,\"topmost\":%s,\"front\":%s}\n",
                  flag(IsWindowVisible(window)), flag(IsIconic(window)),
                  flag(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST), flag(GetForegroundWindow() == window));
    return write(output, line) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring verb = argc >= 2 ? argv[1] : L"";
    if (verb == L"send" && argc == 3)
        return send(argv[2]);
    if (verb == L"minimize" && argc == 3)
        return minimize(argv[2]);
    if (verb == L"state" && argc == 4)
        return state(argv[2], argv[3]);
    std::fputs("usage: key_probe.exe send OUTPUT | minimize TITLE | state TITLE OUTPUT\n", stderr);
    return 1;
}
