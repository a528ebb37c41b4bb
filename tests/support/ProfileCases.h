// The settings cases the settings suites share.
#pragma once

// The settings files and the calls made on them that the settings suites
// share: tst_profile checks what the program makes of each, and on Windows
// tst_profilepeer holds the same calls against the system's own reader and
// writer. Each function adds a table's columns and rows from a _data slot.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QtTest>

#include <cstddef>
#include <limits>

namespace profile_cases {

using namespace Qt::StringLiterals;

// Byte literals that may hold NUL bytes.
template<std::size_t N>
QByteArray raw(const char (&s)[N])
{
    // N counts the literal's closing NUL, so N - 1 bytes are taken. The length comes from the
    // array type rather than from a search for the first NUL, so inner NULs survive: raw("a\0b")
    // gives 3 bytes where the const char* constructor would give 1.
    return QByteArray(s, N - 1);
}

// The UTF-8 byte-order mark. The read and write rows expect a file that opens with it to be
// treated as UTF-8, and a file without it as Windows-1252.
inline const QByteArray kBom = raw("\xEF\xBB\xBF");

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A null array means "no file at all".
inline bool putBytes(const QString &path, const QByteArray &bytes)
{
    // isNull separates QByteArray(), which removes the file, from ""_ba, which writes an empty
    // one. An absent file counts as success.
    if (bytes.isNull())
        return !QFile::exists(path) || QFile::remove(path);
    QFile file(path);
    // Truncate keeps a shorter file from keeping the tail of the one written before. Success needs
    // every byte written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file every caseBlindLookup row is asked of.
inline const QByteArray kCaseBlindFile = "[Date]\r\nYear=2013\r\n[A\xC7\xC3O]\r\nM\xEAs=10\r\n";

// Columns: section, key, expected (read from kCaseBlindFile).
inline void caseBlindLookup()
{
    // Each row names a section and key to look up in kCaseBlindFile, which has no BOM.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("same case") << u"Date"_s << u"Year"_s << u"2013"_s;
    QTest::newRow("upper") << u"DATE"_s << u"YEAR"_s << u"2013"_s;
    QTest::newRow("mixed") << u"dAtE"_s << u"yEAr"_s << u"2013"_s;
    // The file holds these names as single Windows-1252 bytes, so both accented rows need case
    // folding beyond ASCII to match.
    QTest::newRow("accented upper") << u"AÇÃO"_s << u"MÊS"_s << u"10"_s;
    QTest::newRow("accented lower") << u"ação"_s << u"mês"_s << u"10"_s;
    // Names asked for are trimmed before the lookup, so the spaces and tab still reach Date and
    // Year.
    QTest::newRow("blanks around asked names") << u" Date "_s << u"\tYear "_s << u"2013"_s;
    // Mês exists only under the other section, and a key is looked for only in its own section.
    QTest::newRow("key of another section") << u"Date"_s << u"Mês"_s << QString();
}

// Columns: bytes (null for no file), section, key, expected.
inline void read()
{
    // Each row writes bytes as the file, or removes it when they are null, and reads section/key.
    // Every not-found case expects QString(), as do the rows with an empty value.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing file") << QByteArray() << u"A"_s << u"k"_s << QString();
    QTest::newRow("empty file") << ""_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("missing section") << "[B]\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("missing key") << "[A]\r\nj=1\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("key of a later section") << "[A]\r\nx=1\r\n[B]\r\nk=2\r\n"_ba << u"A"_s << u"k"_s << QString();
    // A line before the first header belongs to no section, so k=0 is passed over and [A]'s k=1 is
    // found.
    QTest::newRow("key before any section") << "k=0\r\n[A]\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    // Spaces and tabs are trimmed at both ends of names and value; the inner blank of "1 2" stays.
    QTest::newRow("blanks around names and value")
        << "[ A ]\r\n \t k \t= \t1 2 \t\r\n"_ba << u"A"_s << u"k"_s << u"1 2"_s;
    // The line splits at its first '=' only.
    QTest::newRow("equals inside value") << "[A]\r\nk=a=b\r\n"_ba << u"A"_s << u"k"_s << u"a=b"_s;
    // The first k ends the search even with an empty value, so k=x is never reached.
    QTest::newRow("first key wins even when empty") << "[A]\r\nk=\r\nk=x\r\n"_ba << u"A"_s << u"k"_s << QString();
    // " k " has no '=', yet once trimmed it is key k with an empty value, so it hides the later
    // k=1.
    QTest::newRow("line without equals is an empty key") << "[A]\r\n k \r\nk=1\r\n"_ba << u"A"_s << u"k"_s << QString();
    // "kj" is a different name, so the later k=1 is found.
    QTest::newRow("line without equals names no other key") << "[A]\r\nkj\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    // [a] repeats [A] under another case. Only the first [A] is searched, and it has no k.
    QTest::newRow("second same-named section ignored")
        << "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n"_ba << u"A"_s << u"k"_s << QString();
    // One matching pair of outer quotes, double or single, is removed after trimming.
    QTest::newRow("double quotes dropped") << "[Version]\r\nDown=\"http://127.0.0.1/info.ini\"\r\n"_ba << u"Version"_s
                                           << u"Down"_s << u"http://127.0.0.1/info.ini"_s;
    QTest::newRow("single quotes dropped") << "[A]\r\nk='a b'\r\n"_ba << u"A"_s << u"k"_s << u"a b"_s;
    // Trimming comes before quote removal: blanks outside the quotes go, blanks inside stay.
    QTest::newRow("blanks inside quotes kept") << "[A]\r\nk = \" a \" \r\n"_ba << u"A"_s << u"k"_s << u" a "_s;
    // Only one pair goes, so ""a"" leaves "a".
    QTest::newRow("only the outer quotes dropped") << "[A]\r\nk=\"\"a\"\"\r\n"_ba << u"A"_s << u"k"_s << u"\"a\""_s;
    QTest::newRow("empty quotes") << "[A]\r\nk=\"\"\r\n"_ba << u"A"_s << u"k"_s << QString();
    // The ends must be the same quote character, so " with ' is kept as written.
    QTest::newRow("unmatched quotes kept") << "[A]\r\nk=\"a'\r\n"_ba << u"A"_s << u"k"_s << u"\"a'"_s;
    QTest::newRow("lone quote kept") << "[A]\r\nk=\"\r\n"_ba << u"A"_s << u"k"_s << u"\""_s;
    QTest::newRow("inner quotes kept") << "[A]\r\nk=a \"b\" c\r\n"_ba << u"A"_s << u"k"_s << u"a \"b\" c"_s;
    // ';' and '#' open no comment: such a line is a key like any other.
    QTest::newRow("semicolon line is not the key") << "[A]\r\n;k=1\r\nk=2\r\n"_ba << u"A"_s << u"k"_s << u"2"_s;
    // Asked for by the name ";k", the same line is found with value 1.
    QTest::newRow("semicolon line is a key") << "[A]\r\n;k=1\r\nk=2\r\n"_ba << u"A"_s << u";k"_s << u"1"_s;
    QTest::newRow("hash line is a key") << "[A]\r\n#k=1\r\nk=2\r\n"_ba << u"A"_s << u"#k"_s << u"1"_s;
    // The section name is what lies between '[' and the first ']'; the rest of the line is
    // ignored.
    QTest::newRow("text after the section's bracket") << "[A] velho\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    // With no closing bracket the name runs to the end of the line.
    QTest::newRow("section without closing bracket") << "[A\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("section name ends at its first bracket") << "[A][B]\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("blanks inside names") << "[ A B ]\r\nmy key = 1\r\n"_ba << u"A B"_s << u"my key"_s << u"1"_s;
    // \v and \f are trimmed like spaces, in names and value alike.
    QTest::newRow("vertical tab and form feed are blanks") << "[A]\r\n\vk\f=\vv\f\r\n"_ba << u"A"_s << u"k"_s << u"v"_s;
    // A no-break space is not trimmed, though it looks blank.
    QTest::newRow("no-break spaces are text") << "[A]\r\nk=\xA0v\xA0\r\n"_ba << u"A"_s << u"k"_s << u"\u00A0v\u00A0"_s;
    // A NUL does not end the value: it reads back as three characters with QChar(0) in the middle.
    QTest::newRow("NUL inside a value") << raw("[A]\r\nk=a\0b\r\n") << u"A"_s << u"k"_s << u"a"_s + QChar(0) + u"b"_s;
    // The name does not stop at the NUL, so it is "k", NUL, "z" and never equals k.
    QTest::newRow("NUL inside a name") << raw("[A]\r\nk\0z=1\r\n") << u"A"_s << u"k"_s << QString();
    // A blank line does not end the section.
    QTest::newRow("blank line inside a section") << "[A]\r\n\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("no final line end") << "[A]\r\nk=1"_ba << u"A"_s << u"k"_s << u"1"_s;
    // The extra CR does not reach the value.
    QTest::newRow("stray CR before line end") << "[A]\r\nk=1\r\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    // With no BOM each byte is one Windows-1252 character.
    QTest::newRow("windows-1252 value") << "[A]\r\nk=Mar\xE7o\r\n"_ba << u"A"_s << u"k"_s << u"Março"_s;
    // With the BOM the two-byte UTF-8 sequence is one character.
    QTest::newRow("utf-8 after BOM") << kBom + "[A]\r\nk=Mar\xC3\xA7o\r\n"_ba << u"A"_s << u"k"_s << u"Março"_s;
    // Without a BOM the file is Windows-1252, even if it happens to look like UTF-8.
    QTest::newRow("utf-8 without BOM") << "[A]\r\nk=Mar\xC3\xA7o\r\n"_ba << u"A"_s << u"k"_s << u"MarÃ§o"_s;
}

// Columns: before (null for no file), section, key, value, after.
inline void writePlacement()
{
    // Each row starts from before, with null meaning no file, writes value to section/key, and
    // compares the whole file byte for byte with after, so placement, spacing and line ends all
    // count.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString a = u"A"_s, k = u"k"_s, v = u"v"_s;

    QTest::newRow("replace in the middle")
        << "[A]\r\nx=1\r\nk=2\r\nz=3\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\nz=3\r\n"_ba;
    // Only the value changes; the file's spelling and case of section and key and the spaces
    // around them stay.
    QTest::newRow("replace keeps spelling and spacing")
        << "[date]\r\n  YEAR = 2013\r\n"_ba << u"Date"_s << u"Year"_s << u"2014"_s << "[date]\r\n  YEAR = 2014\r\n"_ba;
    QTest::newRow("replace under other letter case")
        << "[a\xE7\xE3o]\r\nm\xEAs=1\r\n"_ba << u"AÇÃO"_s << u"MÊS"_s << v << "[a\xE7\xE3o]\r\nm\xEAs=v\r\n"_ba;
    // An empty value drops everything after '=', \v included, but keeps the blank before '='.
    QTest::newRow("replace with empty value drops blanks")
        << "[A]\r\nk = \v1\r\n"_ba << a << k << QString() << "[A]\r\nk =\r\n"_ba;
    QTest::newRow("replace empty value") << "[A]\r\nk=\r\n"_ba << a << k << v << "[A]\r\nk=v\r\n"_ba;
    // Only the first of repeated keys is replaced, the same one a read returns.
    QTest::newRow("replace first of repeated keys")
        << "[A]\r\nk=1\r\nk=2\r\n"_ba << a << k << v << "[A]\r\nk=v\r\nk=2\r\n"_ba;
    // The new key joins the first [A]; the repeated [a] and its k=2 stay untouched.
    QTest::newRow("key of second same-named section not replaced")
        << "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n[B]\r\n[a]\r\nk=2\r\n"_ba;
    // A line without '=' counts as key k, as it does when read, so it is rewritten in place:
    // leading blanks kept, trailing ones dropped.
    QTest::newRow("line without equals replaced where it stands")
        << "[A]\r\nx=1\r\n  k  \r\nz=3\r\n"_ba << a << k << v << "[A]\r\nx=1\r\n  k=v\r\nz=3\r\n"_ba;
    // Quotes around an old value are not kept.
    QTest::newRow("quoted value replaced") << "[A]\r\nk=\"http://velho\"\r\n"_ba << a << k << v << "[A]\r\nk=v\r\n"_ba;
    // The whole file comes out with CR LF, lines left untouched included.
    QTest::newRow("LF-only file becomes CR LF") << "[A]\nk=1\ny=2\n"_ba << a << k << v << "[A]\r\nk=v\r\ny=2\r\n"_ba;
    QTest::newRow("LF-only file, new section")
        << "[A]\nk=1\n\n"_ba << u"B"_s << k << v << "[A]\r\nk=1\r\n\r\n[B]\r\nk=v\r\n"_ba;
    // The new key goes after the section's last line with content, ahead of its trailing blank
    // line.
    QTest::newRow("mixed ends become CR LF")
        << "[A]\r\nx=1\ny=2\r\n\n"_ba << a << k << v << "[A]\r\nx=1\r\ny=2\r\nk=v\r\n\r\n"_ba;
    // No quotes are added around a written value, and the read rows keep a lone quote, so "x reads
    // back unchanged.
    QTest::newRow("lone quote") << QByteArray() << a << k << u"\"x"_s << "[A]\r\nk=\"x\r\n"_ba;
    // The new key goes before the blank line that precedes [B], not just above [B].
    QTest::newRow("new key before a later section")
        << "[A]\r\nx=1\r\n\r\n[B]\r\nq=1\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\nq=1\r\n"_ba;
    QTest::newRow("new key into first of repeated sections only")
        << "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=2\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n[B]\r\n[A]\r\ny=2\r\n"_ba;
    // In a section with no keys the new key goes right after the header.
    QTest::newRow("new key into empty section") << "[A]\r\n[B]\r\n"_ba << a << k << v << "[A]\r\nk=v\r\n[B]\r\n"_ba;
    // Lines opening with ';' or '#' stay where they are.
    QTest::newRow("comment lines kept") << "; nota\r\n[A]\r\n# outra\r\nx=1\r\n"_ba << a << k << v
                                        << "; nota\r\n[A]\r\n# outra\r\nx=1\r\nk=v\r\n"_ba;
    // The key is matched case-blind and its stored spelling K stays.
    QTest::newRow("key under other letter case") << "[A]\r\nK=1\r\n"_ba << a << k << v << "[A]\r\nK=v\r\n"_ba;
    QTest::newRow("text after the section's bracket kept")
        << "[A] velho\r\nx=1\r\n"_ba << a << k << v << "[A] velho\r\nx=1\r\nk=v\r\n"_ba;
    QTest::newRow("section without closing bracket") << "[A\r\nx=1\r\n"_ba << a << k << v << "[A\r\nx=1\r\nk=v\r\n"_ba;
    QTest::newRow("new key at end of file") << "[A]\r\nx=1\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n"_ba;
    // The unterminated last line gets CR LF before the new key is added.
    QTest::newRow("new key after unterminated last line")
        << "[A]\r\nx=1"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n"_ba;
    // k=1 lies before any header, so it is not [A]'s k, and a new k=v goes under [A].
    QTest::newRow("key before any section is not in it")
        << "k=1\r\n[A]\r\n"_ba << a << k << v << "k=1\r\n[A]\r\nk=v\r\n"_ba;
    QTest::newRow("new section at end") << "[A]\r\nx=1\r\n"_ba << u"B"_s << k << v << "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"_ba;
    QTest::newRow("new section after unterminated last line")
        << "[A]\r\nx=1"_ba << u"B"_s << k << v << "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"_ba;
    QTest::newRow("empty file") << ""_ba << a << k << v << "[A]\r\nk=v\r\n"_ba;
    // Names are trimmed before they are written, as they are before a lookup.
    QTest::newRow("names trimmed") << QByteArray() << u" A "_s << u"\tk "_s << v << "[A]\r\nk=v\r\n"_ba;
    // A new file whose text Windows-1252 can hold is written in it without a BOM, ê as one byte.
    QTest::newRow("accented key in windows-1252")
        << QByteArray() << u"Data"_s << u"Mês"_s << u"1"_s << "[Data]\r\nM\xEAs=1\r\n"_ba;
    // U+FEFF is the byte-order mark's character; inside a name or value it is text.
    QTest::newRow("name opening with U+FEFF") << QByteArray() << u"\uFEFFA"_s << k << u"ő"_s
                                              << kBom +
            "[\xEF\xBB\xBF"
            "A]\r\nk=\xC5\x91\r\n"_ba;
    // U+FEFF has no Windows-1252 byte, so the file is written as UTF-8 behind kBom, and the
    // value's own U+FEFF follows '=' as three more bytes.
    QTest::newRow("value opening with U+FEFF")
        << QByteArray() << a << k << u"\uFEFFv"_s << kBom + "[A]\r\nk=\xEF\xBB\xBFv\r\n"_ba;
    // A file that had a BOM stays UTF-8 even for text Windows-1252 could hold.
    QTest::newRow("utf-8 file stays utf-8")
        << kBom + "[A]\r\nx=1\r\n"_ba << a << u"Mês"_s << u"ç"_s << kBom + "[A]\r\nx=1\r\nM\xC3\xAAs=\xC3\xA7\r\n"_ba;
}

// Files a user or a broken disk may leave, each with two keys that must read
// right before and after the program writes into it. Columns: bytes, section,
// key, expected, otherSection, otherKey, otherExpected.
inline void badInputFiles()
{
    // Each row gives two keys, in different sections, that must read right both before and after
    // the program writes into the file.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("otherSection");
    QTest::addColumn<QString>("otherKey");
    QTest::addColumn<QString>("otherExpected");

    // 8 KB of pseudo-random bytes. A fixed seed yields the same bytes on every run, so a failing
    // row fails again.
    QByteArray noise(8192, '\0');
    QRandomGenerator random(20131015);
    for (char &c : noise)
        c = static_cast<char>(random.bounded(256));
    // Built with raw so that its NUL bytes are kept.
    const QByteArray tricky = raw("\0\0\xFF\xFE\r\r\n=\n[\n]=]\n\x81\x8D\x8F\x90\x9D=\0\n[\0]\n\0=\0\n");
    // Each section header follows a '\n', so it starts a line even after garbage.
    QTest::newRow("binary garbage") << tricky + noise + "\n[A]\r\nk=v\r\n"_ba + noise + tricky + "\n[B]\r\nz=9\r\n"_ba +
            noise << u"A"_s << u"k"_s
                                    << u"v"_s << u"B"_s << u"z"_s << u"9"_s;

    QTest::newRow("LF only") << "[A]\nk=v\n[B]\nz=9\n"_ba << u"A"_s << u"k"_s << u"v"_s << u"B"_s << u"z"_s << u"9"_s;
    QTest::newRow("no final line end") << "[B]\r\nz=9\r\n[A]\r\nk=v"_ba << u"A"_s << u"k"_s << u"v"_s << u"B"_s
                                       << u"z"_s << u"9"_s;
    QTest::newRow("utf-8 BOM") << kBom + "[Ação]\r\nk=v\r\n[B]\r\nz=9\r\n"_ba << u"AÇÃO"_s << u"k"_s << u"v"_s << u"B"_s
                               << u"z"_s << u"9"_s;
    // The first of repeated sections and keys wins: [A] k is v and [B] z is 9.
    QTest::newRow("repeated sections and keys") << "[A]\r\nk=v\r\nk=w\r\n[B]\r\nz=9\r\n[a]\r\nk=x\r\n[b]\r\nz=8\r\n"_ba
                                                << u"A"_s << u"k"_s << u"v"_s << u"B"_s << u"z"_s << u"9"_s;

    // 10 MB in one big section, the key looked for on its last line, so a
    // write that is not linear in the file size runs out the clock.
    QByteArray big = "[In\xED"
                     "cio]\r\nk=primeiro\r\n[Dados]\r\n"_ba;
    // The loop below ends only after passing 10 MB, by part of one line; the 64 extra bytes cover
    // that line, so the appends never reallocate.
    big.reserve(10 * 1024 * 1024 + 64);
    int n = 0;
    // Keys are numbered from 1, so n ends as the line count and lastKey names the final line.
    while (big.size() < 10 * 1024 * 1024)
        big += "chave" + QByteArray::number(++n) + "=um valor qualquer\r\n";
    const QString lastKey = u"chave"_s + QString::number(n);
    // The other key lies in the first section, 10 MB away from the one written.
    QTest::newRow("10 MB") << big << u"Dados"_s << lastKey << u"um valor qualquer"_s << u"Início"_s << u"k"_s
                           << u"primeiro"_s;
}

// Columns: text, cp1252 (its byte in Windows-1252).
inline void cp1252Bytes()
{
    // Both directions of one byte each, including bytes with no assigned Windows-1252 character.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp1252");

    QTest::newRow("ASCII") << u"A"_s << "A"_ba;
    QTest::newRow("euro 80") << u"€"_s << "\x80"_ba;
    // A byte with no assigned character pairs with the C1 control of the same number.
    QTest::newRow("undefined 81") << u"\u0081"_s << "\x81"_ba;
    QTest::newRow("quote 82") << u"‚"_s << "\x82"_ba;
    QTest::newRow("undefined 8D") << u"\u008D"_s << "\x8D"_ba;
    QTest::newRow("Z caron 8E") << u"Ž"_s << "\x8E"_ba;
    QTest::newRow("undefined 8F") << u"\u008F"_s << "\x8F"_ba;
    QTest::newRow("undefined 90") << u"\u0090"_s << "\x90"_ba;
    QTest::newRow("trade mark 99") << u"™"_s << "\x99"_ba;
    QTest::newRow("undefined 9D") << u"\u009D"_s << "\x9D"_ba;
    QTest::newRow("Y diaeresis 9F") << u"Ÿ"_s << "\x9F"_ba;
    QTest::newRow("no-break space A0") << u"\u00A0"_s << "\xA0"_ba;
    QTest::newRow("c cedilla E7") << u"ç"_s << "\xE7"_ba;
    QTest::newRow("e circumflex EA") << u"ê"_s << "\xEA"_ba;
    QTest::newRow("y diaeresis FF") << u"ÿ"_s << "\xFF"_ba;
}

// Text Windows-1252 cannot hold. Columns: section, key, value.
inline void outsideCp1252()
{
    // Rows put the text in the value, the key or the section name, so each place meets it.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("o double acute in value") << u"A"_s << u"k"_s << u"ő"_s;
    QTest::newRow("CJK in value") << u"A"_s << u"k"_s << u"日本"_s;
    // The emoji is a surrogate pair, two UTF-16 units.
    QTest::newRow("emoji in value") << u"A"_s << u"k"_s << u"sol ☀ 😀"_s;
    // U+0080 is a C1 control; byte 0x80 belongs to the euro sign.
    QTest::newRow("C1 control 80 in value") << u"A"_s << u"k"_s << u"\u0080"_s;
    QTest::newRow("CJK in key") << u"A"_s << u"日本"_s << u"v"_s;
    QTest::newRow("CJK in section") << u"日本"_s << u"k"_s << u"v"_s;
}

// Columns: value (written to [A] k), expected (read back).
inline void valueCut()
{
    // The value is written to [A] k and read back.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QString digits;
    for (int i = 0; i < 500; ++i)
        digits += u"0123456789"_s;
    // Values longer than 2047 characters come back as their first 2047.
    QTest::newRow("5000 characters") << digits << digits.first(2047);
    QTest::newRow("exactly 2047") << digits.first(2047) << digits.first(2047);
    // The 2046 'a' fill indexes 0 to 2045, so the pair sits at 2046 and 2047 and a cut at 2047
    // would split it; both halves go, leaving only the 2046 letters.
    const QString pair = QString(2046, u'a') + u"😀bbb"_s;
    QTest::newRow("surrogate pair at the cut") << pair << pair.first(2046);
}

// The file a readInteger row reads [N] v from; a null `stored` leaves v out.
inline QByteArray integerFile(const QByteArray &stored)
{
    // A null stored writes another key in [N], so the section exists but v does not. Any other
    // stored goes in unchanged, quotes and blanks included.
    return stored.isNull() ? "[N]\r\nw=5\r\n"_ba : "[N]\r\nv="_ba + stored + "\r\n"_ba;
}

// Columns: stored, expected.
inline void readInteger()
{
    // Every stored text that is not a whole valid number, and a missing key, gives 0.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "42"_ba << 42;
    QTest::newRow("negative") << "-7"_ba << -7;
    QTest::newRow("plus sign") << "+5"_ba << 5;
    // The lowest int is taken, but one below it gives 0 rather than being clamped.
    QTest::newRow("lowest") << "-2147483648"_ba << std::numeric_limits<int>::min();
    QTest::newRow("below lowest") << "-2147483649"_ba << 0;
    QTest::newRow("blanks around") << "  42 \t"_ba << 42;
    // Hex prefixes are 0x, 0X, a lone x and $; hex digits in either case.
    QTest::newRow("0x") << "0x1F"_ba << 31;
    // Quotes go before the number is parsed, as for text values.
    QTest::newRow("quoted") << "\"0x1F\""_ba << 31;
    QTest::newRow("0X") << "0X1f"_ba << 31;
    QTest::newRow("negative 0x") << "-0x10"_ba << -16;
    QTest::newRow("x alone") << "x1F"_ba << 31;
    QTest::newRow("dollar") << "$1F"_ba << 31;
    // Hex is taken as 32 bits and then read as int: 0x80000000 gives the lowest int and 0xFFFFFFFF
    // gives -1, while a 33rd bit gives 0.
    QTest::newRow("0x lowest") << "0x80000000"_ba << std::numeric_limits<int>::min();
    QTest::newRow("0x past 32 bits") << "0x100000000"_ba << 0;
    QTest::newRow("0x then no hex digit") << "0x1g"_ba << 0;
    QTest::newRow("0b is no prefix") << "0b1"_ba << 0;
    // A leading zero does not make the number octal.
    QTest::newRow("leading zero is decimal") << "010"_ba << 10;
    QTest::newRow("0x wraps") << "0xFFFFFFFF"_ba << -1;
    QTest::newRow("bare 0x") << "0x"_ba << 0;
    QTest::newRow("0x then sign") << "0x-1"_ba << 0;
    QTest::newRow("0x then second prefix") << "0x$1"_ba << 0;
    QTest::newRow("letters") << "abc"_ba << 0;
    QTest::newRow("trailing letters") << "12abc"_ba << 0;
    QTest::newRow("blank between digits") << "4 2"_ba << 0;
    QTest::newRow("exponent") << "1e3"_ba << 0;
    QTest::newRow("too large") << "2147483648"_ba << 0;
    QTest::newRow("far too large") << "99999999999"_ba << 0;
    QTest::newRow("empty") << ""_ba << 0;
    QTest::newRow("missing key") << QByteArray() << 0;
}

// UTF-16 in either byte order, with its BOM: the text as its units.
inline QByteArray wideBytes(const QString &text, bool bigEndian)
{
    // The BOM goes first, in the order asked for.
    QByteArray bytes = bigEndian ? raw("\xFE\xFF") : raw("\xFF\xFE");
    // Each UTF-16 unit becomes two bytes; a character outside the BMP is already two units in a
    // QString, so both halves go out in turn.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// What a Windows editor saves as "Unicode", the changes then made to it, and
// the text they leave.
namespace utf16 {

struct Write
{
    QString section;
    QString key;
    QString value;
};

inline QString before(const QString &lineEnd)
{
    QString text = u"[Signo]\r\nN=6\r\n[Personal]\r\nPass=segredo çé\r\n"_s;
    return text.replace(u"\r\n"_s, lineEnd);
}

// Applied in order: replace a key, add a section the file lacks, and add a key whose text
// Windows-1252 cannot hold to an existing section.
inline const Write kWrites[] = {
    {u"Signo"_s, u"N"_s, u"2"_s},
    {u"Date"_s, u"Day"_s, u"24"_s},
    {u"Personal"_s, u"Nome"_s, u"Ação ☃ 😀"_s},
};

// The new key Nome ends [Personal] and the new section [Date] ends the file; every line ends in CR
// LF.
inline const QString kAfter =
    u"[Signo]\r\nN=2\r\n[Personal]\r\nPass=segredo çé\r\nNome=Ação ☃ 😀\r\n[Date]\r\nDay=24\r\n"_s;

} // namespace utf16

// Columns: bigEndian, lineEnd.
inline void utf16Files()
{
    // Both byte orders crossed with both line ends, four rows in all.
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("lineEnd");

    QTest::newRow("little endian, CR LF") << false << u"\r\n"_s;
    QTest::newRow("big endian, CR LF") << true << u"\r\n"_s;
    QTest::newRow("little endian, LF") << false << u"\n"_s;
    QTest::newRow("big endian, LF") << true << u"\n"_s;
}

} // namespace profile_cases
