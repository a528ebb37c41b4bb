// Loading the program's modules from beside the executable.
#include "platform/Modules.h"

#include "platform/OrvaneError.h"
#include "platform/files/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>
#include <utility>

namespace platform::modules {

namespace {

QString &overridden()
{
    static QString folder;
    return folder;
}

// Loaded modules by file name; a QLibrary left alive keeps its module mapped.
std::map<QString, std::unique_ptr<QLibrary>> &loaded()
{
    static std::map<QString, std::unique_ptr<QLibrary>> libraries;
    return libraries;
}

} // namespace

QString fileName(const QString &name)
{
    // The system's own naming of loadable modules, as the build made them.
    return QStringLiteral(ORVANE_MODULE_PREFIX "orvane_") + name + QStringLiteral(ORVANE_MODULE_SUFFIX);
}

QString folder()
{
    if (!overridden().isEmpty())
        return overridden();
    return executableFolder() + QStringLiteral("modules/");
}

void *entry(const QString &name, const char *symbol, const QString &what)
{
    const QString file = folder() + fileName(name);
    std::unique_ptr<QLibrary> &lib = loaded()[file];
    if (!lib) {
        // QLibrary tries other names when the file is missing and reports the
        // last of them, which would only mislead.
        const QString reached = systemPath(file);
        if (!QFileInfo::exists(reached)) {
            loaded().erase(file);
            throw OrvaneError(what + QStringLiteral(": %1 não existe").arg(file));
        }
        auto candidate = std::make_unique<QLibrary>(reached);
        if (!candidate->load()) {
            loaded().erase(file); // a module put in place later is found at the next use
            throw OrvaneError(what + QStringLiteral(": ") + candidate->errorString());
        }
        lib = std::move(candidate);
    }
    if (QFunctionPointer f = lib->resolve(symbol))
        return reinterpret_cast<void *>(f);
    throw OrvaneError(what + QStringLiteral(": %1 não tem a entrada %2").arg(file, QLatin1String(symbol)));
}

Folder::Hook Folder::exchange(Hook f)
{
    // Dropping a QLibrary never unloads its module: code of it may still be
    // on a caller's stack.
    loaded().clear();
    return std::exchange(overridden(), f.isEmpty() ? QString() : QDir(f).absolutePath() + QLatin1Char('/'));
}

} // namespace platform::modules
