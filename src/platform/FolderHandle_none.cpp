// The executable's folder as Qt finds it (see FolderHandle_text.cpp for the rest).
#include "FolderHandle.h"

#include <QCoreApplication>

namespace platform::folder_handle {

Place executable() { return named(QCoreApplication::applicationDirPath().toUtf8()); }

} // namespace platform::folder_handle
