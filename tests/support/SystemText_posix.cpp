// The C library's words for a refused file.
#include "support/SystemText.h"

#include <cerrno>
#include <cstring>

QString systemText(FileRefusal why)
{
    const int error = why == FileRefusal::NameIsAFolder ? EISDIR : ENOENT;
    QString text = QString::fromLocal8Bit(std::strerror(error));
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}
