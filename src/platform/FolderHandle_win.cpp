// Windows names files in UTF-16, which Qt reads and writes whole: a folder is
// reached by its name, and no handle is ever needed. The executable's folder
// comes from the system itself.
#include "FolderHandle.h"

#include <QDir>

#include <string>

#include <windows.h>

namespace platform::folder_handle {

namespace {
QString withSeparator(QString folder)
{
    if (folder.isEmpty())
        return folder;
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}
} // namespace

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
    const QString folder = withSeparator(exe.left(exe.lastIndexOf(QLatin1Char('\\'))));
    return {folder, folder};
}

Place named(const QByteArray &folder)
{
    const QString name = withSeparator(QString::fromUtf8(folder));
    return {name, name};
}

void release(Place &place) { place = {}; }

} // namespace platform::folder_handle
