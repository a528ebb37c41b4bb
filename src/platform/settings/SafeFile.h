// The settings writer: whole files read, and replaced so that a failed write keeps the old one.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Whole files read and replaced the way settings must be: a replacement is on
// the disk before it takes the old file's place, and a replacement that cannot
// complete leaves the old file exactly as it was. Paths are the program's own
// (see systemPath in ProgramFolder.h).
namespace platform::safefile {

struct Contents
{
    bool exists = false;
    QByteArray bytes;
};

// The file's bytes, with exists false when there is no file; nullopt when
// there is one that cannot be read (a folder among them).
std::optional<Contents> read(const QString &path);

// Replaces the file with what `edit` makes of its current contents. Writers of
// files in one folder take turns, in this and in every other process, from the
// read to the replacement, so two programs changing one file each keep their
// change; a turn that does not come within a few seconds is a refusal, not a
// wait without end. Temporaries left beside the file by a writer that was
// killed are removed. Returns false when the system refused any step (the
// file then is as it was); what `edit` throws passes through.
bool rewrite(const QString &path, const std::function<QByteArray(const Contents &)> &edit);

// The temporary a replacement of `name` is written into, beside it: the name,
// ".", six random letters or digits, ".tmp"; and whether a folder's entry is
// one of those, as a killed writer may have left it. Every system's writer
// names them so (names as bytes go through Latin-1 unchanged).
QString temporaryName(const QString &name);
bool isTemporaryOf(const QString &entry, const QString &name, Qt::CaseSensitivity cs);

} // namespace platform::safefile
