// Text to a 32-bit signed integer, decimal or hexadecimal.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// The program's integer parse: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may
// follow and the value must fit 32 bits.
std::optional<std::int32_t> tryStrToInt(const QString &text);

// As above, throwing OrvaneError("'<text>' is not a valid integer value").
std::int32_t strToInt(const QString &text);

} // namespace platform
