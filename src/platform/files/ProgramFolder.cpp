// The program folder, and the paths inside it as the system reaches them.
#include "platform/files/ProgramFolder.h"

#include "platform/OrvaneError.h"
#include "platform/files/FolderHandle.h"

#include <QDir>

#include <utility>

namespace platform {

namespace {

using folder_handle::Place;

// Found once: the executable does not move while it runs, and the handle, if
// one is needed, stays open for the whole run.
const Place &executablePlace()
{
    static const Place place = folder_handle::executable();
    return place;
}

Place &overridden()
{
    static Place place;
    return place;
}

QByteArray &overriddenName()
{
    static QByteArray name;
    return name;
}

const Place &current() { return overridden().shown.isEmpty() ? executablePlace() : overridden(); }

QString usable(const Place &place)
{
    if (place.system.isEmpty()) {
        throw OrvaneError(place.shown.isEmpty()
                              ? QStringLiteral("Não foi possível descobrir a pasta do programa")
                              : QStringLiteral("A pasta do programa não pode ser usada: ") + place.shown);
    }
    return place.shown;
}

} // namespace

QString programFolder() { return usable(current()); }

QString executableFolder() { return usable(executablePlace()); }

bool executableFolderNameIsForeign()
{
    const Place &place = executablePlace();
    return !place.system.isEmpty() && place.shown != place.system;
}

QString systemPath(const QString &path)
{
    if (QDir::isRelativePath(path))
        return {};
    for (const Place *place : {static_cast<const Place *>(&overridden()), &executablePlace()}) {
        if (!place->shown.isEmpty() && place->shown != place->system && path.startsWith(place->shown))
            return place->system.isEmpty() ? QString() : place->system + path.sliced(place->shown.size());
    }
    return path;
}

ProgramFolder::Hook ProgramFolder::exchange(Hook folder)
{
    folder_handle::release(overridden());
    if (!folder.isEmpty())
        overridden() = folder_handle::named(folder);
    return std::exchange(overriddenName(), std::move(folder));
}

} // namespace platform
