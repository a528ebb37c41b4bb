// The download's file on Windows: opened with no sharing at all, so a second
// opening fails while the first is open, and cut only once it is ours.
#include "ExclusiveFile.h"

#include "FileFaults.h"
#include "OrvaneError.h"
#include "ProgramFolder.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

// Looks up the Windows handle behind a C runtime descriptor; the descriptor still owns that
// handle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The system's own words for an error, without their closing full stop; ours adds its own.
QString systemCause(DWORD error)
{
    wchar_t *text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // When FormatMessageW finds no text, the pointer stays null and the number alone is shown.
    QString cause = text ? QString::fromWCharArray(text) : QStringLiteral("Erro %1").arg(error);
    ::LocalFree(text);
    // System messages end with a full stop and a line break, so a text ending in ".\r\n" loses all
    // three characters here.
    while (!cause.isEmpty() && (cause.endsWith(QLatin1Char('.')) || cause.back().isSpace()))
        cause.chop(1);
    return cause;
}

[[noreturn]] void refuse(const QString &path, const QString &cause)
{
    throw OrvaneError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), cause));
}

// Moves the file pointer to the start and ends the file there, leaving length 0; on false,
// GetLastError holds the cause.
bool cut(HANDLE file)
{
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

} // namespace

ExclusiveFile::ExclusiveFile(const QString &path)
{
    m_path = systemPath(path);
    if (m_path.isEmpty())
        refuse(path, systemCause(ERROR_PATH_NOT_FOUND));
    // Share mode 0 makes every other opening fail while this handle lives; OPEN_ALWAYS creates a
    // missing file and keeps an existing one's content, so nothing is lost unless the open
    // succeeds.
    HANDLE file = ::CreateFileW(QDir::toNativeSeparators(m_path).toStdWString().c_str(), GENERIC_READ | GENERIC_WRITE,
                                0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        refuse(path,
               error == ERROR_SHARING_VIOLATION ? QStringLiteral("O arquivo já está sendo usado por outro processo")
                                                : systemCause(error));
    }
    // The content is cut only now, once the handle is held.
    if (!cut(file)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        refuse(path, systemCause(error));
    }
    // On success the descriptor owns the handle and closing it closes the handle; on failure the
    // handle is still ours to close.
    m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (m_fd < 0) {
        ::CloseHandle(file);
        refuse(path, systemCause(ERROR_TOO_MANY_OPEN_FILES));
    }
}

ExclusiveFile::~ExclusiveFile() { close(); }

bool ExclusiveFile::write(const char *data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        if (FileFaults::injected(FileFaults::Write) != 0)
            return false;
        DWORD n = 0;
        // WriteFile takes a DWORD count, so larger writes go in pieces of at most 1 GiB: 3 GiB
        // takes three passes.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (!::WriteFile(handleOf(m_fd), data, chunk, &n, nullptr) || n == 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool ExclusiveFile::finish()
{
    if (m_fd < 0)
        return false;
    // A failed flush empties and closes the file, so no partial download stays behind.
    if (FileFaults::injected(FileFaults::Flush) != 0 || !::FlushFileBuffers(handleOf(m_fd))) {
        discard();
        return false;
    }
    // The descriptor is marked closed first, so discard, close or the destructor never close it
    // twice.
    const int fd = std::exchange(m_fd, -1);
    // When closing fails, the file is reopened by name only to cut it; if that opening fails too,
    // the content stays.
    if (::_close(fd) != 0 || FileFaults::injected(FileFaults::Close) != 0) {
        // The hold went with the handle; the file is emptied by its name.
        HANDLE file = ::CreateFileW(QDir::toNativeSeparators(m_path).toStdWString().c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            cut(file);
            ::CloseHandle(file);
        }
        return false;
    }
    return true;
}

void ExclusiveFile::discard()
{
    if (m_fd < 0)
        return;
    cut(handleOf(m_fd));
    close();
}

void ExclusiveFile::close()
{
    // Once m_fd is -1, further calls do nothing.
    if (m_fd < 0)
        return;
    ::_close(std::exchange(m_fd, -1)); // also lets go of the hold
}

} // namespace platform
