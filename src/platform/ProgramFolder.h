#pragma once

#include <QString>

namespace platform {

// The folder of the running executable, ending in the path separator.
QString programFolder();

// Tests point the program at a folder of their own (see Override.h); an
// empty text is the real folder.
struct ProgramFolder
{
    using Hook = QString;
    static Hook exchange(Hook folder);
};

} // namespace platform
