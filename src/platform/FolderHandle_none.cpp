#include "FolderHandle.h"

#include <QCoreApplication>
#include <QDir>

// Systems whose file names are text that Qt always writes: a folder is reached
// by its name, and no handle is ever needed.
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

Place executable() { return named(QCoreApplication::applicationDirPath().toUtf8()); }

Place named(const QByteArray &folder)
{
    const QString name = withSeparator(QString::fromUtf8(folder));
    return {name, name};
}

void release(Place &place) { place = {}; }

} // namespace platform::folder_handle
