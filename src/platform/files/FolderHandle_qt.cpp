// Systems whose file names are text that Qt always writes: a folder is reached
// by its name, and no handle is ever needed.
#include "platform/files/FolderHandle.h"

#include <QDir>

namespace platform::folder_handle {

Place named(const QByteArray &folder)
{
    QString name = QString::fromUtf8(folder);
    if (!name.isEmpty()) {
        name = QDir::toNativeSeparators(name);
        if (!name.endsWith(QDir::separator()))
            name += QDir::separator();
    }
    return {name, name};
}

void release(Place &place) { place = {}; }

} // namespace platform::folder_handle
