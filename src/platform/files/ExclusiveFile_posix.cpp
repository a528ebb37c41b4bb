// The download's file on POSIX systems: an exclusive flock on an open file,
// taken before the file is cut.
#include "platform/files/ExclusiveFile.h"

#include "platform/files/ProgramFolder.h"
#include "platform/files/Retried.h"

#include <QFile>

#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemCause(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

ExclusiveFile::ExclusiveFile(const QString &path)
{
    m_path = systemPath(path);
    if (m_path.isEmpty())
        refuse(path, systemCause(ENOENT));
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = retried([&] { return ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
    if (fd < 0)
        refuse(path, systemCause(errno));

    // Whoever holds the file keeps its content: cut it only once it is ours.
    if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) < 0) {
        const int error = errno;
        ::close(fd);
        refuse(path, error == EWOULDBLOCK ? inUse() : systemCause(error));
    }
    if (retried([&] { return ::ftruncate(fd, 0); }) < 0) {
        const int error = errno;
        ::close(fd);
        refuse(path, systemCause(error));
    }
    m_fd = fd;
}

std::int64_t ExclusiveFile::writeSome(const char *data, std::size_t size)
{
    return retried([&] { return ::write(m_fd, data, size); });
}

bool ExclusiveFile::syncToDisk() { return ::fsync(m_fd) == 0; }

bool ExclusiveFile::closeHandle() { return ::close(std::exchange(m_fd, -1)) == 0; }

void ExclusiveFile::cutOpen()
{
    retried([&] { return ::ftruncate(m_fd, 0); });
}

void ExclusiveFile::cutByName()
{
    if (::truncate(QFile::encodeName(m_path).constData(), 0) != 0) {
        // Nothing more can be done with a file the system will not write.
    }
}

} // namespace platform
