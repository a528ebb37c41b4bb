// Reads what a running program's windows show from another process, through
// UI Automation as a Windows screen reader does, and writes it out as JSON,
// so that the Wine journey can tell which windows the program shows (main
// window, popup menus, input boxes), what they are, and which one holds the
// keyboard focus.
//
//   uia_probe.exe TITLE [OUTPUT [DEPTH]]
//
// Finds the visible top-level window captioned exactly TITLE, then every
// visible top-level window of the same process (boxes, popup menus), and
// writes one JSON document to OUTPUT (a file, written whole and then renamed
// into place; "-" for standard output):
//
//   {"found": true, "windows": [{"hwnd": N, "title": "...", "class": "...",
//     "rect": [x, y, w, h], "error": "...", "tree": NODE}, ...]}
//   NODE = {"name": "...", "type": N, "value": "...", "class": "...",
//           "rect": [x, y, w, h], "focused": B, "enabled": B,
//           "offscreen": B, "children": [NODE, ...]}
//
// "type" is the UI Automation control type id (50000 and up), "rect" the
// element's place on the screen.  DEPTH (0 unless given) is how many levels
// of elements below each window's own are read.  Under Wine 8.0 it must stay
// 0: stepping into the first child of a Qt window makes the program's
// uiautomationcore wait on its own main thread, and the program freezes for
// good.
//
// Exit code: 0 when the window was found and written out, 2 when there is no
// such window, 1 on an error.
//
// The client side of UI Automation is used through its flat functions in
// uiautomationcore.dll, looked up at run time: the toolchain ships neither
// their declarations nor an import library for them.

#include <windows.h>

#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

DECLARE_HANDLE(UiaNode);

// The few UI Automation client declarations used here.
enum { ConditionTrue = 0 };
enum { TreeScopeElement = 1 };
enum { ElementModeFull = 1 };
enum { NavigateNextSibling = 1, NavigateFirstChild = 3 };

enum : int {
    PropertyBoundingRectangle = 30001,
    PropertyControlType = 30003,
    PropertyName = 30005,
    PropertyHasKeyboardFocus = 30008,
    PropertyIsEnabled = 30010,
    PropertyClassName = 30012,
    PropertyIsOffscreen = 30022,
    PropertyValueValue = 30045,
};

struct Condition
{
    int type;
};

struct CacheRequest
{
    Condition *viewCondition;
    int scope;
    int *properties;
    int propertyCount;
    int *patterns;
    int patternCount;
    int elementMode;
};

using NodeFromHandleFn = HRESULT(WINAPI *)(HWND, UiaNode *);
using NodeReleaseFn = BOOL(WINAPI *)(UiaNode);
using GetPropertyValueFn = HRESULT(WINAPI *)(UiaNode, int, VARIANT *);
using NavigateFn = HRESULT(WINAPI *)(UiaNode, int, Condition *, CacheRequest *, SAFEARRAY **, BSTR *);
using NodeFromVariantFn = HRESULT(WINAPI *)(VARIANT *, UiaNode *);

struct Uia
{
    NodeFromHandleFn nodeFromHandle = nullptr;
    NodeReleaseFn nodeRelease = nullptr;
    GetPropertyValueFn getPropertyValue = nullptr;
    NavigateFn navigate = nullptr;
    NodeFromVariantFn nodeFromVariant = nullptr;

    template<typename Function>
    static Function lookup(HMODULE module, const char *name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }

    bool load()
    {
        HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
        if (!core)
            return false;
        nodeFromHandle = lookup<NodeFromHandleFn>(core, "UiaNodeFromHandle");
        nodeRelease = lookup<NodeReleaseFn>(core, "UiaNodeRelease");
        getPropertyValue = lookup<GetPropertyValueFn>(core, "UiaGetPropertyValue");
        navigate = lookup<NavigateFn>(core, "UiaNavigate");
        nodeFromVariant = lookup<NodeFromVariantFn>(core, "UiaHUiaNodeFromVariant");
        return nodeFromHandle && nodeRelease && getPropertyValue && navigate && nodeFromVariant;
    }
};

Uia uia;

constexpr int kMaxNodes = 20000;

