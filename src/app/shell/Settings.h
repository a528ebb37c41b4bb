// Every section and key the program keeps in its INI files, and the values a first run writes.
#pragma once

#include "platform/settings/Profile.h"

#include <QString>
#include <cstdint>

// The names are spelled here once; the files written with them must keep
// reading the same for every copy of the program already in use, so a name
// here never changes.
namespace settings {

// One value of an INI file: [section] key.
struct Entry
{
    QString section;
    QString key;
};

inline QString readString(const QString &path, const Entry &entry)
{
    return platform::profile::readString(path, entry.section, entry.key);
}
inline std::int32_t readInteger(const QString &path, const Entry &entry)
{
    return platform::profile::readInteger(path, entry.section, entry.key);
}
inline void writeString(const QString &path, const Entry &entry, const QString &value)
{
    platform::profile::writeString(path, entry.section, entry.key, value);
}
inline void writeInteger(const QString &path, const Entry &entry, std::int32_t value)
{
    platform::profile::writeInteger(path, entry.section, entry.key, value);
}

// version.cfg, beside the executable (configPath()).
namespace config {
// The date a new event starts at, read at start-up; working out the sign
// stores the birth day and month given for it here.
inline const Entry day{QStringLiteral("Date"), QStringLiteral("Day")};
inline const Entry month{QStringLiteral("Date"), QStringLiteral("Month")};
inline const Entry year{QStringLiteral("Date"), QStringLiteral("Year")};
// The release phase the status bar shows; empty means a first run.
inline const Entry phase{QStringLiteral("Version"), QStringLiteral("Fase")};
// Where the update check downloads from: written by hand, never by the program.
inline const Entry download{QStringLiteral("Version"), QStringLiteral("Down")};
// The sign's number, 0 while none was worked out.
inline const Entry sign{QStringLiteral("Signo"), QStringLiteral("N")};
// The lock password.
inline const Entry password{QStringLiteral("Personal"), QStringLiteral("Pass")};
} // namespace config

// What a first run (no phase stored) writes to version.cfg.
namespace firstRun {
inline constexpr std::int32_t year = 2013;
inline constexpr std::int32_t day = 15;
inline constexpr std::int32_t month = 10;
inline const QString phase = QStringLiteral("1.0.0");
inline constexpr std::int32_t sign = 0;
// The lock password until the user chooses one, and the answer the lock
// command's box offers; written when none is stored.
inline const QString password = QStringLiteral("580vqm");
} // namespace firstRun

// The release information the update check downloads.
namespace release {
inline const Entry id{QStringLiteral("Releases"), QStringLiteral("id")};
inline const Entry date{QStringLiteral("Releases"), QStringLiteral("date")};
} // namespace release

// An event file (src/<title>.eve), written once when the event is recorded.
namespace event {
inline const Entry day{QStringLiteral("Data"), QStringLiteral("Dia")};
inline const Entry month{QStringLiteral("Data"), QStringLiteral("Mês")};
inline const Entry year{QStringLiteral("Data"), QStringLiteral("Ano")};
inline const Entry hour{QStringLiteral("Data"), QStringLiteral("HoraH")};
inline const Entry minute{QStringLiteral("Data"), QStringLiteral("HoraM")};
inline const Entry title{QStringLiteral("BASE"), QStringLiteral("Titulo")};
} // namespace event

} // namespace settings
