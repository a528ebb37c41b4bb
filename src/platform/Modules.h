// The program's modules: the sound and network stacks, loaded on first use.
#pragma once

#include <QString>

// The sound and network stacks bring dozens of shared libraries that most runs
// never use, so they live in modules of their own, loaded at the first tone or
// the first download. They sit in a "modules" folder beside the executable, in
// the build tree as in the release folder.
namespace platform::modules {

// The folder the modules are looked up in, with a trailing separator.
QString folder();

// The file of module `name` as the system names modules: liborvane_<name>.so
// on Linux, liborvane_<name>.dll on Windows.
QString fileName(const QString &name);

// The named entry of module `name` (see fileName), loaded on first use
// and kept for the rest of the run. A missing or broken module throws
// OrvaneError: `what`, a colon and the loader's reason.
void *entry(const QString &name, const char *symbol, const QString &what);

// Tests point the lookup at another folder (see Override.h); an empty Hook is
// the real one. Modules already loaded stay loaded, but are looked up afresh.
struct Folder
{
    using Hook = QString;
    static Hook exchange(Hook folder);
};

} // namespace platform::modules
