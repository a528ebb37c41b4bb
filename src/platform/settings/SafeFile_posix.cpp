// The settings writer on POSIX systems: the writers' turn is a flock on the
// folder, the temporary is synced, and renameat puts it in place.
#include "platform/settings/SafeFile.h"

#include "platform/files/FileFaults.h"
#include "platform/files/ProgramFolder.h"
#include "platform/files/Retried.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform::safefile {

namespace {

using namespace std::chrono_literals;

// Longer than any sound write takes, even an fsync on a slow memory stick;
// short enough that a writer stuck elsewhere is reported, not waited for.
constexpr auto kTurnWait = 3s;
constexpr auto kTurnPoll = 1ms;

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

struct Target
{
    QByteArray folder;
    QByteArray name;
};

std::optional<Target> target(const QString &path)
{
    const QString reached = systemPath(path);
    if (reached.isEmpty())
        return std::nullopt;
    const QByteArray bytes = QFile::encodeName(reached);
    const qsizetype slash = bytes.lastIndexOf('/');
    if (slash < 0 || slash + 1 == bytes.size())
        return std::nullopt;
    return Target{slash == 0 ? QByteArray("/") : bytes.first(slash), bytes.sliced(slash + 1)};
}

// Reads what `fd` holds to its end; nullopt on a read error.
std::optional<QByteArray> readAll(int fd)
{
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = retried([&] { return ::read(fd, chunk, sizeof chunk); });
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(chunk, n);
    }
}

std::optional<Contents> readAt(int folder, const QByteArray &name, struct stat *status)
{
    Fd fd(retried([&] { return ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC); }));
    if (!fd)
        return errno == ENOENT ? std::optional(Contents{}) : std::nullopt;
    if (::fstat(fd.get(), status) != 0 || !S_ISREG(status->st_mode))
        return std::nullopt;
    std::optional<QByteArray> bytes = readAll(fd.get());
    if (!bytes)
        return std::nullopt;
    return Contents{true, std::move(*bytes)};
}

// The writers' turn: an advisory lock on the folder itself, so no lock file
// is ever left beside the settings. Refused when the turn did not come in
// time; a file system without such locks lets the writer go on alone.
enum class Turn { Held, Unsupported, Refused };

Turn takeTurn(int folder)
{
    const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return Turn::Held;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Turn::Unsupported;
        if (std::chrono::steady_clock::now() >= deadline)
            return Turn::Refused;
        std::this_thread::sleep_for(kTurnPoll);
    }
}

// Only called while this writer holds the folder's turn, when no other
// writer can be between creating a temporary and renaming it.
void removeLeftovers(int folder, const QByteArray &name)
{
    const int listing = ::dup(folder);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        struct stat status = {};
        if (isTemporaryOf(QString::fromLatin1(entryName), QString::fromLatin1(name), Qt::CaseSensitive) &&
            ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Writes the new bytes into a temporary beside the file, puts them on the
// disk, and only then renames the temporary over the file.
bool replaceAt(int folder, const QByteArray &name, const QByteArray &bytes, const struct stat *old)
{
    QByteArray temporary;
    Fd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = temporaryName(QString::fromLatin1(name)).toLatin1();
        fd.reset(retried([&] {
            return ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            old ? (old->st_mode & 0777) : 0666);
        }));
        if (!fd && errno != EEXIST)
            return false;
    }
    if (!fd)
        return false;

    bool ok = true;
    if (old) {
        // The old file's owner and permissions, not the umask's. Only root
        // may give the file back to another owner; anyone else's attempt
        // fails harmlessly and the file is theirs, as it was.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {}
        ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    }
    ok = ok &&
        FileFaults::writeAll(bytes.constData(), std::size_t(bytes.size()), [&](const char *data, std::size_t size) {
             return retried([&] { return ::write(fd.get(), data, size); });
         });
    // A full disk may only say so here: the written blocks are allocated
    // when they go to the disk.
    ok = ok && FileFaults::injected(FileFaults::Flush) == 0 && ::fsync(fd.get()) == 0;
    const int closing = fd.release();
    ok = (::close(closing) == 0 && FileFaults::injected(FileFaults::Close) == 0) && ok;
    ok = ok && FileFaults::injected(FileFaults::Rename) == 0 &&
        ::renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (!ok) {
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    // The rename itself goes to the disk with the folder. Some file systems
    // cannot sync a folder; the new file is in place either way.
    ::fsync(folder);
    return true;
}

} // namespace

std::optional<Contents> read(const QString &path)
{
    const std::optional<Target> where = target(path);
    if (!where)
        return std::nullopt;
    Fd folder(retried([&] { return ::open(where->folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!folder)
        return errno == ENOENT || errno == ENOTDIR ? std::optional(Contents{}) : std::nullopt;
    struct stat status = {};
    return readAt(folder.get(), where->name, &status);
}

bool rewrite(const QString &path, const std::function<QByteArray(const Contents &)> &edit)
{
    const std::optional<Target> where = target(path);
    if (!where)
        return false;
    Fd folder(retried([&] { return ::open(where->folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!folder)
        return false;
    const Turn turn = takeTurn(folder.get());
    if (turn == Turn::Refused)
        return false;
    if (turn == Turn::Held)
        removeLeftovers(folder.get(), where->name);

    struct stat status = {};
    const std::optional<Contents> old = readAt(folder.get(), where->name, &status);
    // An existing file that cannot be read must not be replaced by one that
    // holds only the new key.
    if (!old)
        return false;
    const QByteArray bytes = edit(*old);
    return replaceAt(folder.get(), where->name, bytes, old->exists ? &status : nullptr);
    // Closing the folder ends the turn.
}

} // namespace platform::safefile
