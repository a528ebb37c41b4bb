// The download's file on Windows: opened with no sharing at all, so a second
// opening fails while the first is open, and cut only once it is ours.
#include "platform/files/ExclusiveFile.h"

#include "platform/files/ProgramFolder.h"

#include <QDir>

#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

namespace {

// The CRT still owns the handle under the descriptor; it must not be closed through this.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

// The system's own words for an error.
QString systemCause(DWORD error)
{
    wchar_t *text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // When FormatMessageW fails, text stays null and the error's number stands in; LocalFree takes
    // a null pointer.
    QString cause = text ? QString::fromWCharArray(text) : QStringLiteral("Erro %1").arg(error);
    ::LocalFree(text);
    return cause;
}

// Setting the end at offset 0 empties the file and leaves the position at its start, so writes
// that follow begin from byte 0.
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
    // Share mode 0 makes every other opening fail with a sharing violation while this handle
    // lives; OPEN_ALWAYS creates a missing file and keeps an existing one's content untouched.
    HANDLE file = ::CreateFileW(wide(m_path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        refuse(path, error == ERROR_SHARING_VIOLATION ? inUse() : systemCause(error));
    }
    // The cut comes only after the open succeeded, when the hold is already taken, so another
    // holder's content is never emptied.
    if (!cut(file)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        refuse(path, systemCause(error));
    }
    // From here the descriptor owns the handle and _close closes it; on failure the handle is
    // still ours and is closed by hand.
    m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (m_fd < 0) {
        ::CloseHandle(file);
        refuse(path, systemCause(ERROR_TOO_MANY_OPEN_FILES));
    }
}

std::int64_t ExclusiveFile::writeSome(const char *data, std::size_t size)
{
    DWORD n = 0;
    // WriteFile takes a DWORD length, so each call writes at most 0x40000000 bytes; a 3 GiB buffer
    // takes three calls through the shared write loop.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
    // -1 on failure, which the write loop reads as refused.
    return ::WriteFile(handleOf(m_fd), data, chunk, &n, nullptr) ? std::int64_t(n) : -1;
}

bool ExclusiveFile::syncToDisk() { return ::FlushFileBuffers(handleOf(m_fd)); }

// m_fd becomes -1 before closing, so close() never closes it twice, even when _close fails.
bool ExclusiveFile::closeHandle() { return ::_close(std::exchange(m_fd, -1)) == 0; }

void ExclusiveFile::cutOpen() { cut(handleOf(m_fd)); }

void ExclusiveFile::cutByName()
{
    // Opened again without sharing, so when another process has taken the file meanwhile this
    // fails and nothing is cut.
    HANDLE file =
        ::CreateFileW(wide(m_path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        cut(file);
        ::CloseHandle(file);
    }
}

} // namespace platform
