// The program folder's system half: the executable's folder, and folders Qt cannot name.
#pragma once

#include <QByteArray>
#include <QString>

// What the program folder needs from the operating system: where the
// executable lives, and a way to reach a folder whose name Qt cannot write.
// One implementation per system, chosen in CMake.
namespace platform::folder_handle {

// A folder as the user reads its name (shown) and as Qt's file classes can
// reach it (system), both with a trailing separator. An empty system path
// means the folder cannot be reached at all.
struct Place
{
    QString shown;
    QString system;
    int fd = -1; // a handle held open while `system` goes through it
};

// The running executable's folder.
Place executable();

// A folder named by its bytes as the system spells them (UTF-8 where the
// system's names are text).
Place named(const QByteArray &folder);

// Lets go of a place's handle, if it holds one.
void release(Place &place);

} // namespace platform::folder_handle
