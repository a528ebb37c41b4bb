#include "Profile.h"

#include "IntParse.h"
#include "OrvaneError.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

// The file is handled as raw bytes split into lines. Only the names being
// looked for and the text being written are ever decoded or encoded, so lines
// a write does not touch go back out as they came in, garbage included; only
// their line ends become CR LF.
//
// Encoding: Windows-1252 without BOM, as the file has always been. A file that
// starts with a UTF-8 BOM is UTF-8. When a write holds a character that
// Windows-1252 cannot store, the whole file becomes UTF-8 with a BOM rather
// than have the value change on the way to disk.

namespace platform::profile {

namespace {

constexpr qsizetype kMaxValueLength = 2047;

// Bytes 0x80..0x9F of Windows-1252. The five bytes the code page leaves
// undefined map to the C1 control of the same number, which keeps every byte
// distinct after decoding and lets any file be converted to UTF-8 losslessly.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

const QByteArray &utf8Bom()
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    return bom;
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

bool fitsCp1252(QStringView text)
{
    for (const QChar c : text) {
        if (!cp1252Byte(c.unicode()))
            return false;
    }
    return true;
}

// Only called once fitsCp1252() has accepted the text.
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

QString decode(QByteArrayView bytes, bool utf8)
{
    return utf8 ? decodeUtf8(bytes) : decodeCp1252(bytes);
}

// Blanks around names and values are not part of them. CR is among them so a
// stray CR before the line end does not end up inside a value.
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// One line of the file, as offsets into the file body.
struct Line
{
    enum Kind { Blank, Section, Key };
    Kind kind = Blank;
    qsizetype contentEnd = 0; // where "\r\n" or "\n" starts
    qsizetype end = 0;        // past the line end; equals contentEnd on an unterminated last line
    qsizetype nameBegin = 0, nameEnd = 0;
    qsizetype eq = -1; // the '=' of a key line; -1 for a bare name, a key with an empty value
    qsizetype valueBegin = 0, valueEnd = 0;
};

class LineReader
{
public:
    explicit LineReader(QByteArrayView body) : m_body(body) {}

    bool next(Line &line)
    {
        const qsizetype size = m_body.size();
        if (m_pos >= size)
            return false;
        const qsizetype start = m_pos;
        qsizetype lf = m_body.indexOf('\n', start);
        if (lf < 0) {
            line.contentEnd = line.end = size;
        } else {
            line.end = lf + 1;
            line.contentEnd = (lf > start && m_body[lf - 1] == '\r') ? lf - 1 : lf;
        }
        m_pos = line.end;

        qsizetype begin = start;
        qsizetype end = line.contentEnd;
        trim(begin, end);
        if (begin == end) {
            line.kind = Line::Blank;
        } else if (m_body[begin] == '[') {
            line.kind = Line::Section;
            const qsizetype close = indexIn(']', begin + 1, end);
            line.nameBegin = begin + 1;
            line.nameEnd = close < 0 ? end : close;
            trim(line.nameBegin, line.nameEnd);
        } else if (const qsizetype eq = indexIn('=', begin, end); eq >= 0) {
            line.kind = Line::Key;
            line.eq = eq;
            line.nameBegin = begin;
            line.nameEnd = eq;
            trim(line.nameBegin, line.nameEnd);
            line.valueBegin = eq + 1;
            line.valueEnd = end;
            trim(line.valueBegin, line.valueEnd);
        } else {
            // A line without "=" names a key whose value is empty.
            line.kind = Line::Key;
            line.eq = -1;
            line.nameBegin = begin;
            line.nameEnd = end;
            line.valueBegin = line.valueEnd = end;
        }
        return true;
    }

private:
    void trim(qsizetype &begin, qsizetype &end) const
    {
        while (begin < end && isBlank(static_cast<unsigned char>(m_body[begin])))
            ++begin;
        while (end > begin && isBlank(static_cast<unsigned char>(m_body[end - 1])))
            --end;
    }

    qsizetype indexIn(char c, qsizetype begin, qsizetype end) const
    {
        const qsizetype at = m_body.sliced(begin, end - begin).indexOf(c);
        return at < 0 ? -1 : begin + at;
    }

