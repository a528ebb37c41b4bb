// The download's file: opened without sharing, emptied only once it is held.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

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
    // Puts what was written on the disk and closes the file. When the system
    // refuses, the file is emptied rather than left looking whole, and false
    // comes back.
    bool finish();
    // Empties the file and closes it: what it holds is not to be trusted.
    void discard();
    void close();

private:
    // Each system's own steps (ExclusiveFile_<system>.cpp); the rest is shared.
    std::int64_t writeSome(const char *data, std::size_t size); // bytes taken; 0 or less: refused
    bool syncToDisk();
    bool closeHandle(); // lets go of the hold with the handle
    void cutOpen();     // empties the file through the open handle
    void cutByName();   // empties the file once the handle is gone

    // The error all refusals raise; the cause without its closing full stop.
    [[noreturn]] static void refuse(const QString &path, QString cause);
    static QString inUse();

    QString m_path; // as the system reaches it
    int m_fd = -1;
};

} // namespace platform
