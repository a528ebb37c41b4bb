#pragma once

#include <QString>
#include <cstddef>

namespace platform {

// A file opened for reading and writing without sharing: created when missing,
// cut to length 0 only once the exclusive hold is taken, so a second opening of
// the same file while the first is open fails and leaves the file as it was.
class ExclusiveFile
{
public:
    // Throws OrvaneError("Cannot create file \"<path>\". <cause>").
    explicit ExclusiveFile(const QString &path);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;

    // Appends bytes; false when the system refuses them.
    bool write(const char *data, std::size_t size);
    void close();

private:
    int m_fd = -1;
};

} // namespace platform
