// Windows has one window system, which Qt finds by itself. What the program
// chooses is how Qt draws text where the system's own text layout is Wine's.
#include "platform/desktop/WindowSystem.h"

#include <QtGlobal>

#include <windows.h>

namespace platform {

namespace {

// Wine's ntdll says so; Windows' has no such entry point.
bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The scale the user chose for the display, in dots per inch: asked of the
// system as a program that knows of scales does, whatever the process says
// of itself yet (Qt says so only once it starts).
unsigned systemDpi()
{
    const DPI_AWARENESS_CONTEXT before = ::SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    const unsigned dpi = ::GetDpiForSystem();
    if (before)
        ::SetThreadDpiAwarenessContext(before);
    return dpi;
}

} // namespace

void chooseWindowSystem()
{
    // On a scaled display Qt lays text out with DirectWrite. Wine's
    // DirectWrite spaces the glyphs of small text unevenly there ("Alarm es",
    // "m ódulos", "01:17: 53") and loses accents; Qt's own FreeType engine
    // draws the same text evenly. Windows keeps its DirectWrite, and an
    // unscaled display its GDI, under Wine too. A platform the user chose
    // is left as chosen.
    if (underWine() && systemDpi() != USER_DEFAULT_SCREEN_DPI && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

Desktop native::desktop() { return {}; }

} // namespace platform
