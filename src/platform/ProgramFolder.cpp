/*
 * Gives the executable's folder with a trailing native separator, or a folder that a test set
 * through exchange(); both functions share one static text, and an empty text means no override.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <utility>

namespace platform {

namespace {
QString &overridden()
{
    static QString folder;
    return folder;
}

QString withSeparator(QString folder)
{
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}
} // namespace

QString programFolder()
{
    if (!overridden().isEmpty())
        return overridden();
    return withSeparator(QCoreApplication::applicationDirPath());
}

ProgramFolder::Hook ProgramFolder::exchange(Hook folder)
{
    // An empty folder clears the override. The previous value is returned so the caller can put it
    // back later.
    return std::exchange(overridden(), folder.isEmpty() ? QString() : withSeparator(folder));
}

} // namespace platform