    QByteArrayView m_body;
    qsizetype m_pos = 0;
};

struct Location
{
    std::optional<Line> key;      // the first matching key line
    std::optional<Line> lastLine; // last non-blank line of the first matching section
};

// Only the first section of the wanted name counts, for reads and writes
// alike; a later one of the same name is left as it is and never consulted.
// Within it the first line naming the key wins.
Location locate(QByteArrayView body, bool utf8, const QString &section, const QString &key)
{
    const auto sameName = [&](const Line &line, const QString &wanted) {
        const QString name = decode(body.sliced(line.nameBegin, line.nameEnd - line.nameBegin), utf8);
        return QString::compare(name, wanted, Qt::CaseInsensitive) == 0;
    };

    Location found;
    LineReader reader(body);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        if (line.kind == Line::Section) {
            if (inSection)
                break;
            inSection = sameName(line, section);
        }
        if (!inSection || line.kind == Line::Blank)
            continue;
        found.lastLine = line;
        if (line.kind == Line::Key && sameName(line, key)) {
            found.key = line;
            break;
        }
    }
    return found;
}

// A value in matching double or single quotes is read without them, the way
// people write addresses by hand.
QByteArrayView unquoted(QByteArrayView value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// Every line end becomes CR LF, so a file kept with LF alone by some editor
// does not come back with mixed ends.
QByteArray withCrLf(QByteArray bytes)
{
    qsizetype bare = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            ++bare;
    }
    if (bare == 0)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + bare);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

struct Body
{
    QByteArray bytes; // without the BOM
    bool utf8 = false;
};

Body splitBom(QByteArray raw)
{
    if (raw.startsWith(utf8Bom()))
        return {raw.sliced(utf8Bom().size()), true};
    return {std::move(raw), false};
}

[[noreturn]] void refuse(const QString &path)
{
    throw OrvaneError(QStringLiteral("Unable to write to ") + path);
}

// Names and values that would not read back the same are refused outright.
bool writable(const QString &section, const QString &key, const QString &value)
{
    const auto hasLineEnd = [](const QString &s) { return s.contains(u'\r') || s.contains(u'\n'); };
    if (hasLineEnd(section) || hasLineEnd(key) || hasLineEnd(value))
        return false;
    if (section.contains(u']') || key.contains(u'=') || trimBlanks(key).startsWith(u'['))
        return false;
    // A lone surrogate has no encoding at all and would turn into U+FFFD.
    return section.isValidUtf16() && key.isValidUtf16() && value.isValidUtf16();
}

} // namespace

QString readString(const QString &path, const QString &section, const QString &key)
{
    if (QFileInfo(path).isDir())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Body body = splitBom(file.readAll());
    file.close();

    const Location found = locate(body.bytes, body.utf8, trimBlanks(section), trimBlanks(key));
    if (!found.key)
        return {};
    const Line &line = *found.key;
    const QByteArrayView stored = QByteArrayView(body.bytes).sliced(line.valueBegin, line.valueEnd - line.valueBegin);
    QString value = decode(unquoted(stored), body.utf8);
    if (value.size() > kMaxValueLength) {
        qsizetype keep = kMaxValueLength;
        if (value[keep - 1].isHighSurrogate())
            --keep; // do not hand back half a character
        value.truncate(keep);
    }
    return value;
}

std::int32_t readInteger(const QString &path, const QString &section, const QString &key)
{
    const QString text = readString(path, section, key);
    std::optional<std::int32_t> value;
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X")))
        value = tryStrToInt(u'$' + text.sliced(2));
    else
        value = tryStrToInt(text);
    return value.value_or(0);
}

void writeString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    if (!writable(section, key, value))
        refuse(path);
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);

    const QFileInfo info(path);
    if (info.isDir())
        refuse(path);
    QByteArray raw;
    if (info.exists()) {
        // An existing file that cannot be read must not be replaced by a
        // file holding only this one key.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            refuse(path);
        raw = file.readAll();
        if (file.error() != QFileDevice::NoError)
            refuse(path);
    }

    Body body = splitBom(std::move(raw));
    if (!body.utf8 && !(fitsCp1252(sectionName) && fitsCp1252(keyName) && fitsCp1252(value))) {
        body.bytes = decodeCp1252(body.bytes).toUtf8();
        body.utf8 = true;
    }
    body.bytes = withCrLf(std::move(body.bytes));
    const auto encode = [&](const QString &text) { return body.utf8 ? text.toUtf8() : encodeCp1252(text); };
    const QByteArrayView old(body.bytes);

    const Location found = locate(old, body.utf8, sectionName, keyName);
    const QByteArray stored = encode(value);
    const QByteArray keyLine = encode(keyName) + '=' + stored + "\r\n";

    QByteArray out;
    out.reserve(old.size() + keyLine.size() + sectionName.size() * 2 + 16);
    if (body.utf8)
        out += utf8Bom();
    if (found.key) {
        // Keep the line's indentation, name spelling and line end; only the
        // value changes.
        const Line &line = *found.key;
        if (line.eq < 0) {
            out += old.first(line.nameEnd);
            out += '=';
        } else {
            // The blanks before the old value stay, unless the new value
            // brings blanks of its own or is empty: then writing the same
            // value twice would give two different lines.
            const bool keepBlanks = line.valueBegin < line.valueEnd && !value.isEmpty() && !isBlank(value.front().unicode());
            out += old.first(keepBlanks ? line.valueBegin : line.eq + 1);
        }
        out += stored;
        out += old.sliced(line.contentEnd);
    } else if (found.lastLine) {
        const Line &line = *found.lastLine;
        out += old.first(line.end);
        if (line.end == line.contentEnd)
            out += "\r\n"; // the section ended on an unterminated last line
        out += keyLine;
        out += old.sliced(line.end);
    } else {
        out += old;
        if (!old.isEmpty() && !old.endsWith('\n'))
            out += "\r\n";
        out += '[' + encode(sectionName) + "]\r\n";
        out += keyLine;
    }

    // QSaveFile writes a temporary file beside the target and renames it over,
    // so a failed write leaves the old file whole; it also keeps its permissions.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        refuse(path);
    if (file.write(out) != out.size() || !file.commit())
        refuse(path);
}

void writeInteger(const QString &path, const QString &section, const QString &key, std::int32_t value)
{
    writeString(path, section, key, QString::number(value));
}

} // namespace platform::profile
