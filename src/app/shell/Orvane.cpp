// Orvane: alarms, a clock, the zodiac sign, a screen lock, dated events and an
// update check, gathered in one window.
#include "app/look/Dialogs.h"
#include "app/shell/Application.h"
#include "platform/desktop/FontWarmup.h"
#include "platform/desktop/WindowSystem.h"
#include "platform/files/ProgramFolder.h"
#include "platform/sound/Tone.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A portable folder carries Qt's plugins beside the program, and Qt can
    // load none from a folder whose name is not UTF-8: without them there is
    // no window to say so in, so it is said here, before Qt gives up with
    // words that would only mislead.
    if (platform::executableFolderNameIsForeign() &&
        QFileInfo::exists(platform::systemPath(platform::executableFolder() + QStringLiteral("plugins")))) {
        std::fprintf(stderr,
                     "Orvane: o nome da pasta %s não está em UTF-8, e o Qt não consegue carregar dela os seus "
                     "módulos. Renomeie a pasta (ou uma das pastas acima dela) ou mova o Orvane para outra pasta.\n",
                     qUtf8Printable(platform::executableFolder()));
        return 1;
    }
    platform::chooseWindowSystem();
    // The font configuration is read on another core while the application
    // connects to the window system; the windows' faces need it next.
    platform::FontWarmup fonts;
    QApplication app(argc, argv);
    fonts.wait();
    // The alarm that meets a sound module it cannot load tells it in the error
    // box, once, and goes on with its boxes and silent tones.
    platform::tone::FailureReporter::exchange([](const QString &text) { dialogs::error(text); });
    return startup::run(app);
}
