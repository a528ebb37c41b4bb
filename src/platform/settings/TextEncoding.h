// The settings file's text encodings: told by the file's first bytes, decoded, encoded back.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1252 without BOM, as the file has always been. A file that starts
// with a UTF-8 BOM is UTF-8. A file that starts with a UTF-16 BOM (what a
// Windows editor saves as "Unicode") is UTF-16 of that byte order.
namespace platform::profile::encodings {

enum class Encoding { Cp1252, Utf8, Utf16Le, Utf16Be };

// The encoding a file's bytes announce by their BOM.
Encoding encodingOf(QByteArrayView raw);

const QByteArray &utf8Bom();

// Windows-1252, both ways.
QString decodeCp1252(QByteArrayView bytes);
bool fitsCp1252(QStringView text);
// Only called once fitsCp1252() has accepted the text.
QByteArray encodeCp1252(QStringView text);

// UTF-8; a BOM at the start of `bytes` stays a character of the text.
QString decodeUtf8(QByteArrayView bytes);

// The 16-bit units of a UTF-16 file after its BOM; an odd last byte is no
// unit at all.
QString unitsOf(QByteArrayView raw, bool bigEndian);
// The file's bytes, BOM first, for those units.
QByteArray bytesOf(QStringView units, bool bigEndian);

// An 8-bit (Windows-1252) or UTF-8 file, as bytes.
struct ByteText
{
    using Buffer = QByteArray;
    using View = QByteArrayView;
    bool utf8 = false;

    static char16_t at(View text, qsizetype i) { return static_cast<unsigned char>(text[i]); }
    QString decode(View text) const { return utf8 ? decodeUtf8(text) : decodeCp1252(text); }
    Buffer encode(QStringView text) const { return utf8 ? text.toUtf8() : encodeCp1252(text); }
};

// A UTF-16 file, as 16-bit units in the machine's order. Units are taken as
// they stand, lone surrogates included, so every file goes back out whole.
struct WideText
{
    using Buffer = QString;
    using View = QStringView;

    static char16_t at(View text, qsizetype i) { return text[i].unicode(); }
    static QString decode(View text) { return text.toString(); }
    static Buffer encode(QStringView text) { return text.toString(); }
};

} // namespace platform::profile::encodings
