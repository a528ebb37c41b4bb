// The settings file's reader and writer: its sections, keys and lines.
#include "platform/settings/Profile.h"

#include "platform/IntParse.h"
#include "platform/OrvaneError.h"
#include "platform/settings/SafeFile.h"
#include "platform/settings/TextEncoding.h"

#include <QByteArray>

#include <optional>

// The file is handled as its own code units split into lines: bytes for an
// 8-bit or UTF-8 file (ByteText), 16-bit units for a UTF-16 one (WideText).
// Only the names being
// looked for and the text being written are ever decoded or encoded, so lines
// a write does not touch go back out as they came in, garbage included; only
// their line ends become CR LF. A file is written back in the encoding it
// was read in (TextEncoding.h), but when a write holds a character that
// Windows-1252 cannot store, the whole file becomes UTF-8 with a BOM rather
// than have the value change on the way to disk.

namespace platform::profile {

namespace {

using namespace encodings;

constexpr qsizetype kMaxValueLength = 2047;

// Blanks around names and values are not part of them. CR is among them so a
// stray CR before the line end does not end up inside a value.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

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

template<class Text>
qsizetype find(typename Text::View text, char16_t c, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        if (Text::at(text, i) == c)
            return i;
    }
    return -1;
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

template<class Text>
class LineReader
{
public:
    using View = typename Text::View;
    explicit LineReader(View body) : m_body(body) {}

