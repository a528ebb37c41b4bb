// The settings file's text encodings: Windows-1252, UTF-8 and UTF-16 by their BOM.
#include "platform/settings/TextEncoding.h"

#include <QStringDecoder>

#include <optional>

namespace platform::profile::encodings {

namespace {

// Bytes 0x80..0x9F of Windows-1252. The five bytes the code page leaves
// undefined map to the C1 control of the same number, which keeps every byte
// distinct after decoding and lets any file be converted to UTF-8 losslessly.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

std::optional<char> cp1252Byte(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    // U+0080..U+009F only where the table maps a byte onto itself; the others
    // would come back as the printable character that owns that byte.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

constexpr qsizetype kWideBomSize = 2;

} // namespace

const QByteArray &utf8Bom()
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    return bom;
}

Encoding encodingOf(QByteArrayView raw)
{
    if (raw.startsWith("\xFF\xFE"))
        return Encoding::Utf16Le;
    if (raw.startsWith("\xFE\xFF"))
        return Encoding::Utf16Be;
    if (raw.startsWith(utf8Bom()))
        return Encoding::Utf8;
    return Encoding::Cp1252;
}

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return text;
}

bool fitsCp1252(QStringView text)
{
    for (const QChar c : text) {
        if (!cp1252Byte(c.unicode()))
            return false;
    }
    return true;
}

QByteArray encodeCp1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes += cp1252Byte(c.unicode()).value_or('?');
    return bytes;
}

// QString::fromUtf8 drops a byte-order mark at the start of what it is given,
// which for a name or value sliced out of the file is a character of its own.
QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString unitsOf(QByteArrayView raw, bool bigEndian)
{
    const qsizetype count = (raw.size() - kWideBomSize) / 2;
    QString units(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        const auto a = static_cast<unsigned char>(raw[kWideBomSize + 2 * i]);
        const auto b = static_cast<unsigned char>(raw[kWideBomSize + 2 * i + 1]);
        units[i] = QChar(char16_t(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return units;
}

QByteArray bytesOf(QStringView units, bool bigEndian)
{
    QByteArray raw;
    raw.reserve(kWideBomSize + 2 * units.size());
    raw.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", kWideBomSize);
    for (const QChar unit : units) {
        const auto high = static_cast<char>(unit.unicode() >> 8);
        const auto low = static_cast<char>(unit.unicode() & 0xFF);
        raw.append(bigEndian ? high : low);
        raw.append(bigEndian ? low : high);
    }
    return raw;
}

} // namespace platform::profile::encodings
