// The system's own words for a refused file.
#pragma once

#include <QString>

// Why the system refused to create a file, and what it says then in its own
// words, without the closing full stop; each system has its own file,
// SystemText_posix.cpp or SystemText_win.cpp.
enum class FileRefusal {
    NameIsAFolder, // the name given ends in a separator: a folder, not a file
    FolderMissing, // the folder it goes in does not exist
};

QString systemText(FileRefusal why);
