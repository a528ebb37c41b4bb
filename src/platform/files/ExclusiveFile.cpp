// The download's file, what every system shares: the refusal, the write loop
// and the order of the last steps.
#include "platform/files/ExclusiveFile.h"

#include "platform/OrvaneError.h"
#include "platform/files/FileFaults.h"

#include <QDir>

namespace platform {

void ExclusiveFile::refuse(const QString &path, QString cause)
{
    // The system's words end in a full stop on some systems; ours adds its own.
    while (!cause.isEmpty() && (cause.endsWith(QLatin1Char('.')) || cause.back().isSpace()))
        cause.chop(1);
    throw OrvaneError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), cause));
}

QString ExclusiveFile::inUse() { return QStringLiteral("O arquivo já está sendo usado por outro processo"); }

ExclusiveFile::~ExclusiveFile() { close(); }

bool ExclusiveFile::write(const char *data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    return FileFaults::writeAll(data, size, [this](const char *d, std::size_t n) { return writeSome(d, n); });
}

bool ExclusiveFile::finish()
{
    if (m_fd < 0)
        return false;
    if (FileFaults::injected(FileFaults::Flush) != 0 || !syncToDisk()) {
        discard();
        return false;
    }
    if (!closeHandle() || FileFaults::injected(FileFaults::Close) != 0) {
        // The hold went with the handle; the file is emptied by its name.
        cutByName();
        return false;
    }
    return true;
}

void ExclusiveFile::discard()
{
    if (m_fd < 0)
        return;
    cutOpen();
    close();
}

void ExclusiveFile::close()
{
    if (m_fd >= 0)
        closeHandle();
}

} // namespace platform
