// Writes one settings key over and over, as "Trocar" and "Alterar Senha" do,
// for bench/settings_write.sh:
//   bench_settings_write <folder> <writes> [plain]
// "plain" writes the same bytes with a bare QFile instead, without turns,
// temporaries or syncs: the floor the real writer is compared against.
#include "platform/settings/Profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/version.cfg");
    const int writes = QString::fromLatin1(argv[2]).toInt();
    const bool plain = argc > 3;
    for (int i = 0; i < writes; ++i) {
        const QString pass = QStringLiteral("senha%1").arg(i);
        if (plain) {
            QFile file(path);
            const QByteArray bytes = "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
                                     "[Signo]\r\nN=0\r\n[Personal]\r\nPass=" +
                pass.toLatin1() + "\r\n";
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                return 1;
        } else {
            platform::profile::writeString(path, QStringLiteral("Personal"), QStringLiteral("Pass"), pass);
        }
    }
    return 0;
}
