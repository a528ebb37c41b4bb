// The settings suites' system half on POSIX systems.
#include "support/SettingsFolder.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace settings_folder {

// The program's writers take turns through a lock on the folder itself. This
// one is held through an open file description of its own, so the program's
// attempt conflicts with it just as with another process's.
struct HeldTurn::Holder
{
    int folder = -1;
    bool held = false;
};

HeldTurn::HeldTurn(const QString &folder) : m_holder(std::make_unique<Holder>())
{
    m_holder->folder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_holder->held = m_holder->folder >= 0 && ::flock(m_holder->folder, LOCK_EX) == 0;
}

HeldTurn::~HeldTurn()
{
    if (m_holder->folder >= 0)
        ::close(m_holder->folder);
}

bool HeldTurn::held() const { return m_holder->held; }

// chmod does not stop root; the immutable flag does.
ClosedFolder::ClosedFolder(QString folder) : m_folder(std::move(folder))
{
    const QString chattr = QStandardPaths::findExecutable(u"chattr"_s);
    if (chattr.isEmpty()) {
        m_whyNot = u"chattr is not available here, and nothing else stops root from writing into a folder"_s;
        return;
    }
    m_active = QProcess::execute(chattr, {u"+i"_s, m_folder}) == 0;
    if (!m_active)
        m_whyNot = u"this file system has no immutable flag (chattr +i failed)"_s;
}

ClosedFolder::~ClosedFolder()
{
    if (m_active)
        QProcess::execute(QStandardPaths::findExecutable(u"chattr"_s), {u"-i"_s, m_folder});
}

// The owner's own bits are left out: the file must stay the user's to read
// and write whatever they were.
QString marksOf(const QString &path)
{
    const auto others = QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    return QString::number(others.toInt(), 16);
}

bool setUnusualMarks(const QString &path)
{
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

// The writer gives the new file the old one's bits itself.
QString marksLostWhy() { return {}; }

} // namespace settings_folder
