#include "ExclusiveFile.h"

#include "FileFaults.h"
#include "OrvaneError.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// The system's words end in a full stop on some systems; ours adds its own.
QString systemCause(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('.')) || text.back().isSpace()))
        text.chop(1);
    return text;
}

[[noreturn]] void refuse(const QString &path, const QString &cause)
{
    throw OrvaneError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), cause));
}

} // namespace

ExclusiveFile::ExclusiveFile(const QString &path)
{
    m_path = systemPath(path);
    if (m_path.isEmpty())
        refuse(path, systemCause(ENOENT));
    const QByteArray name = QFile::encodeName(m_path);
    int fd;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        refuse(path, systemCause(errno));

    // Whoever holds the file keeps its content: cut it only once it is ours.
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        const int error = errno;
        ::close(fd);
        refuse(path,
               error == EWOULDBLOCK ? QStringLiteral("O arquivo já está sendo usado por outro processo")
                                    : systemCause(error));
    }
    do
        rc = ::ftruncate(fd, 0);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        const int error = errno;
        ::close(fd);
        refuse(path, systemCause(error));
    }
    m_fd = fd;
}

ExclusiveFile::~ExclusiveFile() { close(); }

bool ExclusiveFile::write(const char *data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        if (FileFaults::injected(FileFaults::Write) != 0)
            return false;
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool ExclusiveFile::finish()
{
    if (m_fd < 0)
        return false;
    if (FileFaults::injected(FileFaults::Flush) != 0 || ::fsync(m_fd) != 0) {
        discard();
        return false;
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 || FileFaults::injected(FileFaults::Close) != 0) {
        // The hold went with the handle; the file is emptied by its name.
        if (::truncate(QFile::encodeName(m_path).constData(), 0) != 0) {
            // Nothing more can be done with a file the system will not write.
        }
        return false;
    }
    return true;
}

void ExclusiveFile::discard()
{
    if (m_fd < 0)
        return;
    int rc;
    do
        rc = ::ftruncate(m_fd, 0);
    while (rc < 0 && errno == EINTR);
    close();
}

void ExclusiveFile::close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // also lets go of the hold
    m_fd = -1;
}

} // namespace platform