    bool next(Line &line)
    {
        const qsizetype size = m_body.size();
        if (m_pos >= size)
            return false;
        const qsizetype start = m_pos;
        const qsizetype lf = find<Text>(m_body, u'\n', start, size);
        if (lf < 0) {
            line.contentEnd = line.end = size;
        } else {
            line.end = lf + 1;
            line.contentEnd = (lf > start && Text::at(m_body, lf - 1) == u'\r') ? lf - 1 : lf;
        }
        m_pos = line.end;

        qsizetype begin = start;
        qsizetype end = line.contentEnd;
        trim(begin, end);
        if (begin == end) {
            line.kind = Line::Blank;
        } else if (Text::at(m_body, begin) == u'[') {
            line.kind = Line::Section;
            const qsizetype close = find<Text>(m_body, u']', begin + 1, end);
            line.nameBegin = begin + 1;
            line.nameEnd = close < 0 ? end : close;
            trim(line.nameBegin, line.nameEnd);
        } else if (const qsizetype eq = find<Text>(m_body, u'=', begin, end); eq >= 0) {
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
        while (begin < end && isBlank(Text::at(m_body, begin)))
            ++begin;
        while (end > begin && isBlank(Text::at(m_body, end - 1)))
            --end;
    }

    View m_body;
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
template<class Text>
Location locate(const Text &text, typename Text::View body, const QString &section, const QString &key)
{
    const auto sameName = [&](const Line &line, const QString &wanted) {
        const QString name = text.decode(body.sliced(line.nameBegin, line.nameEnd - line.nameBegin));
        return QString::compare(name, wanted, Qt::CaseInsensitive) == 0;
    };

    Location found;
    LineReader<Text> reader(body);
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
template<class Text>
typename Text::View unquoted(typename Text::View value)
{
    const qsizetype n = value.size();
    if (n >= 2) {
        const char16_t first = Text::at(value, 0);
        if ((first == u'"' || first == u'\'') && Text::at(value, n - 1) == first)
            return value.sliced(1, n - 2);
    }
    return value;
}

// Every line end becomes CR LF, so a file kept with LF alone by some editor
// does not come back with mixed ends.
template<class Text>
typename Text::Buffer withCrLf(typename Text::Buffer text)
{
    const auto bareAt = [&](qsizetype i) {
        return Text::at(text, i) == u'\n' && (i == 0 || Text::at(text, i - 1) != u'\r');
    };
    qsizetype bare = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bare += bareAt(i) ? 1 : 0;
    if (bare == 0)
        return text;
    typename Text::Buffer out;
    out.reserve(text.size() + bare);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (bareAt(i))
            out += typename Text::Buffer::value_type(u'\r');
        out += text[i];
    }
    return out;
}

template<class Text>
QString valueIn(const Text &text, typename Text::View body, const QString &section, const QString &key)
{
    const Location found = locate(text, body, section, key);
    if (!found.key)
        return {};
    const Line &line = *found.key;
    QString value = text.decode(unquoted<Text>(body.sliced(line.valueBegin, line.valueEnd - line.valueBegin)));
    if (value.size() > kMaxValueLength) {
        qsizetype keep = kMaxValueLength;
        if (value[keep - 1].isHighSurrogate())
            --keep; // do not hand back half a character
        value.truncate(keep);
    }
    return value;
}

// The body with [section] key set to value, placed as the file format wants.
template<class Text>
typename Text::Buffer edited(const Text &text, typename Text::View old, const QString &section, const QString &key,
                             const QString &value)
{
    using Buffer = typename Text::Buffer;
    const Buffer lineEnd = text.encode(u"\r\n");
    const Location found = locate(text, old, section, key);
    const Buffer stored = text.encode(value);

    Buffer out;
    out.reserve(old.size() + key.size() + stored.size() + section.size() + 16);
    if (found.key) {
        // Keep the line's indentation, name spelling and line end; only the
        // value changes.
        const Line &line = *found.key;
        if (line.eq < 0) {
            out.append(old.first(line.nameEnd));
            out.append(text.encode(u"="));
        } else {
            // The blanks before the old value stay, unless the new value
            // brings blanks of its own or is empty: then writing the same
            // value twice would give two different lines.
            const bool keepBlanks =
                line.valueBegin < line.valueEnd && !value.isEmpty() && !isBlank(value.front().unicode());
            out.append(old.first(keepBlanks ? line.valueBegin : line.eq + 1));
        }
        out.append(stored);
        out.append(old.sliced(line.contentEnd));
        return out;
    }
    const Buffer keyLine = text.encode(key) + text.encode(u"=") + stored + lineEnd;
    if (found.lastLine) {
        const Line &line = *found.lastLine;
        out.append(old.first(line.end));
        if (line.end == line.contentEnd)
            out.append(lineEnd); // the section ended on an unterminated last line
        out.append(keyLine);
        out.append(old.sliced(line.end));
        return out;
    }
    out.append(old);
    if (!old.isEmpty() && Text::at(old, old.size() - 1) != u'\n')
        out.append(lineEnd);
    out.append(text.encode(u"[") + text.encode(section) + text.encode(u"]") + lineEnd);
    out.append(keyLine);
    return out;
}

[[noreturn]] void refuse(const QString &path) { throw OrvaneError(QStringLiteral("Unable to write to ") + path); }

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

// The file's new bytes: decoded once into its own units, edited, encoded once.
QByteArray rewritten(QByteArray raw, const QString &section, const QString &key, const QString &value)
{
    const Encoding encoding = encodingOf(raw);
    switch (encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool bigEndian = encoding == Encoding::Utf16Be;
        const QString body = withCrLf<WideText>(unitsOf(raw, bigEndian));
        return bytesOf(edited(WideText{}, QStringView(body), section, key, value), bigEndian);
    }
    case Encoding::Utf8:
    case Encoding::Cp1252: break;
    }
    ByteText text{encoding == Encoding::Utf8};
    QByteArray body = text.utf8 ? raw.sliced(utf8Bom().size()) : std::move(raw);
    if (!text.utf8 && !(fitsCp1252(section) && fitsCp1252(key) && fitsCp1252(value))) {
        body = decodeCp1252(body).toUtf8();
        text.utf8 = true;
    }
    body = withCrLf<ByteText>(std::move(body));
    const QByteArray out = edited(text, QByteArrayView(body), section, key, value);
    return text.utf8 ? utf8Bom() + out : out;
}

} // namespace

QString readString(const QString &path, const QString &section, const QString &key)
{
    const std::optional<safefile::Contents> contents = safefile::read(path);
    if (!contents || !contents->exists)
        return {};
    const QByteArray &raw = contents->bytes;
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    switch (const Encoding encoding = encodingOf(raw)) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const QString body = unitsOf(raw, encoding == Encoding::Utf16Be);
        return valueIn(WideText{}, QStringView(body), sectionName, keyName);
    }
    case Encoding::Utf8:
        return valueIn(ByteText{true}, QByteArrayView(raw).sliced(utf8Bom().size()), sectionName, keyName);
    case Encoding::Cp1252: break;
    }
    return valueIn(ByteText{false}, QByteArrayView(raw), sectionName, keyName);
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
    const bool written = safefile::rewrite(
        path, [&](const safefile::Contents &old) { return rewritten(old.bytes, sectionName, keyName, value); });
    if (!written)
        refuse(path);
}

void writeInteger(const QString &path, const QString &section, const QString &key, std::int32_t value)
{
    writeString(path, section, key, QString::number(value));
}

} // namespace platform::profile
