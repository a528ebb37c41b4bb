// The program folder: where the executable and its files live.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The folder of the running executable, ending in the path separator, as the
// user reads its name: bytes that are not valid UTF-8 (a folder named on an
// older system) read as Latin-1. Throws OrvaneError when the system offers no
// way to reach the folder; nothing is then read or written anywhere else.
QString programFolder();

// The executable's own folder, whatever programFolder() has been pointed at;
// the modules are looked up there.
QString executableFolder();

// Whether the executable's folder has a name that Qt's file classes cannot
// write, so that it is only reached through a handle. Qt's own plugin loader
// knows no such way: plugins kept in that folder cannot be loaded.
bool executableFolderNameIsForeign();

// The path to hand to the system (Qt's file classes, the C library) for a path
// the program built on programFolder() or executableFolder(). It is the same
// text, unless the folder's name cannot be written in Qt's file-name encoding:
// then it is the same file reached through a handle held open on the folder.
// A relative path, which only an unusable folder could give, comes back empty,
// so nothing is ever read or written in the working directory by accident.
QString systemPath(const QString &path);

// Tests point the program at a folder of their own (see Override.h), named by
// its bytes as the system spells them; an empty Hook is the real folder.
struct ProgramFolder
{
    using Hook = QByteArray;
    static Hook exchange(Hook folder);
};

} // namespace platform
