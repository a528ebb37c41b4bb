// Whole-file replacement on Windows: the writers' turn is a named mutex per
// folder, the temporary is written through to the disk, and ReplaceFileW (or
// MoveFileExW for a first file) puts it in place, keeping the old file's
// attributes and security.
#include "platform/settings/SafeFile.h"

#include "platform/files/FileFaults.h"
#include "platform/files/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <string>
#include <utility>

#include <windows.h>

namespace platform::safefile {

namespace {

// Longer than any settings write takes, even on a slow memory stick; short
// enough that a writer stuck elsewhere is reported, not waited for.
constexpr DWORD kTurnWaitMs = 3000;

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

class Handle
{
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_h; }
    explicit operator bool() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE release() { return std::exchange(m_h, INVALID_HANDLE_VALUE); }
    void reset()
    {
        if (*this)
            ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

// The writers' turn for one folder, across every process of the session.
class Turn
{
public:
    explicit Turn(const QString &folder)
    {
        const QByteArray key =
            QCryptographicHash::hash(QDir::cleanPath(folder).toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
        m_mutex = ::CreateMutexW(nullptr, FALSE,
                                 (L"Local\\orvane-settings-" + QString::fromLatin1(key).toStdWString()).c_str());
        if (!m_mutex)
            return;
        const DWORD waited = ::WaitForSingleObject(m_mutex, kTurnWaitMs);
        // An abandoned turn (a writer that was killed) is this writer's now.
        m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    ~Turn()
    {
        if (m_held)
            ::ReleaseMutex(m_mutex);
        if (m_mutex)
            ::CloseHandle(m_mutex);
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    bool held() const { return m_held; }

private:
    HANDLE m_mutex = nullptr;
    bool m_held = false;
};

std::optional<Contents> readFile(const QString &path)
{
    Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::optional(Contents{})
                                                                              : std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7fffffff)
        return std::nullopt;
    QByteArray bytes(qsizetype(size.QuadPart), '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), bytes.data() + got, DWORD(bytes.size() - got), &n, nullptr))
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return Contents{true, std::move(bytes)};
}

// Only called while this writer holds the folder's turn.
void removeLeftovers(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (isTemporaryOf(entry, name, Qt::CaseInsensitive))
            ::DeleteFileW(wide(folder + QLatin1Char('/') + entry).c_str());
    }
}

bool replace(const QString &target, const QString &temporary, const QByteArray &bytes, bool exists)
{
    Handle file(::CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file)
        return false;
    bool ok =
        FileFaults::writeAll(bytes.constData(), std::size_t(bytes.size()), [&](const char *data, std::size_t size) {
            DWORD n = 0;
            return ::WriteFile(file.get(), data, DWORD(size), &n, nullptr) ? std::int64_t(n) : -1;
        });
    ok = ok && FileFaults::injected(FileFaults::Flush) == 0 && ::FlushFileBuffers(file.get());
    ok = (::CloseHandle(file.release()) && FileFaults::injected(FileFaults::Close) == 0) && ok;
    if (ok && FileFaults::injected(FileFaults::Rename) == 0) {
        ok = exists ? ::ReplaceFileW(wide(target).c_str(), wide(temporary).c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                    : ::MoveFileExW(wide(temporary).c_str(), wide(target).c_str(), MOVEFILE_WRITE_THROUGH);
    } else {
        ok = false;
    }
    if (!ok)
        ::DeleteFileW(wide(temporary).c_str());
    return ok;
}

} // namespace

std::optional<Contents> read(const QString &path)
{
    const QString file = systemPath(path);
    if (file.isEmpty())
        return std::nullopt;
    return readFile(file);
}

bool rewrite(const QString &path, const std::function<QByteArray(const Contents &)> &edit)
{
    const QString file = systemPath(path);
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    Turn turn(folder);
    if (!turn.held())
        return false;
    removeLeftovers(folder, info.fileName());
    const std::optional<Contents> old = readFile(file);
    // An existing file that cannot be read must not be replaced by one that
    // holds only the new key.
    if (!old)
        return false;
    const QByteArray bytes = edit(*old);
    return replace(file, folder + QLatin1Char('/') + temporaryName(info.fileName()), bytes, old->exists);
}

} // namespace platform::safefile
