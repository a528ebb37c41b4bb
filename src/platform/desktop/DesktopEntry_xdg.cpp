// Writing the program's desktop entry into the user's applications folder (freedesktop.org).
#include "platform/desktop/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

// An argument of Exec=, quoted as desktop entries quote them: inside double
// quotes, a backslash before each of " ` $ \, and every backslash doubled again
// because the value itself is an escaped string.
QString quoted(const QString &argument)
{
    QString escaped;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    // Quoted strings are unescaped once more as strings of the file.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + escaped + u'"';
}

} // namespace

bool keepDesktopEntry()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString path = folder + u'/' + QLatin1String(kDesktopId) + QStringLiteral(".desktop");
    const QString program = QCoreApplication::applicationFilePath();
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=Orvane\n";
    entry += "Comment=Alarmes, signo, bloqueio de tela, eventos e atualizações\n";
    entry += "Exec=" + quoted(program).toUtf8() + '\n';
    entry += "Icon=" +
        (QFileInfo::exists(QFileInfo(program).path() + QStringLiteral("/orvane.png"))
             ? (QFileInfo(program).path() + QStringLiteral("/orvane.png")).toUtf8()
             : QByteArray("orvane")) +
        '\n';
    // Written for the desktop's sake, not the menus': the user's menus stay
    // as they were.
    entry += "NoDisplay=true\nTerminal=false\n";
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == entry)
        return true;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size())
        return false;
    return file.commit();
}

} // namespace platform
