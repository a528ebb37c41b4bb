// The program folder on Linux: /proc/self/exe, and a handle on a folder whose name is not UTF-8.
#include "platform/files/FolderHandle.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Linux: /proc/self/exe names the executable by its bytes, whatever they are,
// where Qt's own answer is empty for a name that is not UTF-8; /proc/self/fd/N
// reaches an open folder by a name Qt can always write.
namespace platform::folder_handle {

namespace {

// Valid UTF-8 reads as UTF-8; every byte that is not part of a valid sequence
// reads as the Latin-1 character of that byte, which is how the older systems
// that name folders so spell their accents.
QString shownName(QByteArrayView bytes)
{
    QString shown;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = lead < 0x80 ? 1
            : lead >= 0xC2 && lead < 0xE0    ? 2
            : lead >= 0xE0 && lead < 0xF0    ? 3
            : lead >= 0xF0 && lead < 0xF5    ? 4
                                             : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArrayView sequence = bytes.sliced(i, length);
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            const QString text = decoder.decode(sequence);
            if (!decoder.hasError()) {
                shown += text;
                i += length;
                continue;
            }
        }
        shown += QChar(char16_t(lead));
        ++i;
    }
    return shown;
}

QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

Place executable()
{
    QByteArray link(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", link.data(), std::size_t(link.size()));
        if (n < 0) {
            // Without /proc, Qt's guess from the command line is all there is.
            const QString guessed = QCoreApplication::applicationDirPath();
            return guessed.isEmpty() ? Place{} : named(QFile::encodeName(guessed));
        }
        if (n < link.size()) {
            link.truncate(n);
            break;
        }
        link.resize(link.size() * 2);
    }
    // The executable was deleted or replaced while it runs: its folder is no
    // longer known for sure.
    if (!link.startsWith('/') || link.endsWith(" (deleted)"))
        return {};
    const qsizetype slash = link.lastIndexOf('/');
    return named(slash == 0 ? QByteArray("/") : link.first(slash));
}

Place named(const QByteArray &folder)
{
    Place place;
    place.shown = withSlash(shownName(folder));
    if (QFile::encodeName(QFile::decodeName(folder)) == folder) {
        place.system = withSlash(QFile::decodeName(folder));
        return place;
    }
    int fd;
    do
        fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return place;
    // Without /proc (a bare chroot) the handle's name reaches nothing.
    const QByteArray through = "/proc/self/fd/" + QByteArray::number(fd) + '/';
    struct stat byName = {};
    struct stat byFd = {};
    if (::stat(through.constData(), &byName) != 0 || ::fstat(fd, &byFd) != 0 || byName.st_ino != byFd.st_ino ||
        byName.st_dev != byFd.st_dev) {
        ::close(fd);
        return place;
    }
    place.fd = fd;
    place.system = QString::fromLatin1(through);
    return place;
}

void release(Place &place)
{
    if (place.fd >= 0)
        ::close(place.fd);
    place = {};
}

} // namespace platform::folder_handle