std::string utf8(const wchar_t *text, int length = -1)
{
    if (!text)
        return {};
    if (length < 0)
        length = static_cast<int>(wcslen(text));
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string rectJson(long x, long y, long w, long h)
{
    return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + "]";
}

// One property of a node; an empty VARIANT when the node has none.
struct Property
{
    VARIANT v;

    Property(UiaNode node, int id)
    {
        VariantInit(&v);
        if (FAILED(uia.getPropertyValue(node, id, &v)))
            VariantInit(&v);
    }
    ~Property() { VariantClear(&v); }
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;

    std::string text() const
    {
        return v.vt == VT_BSTR ? utf8(v.bstrVal, static_cast<int>(SysStringLen(v.bstrVal))) : "";
    }
    long number() const { return v.vt == VT_I4 ? v.lVal : 0; }
    bool flag() const { return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE; }

    // Left, top, width and height, given as four doubles.
    std::string rect() const
    {
        double edges[4] = {0, 0, 0, 0};
        if (v.vt == (VT_ARRAY | VT_R8) && v.parray && SafeArrayGetDim(v.parray) == 1) {
            LONG low = 0, high = -1;
            SafeArrayGetLBound(v.parray, 1, &low);
            SafeArrayGetUBound(v.parray, 1, &high);
            for (LONG i = low; i <= high && i - low < 4; ++i)
                SafeArrayGetElement(v.parray, &i, &edges[i - low]);
        }
        return rectJson(std::lround(edges[0]), std::lround(edges[1]), std::lround(edges[2]), std::lround(edges[3]));
    }
};

// The node one step from `node` in the raw view, or null at the end.
UiaNode step(UiaNode node, int direction)
{
    Condition everything{ConditionTrue};
    CacheRequest request{&everything, TreeScopeElement, nullptr, 0, nullptr, 0, ElementModeFull};
    SAFEARRAY *data = nullptr;
    BSTR structure = nullptr;
    if (FAILED(uia.navigate(node, direction, &everything, &request, &data, &structure)) || !data) {
        SysFreeString(structure);
        return nullptr;
    }
    SysFreeString(structure);
    // The first cell of the first row holds the node, which from here on
    // belongs to the caller.
    UiaNode found = nullptr;
    LONG first[2] = {0, 0};
    SafeArrayGetLBound(data, 1, &first[0]);
    if (SafeArrayGetDim(data) == 2)
        SafeArrayGetLBound(data, 2, &first[1]);
    VARIANT cell;
    VariantInit(&cell);
    if (SUCCEEDED(SafeArrayGetElement(data, first, &cell))) {
        if (FAILED(uia.nodeFromVariant(&cell, &found)))
            found = nullptr;
        VariantClear(&cell);
    }
    SafeArrayDestroy(data);
    return found;
}

struct Walker
{
    int maxDepth = 0;
    std::string out;
    int nodes = 0;

    void node(UiaNode node, int depth)
    {
        ++nodes;
        const Property name(node, PropertyName), type(node, PropertyControlType), value(node, PropertyValueValue),
            className(node, PropertyClassName), rect(node, PropertyBoundingRectangle),
            focused(node, PropertyHasKeyboardFocus), enabled(node, PropertyIsEnabled),
            offscreen(node, PropertyIsOffscreen);
        out += "{\"name\":" + quoted(name.text()) + ",\"type\":" + std::to_string(type.number()) +
            ",\"value\":" + quoted(value.text()) + ",\"class\":" + quoted(className.text()) +
            ",\"rect\":" + rect.rect() + ",\"focused\":" + (focused.flag() ? "true" : "false") +
            ",\"enabled\":" + (enabled.flag() ? "true" : "false") +
            ",\"offscreen\":" + (offscreen.flag() ? "true" : "false") + ",\"children\":[";
        if (depth < maxDepth) {
            bool first = true;
            for (UiaNode child = step(node, NavigateFirstChild); child;) {
                out += first ? "" : ",";
                first = false;
                this->node(child, depth + 1);
                UiaNode next = nodes < kMaxNodes ? step(child, NavigateNextSibling) : nullptr;
                uia.nodeRelease(child);
                child = next;
            }
        }
        out += "]}";
    }
};

struct Search
{
    const wchar_t *title;
    HWND found = nullptr;
};

BOOL CALLBACK findByTitle(HWND hwnd, LPARAM param)
{
    auto *search = reinterpret_cast<Search *>(param);
    wchar_t caption[512];
    if (IsWindowVisible(hwnd) && GetWindowTextW(hwnd, caption, 512) >= 0 && wcscmp(caption, search->title) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct Family
{
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectFamily(HWND hwnd, LPARAM param)
{
    auto *family = reinterpret_cast<Family *>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == family->process && IsWindowVisible(hwnd))
        family->windows.push_back(hwnd);
    return TRUE;
}

std::string describeWindow(HWND hwnd, int depth)
{
    wchar_t caption[512] = L"";
    wchar_t className[256] = L"";
    GetWindowTextW(hwnd, caption, 512);
    GetClassNameW(hwnd, className, 256);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    std::string out = "{\"hwnd\":" + std::to_string(reinterpret_cast<uintptr_t>(hwnd)) +
        ",\"title\":" + quoted(utf8(caption)) + ",\"class\":" + quoted(utf8(className)) +
        ",\"rect\":" + rectJson(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);

    UiaNode root = nullptr;
    const HRESULT hr = uia.nodeFromHandle(hwnd, &root);
    if (FAILED(hr) || !root) {
        char error[64];
        std::snprintf(error, sizeof error, "UiaNodeFromHandle failed: 0x%08lx", static_cast<unsigned long>(hr));
        return out + ",\"error\":" + quoted(error) + ",\"tree\":null}";
    }
    Walker walker;
    walker.maxDepth = depth;
    walker.node(root, 0);
    uia.nodeRelease(root);
    return out + ",\"error\":null,\"tree\":" + walker.out + "}";
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        std::fputs("usage: uia_probe.exe TITLE [OUTPUT [DEPTH]]\n", stderr);
        return 1;
    }
    const bool toFile = argc >= 3 && wcscmp(argv[2], L"-") != 0;
    const int depth = argc >= 4 ? _wtoi(argv[3]) : 0;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;
    if (!uia.load()) {
        std::fputs("uiautomationcore.dll lacks the client functions\n", stderr);
        return 1;
    }

    Search search{argv[1]};
    EnumWindows(findByTitle, reinterpret_cast<LPARAM>(&search));
    std::string out;
    int code = 0;
    if (!search.found) {
        out = "{\"found\":false,\"windows\":[]}";
        code = 2;
    } else {
        Family family{};
        GetWindowThreadProcessId(search.found, &family.process);
        EnumWindows(collectFamily, reinterpret_cast<LPARAM>(&family));
        out = "{\"found\":true,\"windows\":[";
        for (size_t i = 0; i < family.windows.size(); ++i)
            out += (i ? "," : "") + describeWindow(family.windows[i], depth);
        out += "]}";
    }
    out += "\n";

    if (toFile) {
        const std::wstring target = argv[2];
        const std::wstring partial = target + L".part";
        HANDLE file =
            CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        DWORD written = 0;
        const BOOL ok = WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
        CloseHandle(file);
        if (!ok || written != out.size() || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return 1;
    } else {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    CoUninitialize();
    return code;
}
