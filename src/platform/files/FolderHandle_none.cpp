// The executable's folder as Qt finds it (see FolderHandle_qt.cpp for the rest).
#include "platform/files/FolderHandle.h"

#include <QCoreApplication>

namespace platform::folder_handle {

Place executable() { return named(QCoreApplication::applicationDirPath().toUtf8()); }

} // namespace platform::folder_handle
