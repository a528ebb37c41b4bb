// The integer parse against a reference built another way: std::from_chars
// on the digits, with the rules of prefixes, signs and range spelt out here.
#include "platform/IntParse.h"
#include "FuzzSupport.h"
#include "platform/OrvaneError.h"

#include <QString>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// Builds the expected result another way: nullopt for any text that is not a number, otherwise its
// int32 value.
std::optional<std::int32_t> reference(const QString &text)
{
    // Only ASCII can make a valid number; anything else fails it.
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    std::string s = text.toStdString();
    // Only spaces and tabs may lead. Trailing blanks are not skipped, so "12 " fails the digit
    // check.
    std::size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return std::nullopt;
    s.erase(0, i);

    bool negative = false;
    // At most one sign is taken; "--5" fails the later digit check.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    // Prefixes come after the sign: "-$FF" reads 255 in base 16.
    for (const char *prefix : {"0x", "0X", "$", "x", "X"}) {
        if (s.rfind(prefix, 0) == 0) {
            base = 16;
            s.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    }
    // Nothing left after the prefix or sign, as in "0x" or "-", fails.
    if (s.empty() || s.find_first_not_of(base == 16 ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return std::nullopt;
    // Strips leading zeros but keeps at least one digit ("000" becomes "0"), so the length cap
    // counts only significant digits.
    s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1)); // leading zeros
    // Eleven or more significant digits exceed 32 bits in either base, and the cap keeps
    // from_chars within 64 bits.
    if (s.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value, base);

    // Hex takes any 32-bit pattern and wraps on negation: "$FFFFFFFF" gives -1, and "-$FF" gives
    // 0u-255, which is -255.
    if (base == 16) {
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        const std::uint32_t bits = negative ? 0u - std::uint32_t(value) : std::uint32_t(value);
        return static_cast<std::int32_t>(bits);
    }
    // Decimal is range-checked after the sign: "-2147483648" passes, "2147483648" fails.
    const std::int64_t signedValue = negative ? -std::int64_t(value) : std::int64_t(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(signedValue);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Invalid UTF-8 turns into replacement characters above 0x7F, so the reference rejects it.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<std::int32_t> parsed = platform::tryStrToInt(text);
    FUZZ_CHECK(parsed == reference(text));
    try {
        // When tryStrToInt found nothing, strToInt must throw; if it returned instead, value()
        // throws bad_optional_access, which escapes this handler.
        FUZZ_CHECK(platform::strToInt(text) == parsed.value());
    } catch (const OrvaneError &e) {
        FUZZ_CHECK(!parsed);
        FUZZ_CHECK(e.text() == QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    return 0;
}
