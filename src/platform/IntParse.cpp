// The integer parse of typed answers and settings.
#include "platform/IntParse.h"

#include "platform/OrvaneError.h"

#include <limits>

namespace platform {

namespace {

// Only ASCII digits count: QChar::isDigit() would also accept Arabic-Indic or
// full-width digits, which the program's files never hold.
int digitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// Hexadecimal text is read as the 32 bits it spells, so anything up to
// FFFFFFFF is accepted and wraps into the negative range the way the classic
// runtime does it: "$FFFFFFFF" is -1 and "$80000000" is -2147483648. A sign in
// front of hex negates those 32 bits ("-$1" is -1, "-$FFFFFFFF" is 1).
// Decimal text must really fit: -2147483648 .. 2147483647.
std::optional<std::int32_t> tryStrToInt(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i == n)
        return std::nullopt; // empty text, a bare sign or a bare prefix

    const std::uint64_t base = hex ? 16 : 10;
    const std::uint64_t limit = hex ? std::uint64_t{0xFFFFFFFFu} : std::uint64_t{0x80000000u};
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], hex);
        if (d < 0)
            return std::nullopt;
        value = value * base + static_cast<std::uint64_t>(d);
        if (value > limit)
            return std::nullopt; // stops early, so long digit runs cannot overflow
    }

    if (hex) {
        auto bits = static_cast<std::uint32_t>(value);
        if (negative)
            bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t strToInt(const QString &text)
{
    if (const auto value = tryStrToInt(text))
        return *value;
    throw OrvaneError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace platform
