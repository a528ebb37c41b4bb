#pragma once

#include <QString>

namespace platform {

// The folder of the running executable, ending in the path separator.
// Tests point it at a temporary folder.
QString programFolder();
void setProgramFolderForTests(const QString &folder); // empty restores the real one

} // namespace platform
