// The program in folders whose names are bytes that are not UTF-8, as POSIX
// systems allow: one named on an older system in Latin-1, and one the
// system gives no way to reach.
#include "app/events/Unit1.h"
#include "app/main/Unit2.h"
#include "app/shell/Application.h"
#include "platform/files/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file named by its bytes, which Qt's file classes cannot always name.
QByteArray bytesAt(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, n);
    ::close(fd);
    return bytes;
}

} // namespace

class FoldersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startup::prepareApplication(*qApp); }

    // A folder named on an older system, in Latin-1 bytes that are not UTF-8:
    // the program works inside it as in any other, and writes nowhere else.
    void folderWhoseNameIsNotUtf8()
    {
        AppFixture app;
        const QByteArray parent = QFile::encodeName(app.folder()) + "Jo\xE3o";
        const QByteArray latin1 = parent + "/Pr\xE1tica";
        QVERIFY(::mkdir(parent.constData(), 0755) == 0 && ::mkdir(latin1.constData(), 0755) == 0);
        // Qt's temporary folder cannot name what is inside: emptied here.
        const auto removeFolders = qScopeGuard([&] {
            for (const char *file : {"/src/festa.eve", "/version.cfg"})
                ::unlink(QByteArray(latin1 + file).constData());
            for (const QByteArray &folder : {latin1 + "/src", latin1, parent})
                ::rmdir(folder.constData());
        });
        const platform::Override<platform::ProgramFolder> folder(latin1);
        const bool rootHadSettings = QFileInfo::exists(QStringLiteral("/version.cfg"));

        app.start();
        QCOMPARE(app.boxes.shown, QStringList());
        QCOMPARE(locpath, app.folder() + QStringLiteral("João/Prática/"));
        QCOMPARE(bytesAt(latin1 + "/version.cfg"), firstRunBytes);
        struct stat status = {};
        QVERIFY(::stat(QByteArray(latin1 + "/src").constData(), &status) == 0 && S_ISDIR(status.st_mode));
        QCOMPARE(QFileInfo::exists(QStringLiteral("/version.cfg")), rootHadSettings);

        // An event is recorded inside it, and its path reads as the user's.
        Form2->NovoAvento1Click();
        control<QLineEdit>(Form1, "Edit2")->setText(QStringLiteral("Festa"));
        QTest::mouseClick(control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
        QCOMPARE(app.boxes.shown, QStringList({QStringLiteral("message: Registrado!")}));
        QVERIFY(bytesAt(latin1 + "/src/festa.eve").contains("Titulo=Festa"));
    }

    // A folder the system gives no way to reach: the program says so at
    // start-up, and writes neither at "/" nor in the working folder.
    void folderThatCannotBeReached()
    {
        AppFixture app;
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        const platform::Override<platform::ProgramFolder> folder(QFile::encodeName(app.folder()) + "Sum\xEDu");
        const bool rootHadSettings = QFileInfo::exists(QStringLiteral("/version.cfg"));

        tvmes.clear(); // as at a real start: an earlier test's month is still here
        app.start();
        QCOMPARE(app.boxes.errors(),
                 QStringList({QStringLiteral("A pasta do programa não pode ser usada: ") + app.folder() +
                                  QStringLiteral("Sumíu/."),
                              QStringLiteral("'' is not a valid integer value."),
                              QStringLiteral("Unable to write to version.cfg.")}));
        QCOMPARE(QDir(working.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        QCOMPARE(QFileInfo::exists(QStringLiteral("/version.cfg")), rootHadSettings);
        QCOMPARE(realpass, QStringLiteral("580vqm"));
    }
};

QTEST_MAIN(FoldersTest)
#include "tst_folders.moc"
