// One download through the download window, as the update check makes it,
// for bench/download.sh.
//   bench_download URL FOLDER    fetches URL into FOLDER/bin and prints the bytes
//   bench_download --idle FOLDER the same program with its window shown, no download
#include "app/main/Unit2.h"
#include "app/updates/Unit4.h"
#include "platform/OrvaneError.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_download URL|--idle FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString what = QString::fromLocal8Bit(argv[1]);
    locpath = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + QLatin1Char('/');
    QDir().mkpath(locpath + QStringLiteral("bin"));

    TForm4 window;
    Form4 = &window;
    if (what == QLatin1String("--idle")) {
        window.show();
        QTimer::singleShot(2000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    try {
        const QString path = window.download(what);
        std::printf("%lld\n", static_cast<long long>(QFileInfo(path).size()));
    } catch (const OrvaneError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
