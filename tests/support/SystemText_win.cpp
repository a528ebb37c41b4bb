// Windows' words for a refused file.
#include "support/SystemText.h"

#include <windows.h>

QString systemText(FileRefusal why)
{
    // The access-denied text stands for a name that is a folder, and the path-not-found text for a
    // missing folder, as the shared header's two cases ask.
    const DWORD error = why == FileRefusal::NameIsAFolder ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    wchar_t *text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString words = QString::fromWCharArray(text);
    ::LocalFree(text);
    // The system's text ends in a full stop and line-end characters, so both are trimmed together;
    // the empty check keeps back() from running on an empty string.
    while (!words.isEmpty() && (words.endsWith(u'.') || words.back().isSpace()))
        words.chop(1);
    return words;
}
