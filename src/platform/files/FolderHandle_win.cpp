// The executable's folder as Windows has it (see FolderHandle_qt.cpp for the
// rest: Windows names files in UTF-16, which Qt reads and writes whole).
#include "platform/files/FolderHandle.h"

#include <string>

#include <windows.h>

namespace platform::folder_handle {

Place executable()
{
    // A path longer than the buffer comes back cut and the same length as
    // the buffer: asked again with a larger one.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const QString exe = QString::fromStdWString(path);
    return named(exe.left(exe.lastIndexOf(QLatin1Char('\\'))).toUtf8());
}

} // namespace platform::folder_handle
