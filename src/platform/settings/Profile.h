// The settings file: INI text read and written key by key.
#pragma once

#include <QString>
#include <cstdint>

// Private-profile (INI) files, read and written the way the program has always
// kept version.cfg: every call opens the file, does its work and closes it, so
// nothing is cached and a write is in the file when the call returns.
namespace platform::profile {

// The value of [section] key, or "" when the file, section or key is missing.
// Names are matched without regard to letter case; only the first section of
// a name counts; a line without "=" is a key with an empty value; matching
// quotes around a value are dropped; at most 2047 characters come back.
QString readString(const QString &path, const QString &section, const QString &key);

// readString, then "0x"/"0X" + hex when longer than two characters, otherwise
// the integer parse; 0 whenever that fails.
std::int32_t readInteger(const QString &path, const QString &section, const QString &key);

// Replaces the key where it stands, or adds it at the end of its section, or
// adds the section at the end of the file. The value is stored as given, so
// blanks or matching quotes around it do not come back. Every line end of
// the file becomes CR LF. The file is replaced atomically.
// Throws OrvaneError("Unable to write to " + path) when refused, and for names
// or values holding CR or LF.
void writeString(const QString &path, const QString &section, const QString &key, const QString &value);
void writeInteger(const QString &path, const QString &section, const QString &key, std::int32_t value);

} // namespace platform::profile
