// The settings reader and writer held to the system's own private-profile
// calls (GetPrivateProfileStringW and friends) on the settings suite's cases:
// same bytes in, same answers and same bytes out. Where the two differ on
// purpose, kKept says why; any other difference fails.
#include "platform/settings/Profile.h"
#include "support/ProfileCases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

#include <windows.h>

using namespace Qt::StringLiterals;
namespace profile = platform::profile;
using profile_cases::putBytes;
using profile_cases::readBytes;
using profile_cases::wideBytes;

namespace {

// The system's side. Reads get the buffer the program has always given them,
// 2048 characters with the terminating NUL.
namespace peer {

// The size counts the terminating NUL, so the system hands back at most 2047 characters of a
// value.
constexpr DWORD kBufferSize = 2048;

std::wstring wide(const QString &text) { return text.toStdWString(); }
// Qt paths use '/', so the path is turned into the native '\' form before it goes to the system
// call.
std::wstring file(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString readString(const QString &path, const QString &section, const QString &key)
{
    std::wstring buffer(kBufferSize, L'\0');
    // The default is L"", so a missing section or key leaves n at 0.
    const DWORD n = ::GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), L"", buffer.data(),
                                               kBufferSize, file(path).c_str());
    // Exactly n characters are taken, so a missing key reads as an empty string, the same as a key
    // whose value is empty.
    return QString::fromWCharArray(buffer.data(), qsizetype(n));
}

int readInteger(const QString &path, const QString &section, const QString &key)
{
    // The default is 0, so a missing key reads 0. The cast turns the system's unsigned answer into
    // an int, so it compares with profile::readInteger's result.
    return int(::GetPrivateProfileIntW(wide(section).c_str(), wide(key).c_str(), 0, file(path).c_str()));
}

bool writeString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    // The answer is nonzero on success, so writeBoth's result, and the QVERIFY around it, reflect
    // only the system's write.
    return ::WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), wide(value).c_str(),
                                        file(path).c_str());
}

} // namespace peer

// A difference kept on purpose: in test function `function`, row `row`, the
// check `check` gives the program's answer and not the system's, for `why`.
struct Kept
{
    // Matched against QTest::currentTestFunction().
    const char *function;
    // Matched against QTest::currentDataTag(), the row name that profile_cases gives.
    const char *row;
    // Matched against the label a test function passes to agree; it must be spelled exactly the
    // same.
    const char *check;
    // Passed to QTest::qExpectFail as the message printed for the expected failure.
    const char *why;
};

// Why the program parts from the system where it does.
constexpr char kCase[] = "letter case is ignored in accented letters too (Ç is ç); Wine folds A-Z only";
// Several rows share one reason, so each text is written once and pointed to from kKept.
constexpr char kLayout[] = "a write changes its own line and leaves the rest of the file as laid out; Wine lays out "
                           "every line anew, without blanks or blank lines";
constexpr char kTrimmed[] = "blanks around a name asked for do not belong to it; Wine keeps those after it";
constexpr char kUtf8[] = "text Windows-1252 cannot hold turns the file into UTF-8 and survives; Wine writes ? or a "
                         "look-alike";
constexpr char kOutOfRange[] = "a number out of range reads as 0; Wine hands back some other number";
constexpr char kUnclosed[] = "a section line that lost its ] still names its section; Wine reads it as none";
constexpr char kNul[] = "a NUL is a character like any other; Wine's strings end at it";
constexpr char kNotANumber[] = "a value that is not wholly a number reads as 0; Wine reads the digits it starts with";
constexpr char kGarbage[] = "lines a write does not touch go back out byte for byte; Wine drops what it cannot parse";

// An entry applies only when all three of its strings match exactly. A check that is not listed
// must agree, and a listed one must still differ.
constexpr Kept kKept[] = {
    {"caseBlindLookup", "accented upper", "read", kCase},
    {"caseBlindLookup", "accented lower", "read", kCase},
    {"read", "section without closing bracket", "read", kUnclosed},
    {"read", "section name ends at its first bracket", "read",
     "a section's name ends at its first ]; Wine takes the line up to its last"},
    {"read", "NUL inside a value", "read", kNul},
    {"read", "NUL inside a name", "read", kNul},
    {"writePlacement", "replace keeps spelling and spacing", "bytes", kLayout},
    {"writePlacement", "replace under other letter case", "bytes", kCase},
    {"writePlacement", "replace under other letter case", "read Orvane's file", kCase},
    {"writePlacement", "replace under other letter case", "read the system's file", kCase},
    {"writePlacement", "replace with empty value drops blanks", "bytes", kLayout},
    {"writePlacement", "line without equals replaced where it stands", "bytes", kLayout},
    {"writePlacement", "LF-only file, new section", "bytes", kLayout},
    {"writePlacement", "mixed ends become CR LF", "bytes", kLayout},
    {"writePlacement", "new key before a later section", "bytes", kLayout},
    {"writePlacement", "names trimmed", "bytes", kTrimmed},
    {"writePlacement", "text after the section's bracket kept", "bytes", kLayout},
    {"writePlacement", "section without closing bracket", "bytes", kUnclosed},
    {"writePlacement", "section without closing bracket", "read Orvane's file", kUnclosed},
    {"writePlacement", "section without closing bracket", "read the system's file", kUnclosed},
    {"writePlacement", "name opening with U+FEFF", "bytes", kUtf8},
    {"writePlacement", "value opening with U+FEFF", "bytes", kUtf8},
    {"writePlacement", "value opening with U+FEFF", "read Orvane's file",
     "U+FEFF inside a value is text, not a blank; Wine drops it"},
    {"badInputFiles", "binary garbage", "bytes with new section", kGarbage},
    {"badInputFiles", "binary garbage", "bytes with value replaced", kGarbage},
    {"badInputFiles", "utf-8 BOM", "read", kCase},
    {"badInputFiles", "utf-8 BOM", "bytes with value replaced", kCase},
    {"badInputFiles", "utf-8 BOM", "read the key in Orvane's file", kCase},
    {"badInputFiles", "utf-8 BOM", "read the key in the system's file", kCase},
    {"outsideCp1252", "o double acute in value", "bytes", kUtf8},
    {"outsideCp1252", "CJK in value", "bytes", kUtf8},
    {"outsideCp1252", "emoji in value", "bytes", kUtf8},
    {"outsideCp1252", "C1 control 80 in value", "bytes", kUtf8},
    {"outsideCp1252", "CJK in key", "bytes", kUtf8},
    {"outsideCp1252", "CJK in section", "bytes", kUtf8},
    {"valueCut", "surrogate pair at the cut", "bytes", kUtf8},
    {"valueCut", "surrogate pair at the cut", "read Orvane's file",
     "a value cut at 2047 units does not end in half a character; Wine leaves the lone high surrogate"},
    {"readInteger", "0X", "integer", "0X opens hexadecimal digits as 0x does"},
    {"readInteger", "dollar", "integer", "$ opens hexadecimal digits, as in all of the program's numbers"},
    {"readInteger", "x alone", "integer", "x opens hexadecimal digits, as in all of the program's numbers"},
    {"readInteger", "trailing letters", "integer", kNotANumber},
    {"readInteger", "blank between digits", "integer", kNotANumber},
    {"readInteger", "exponent", "integer", kNotANumber},
    {"readInteger", "0x then no hex digit", "integer", kNotANumber},
    {"readInteger", "0b is no prefix", "integer", "only 0x, x and $ open another base; Wine reads 0b as binary"},
    {"readInteger", "far too large", "integer", kOutOfRange},
    {"readInteger", "too large", "integer", kOutOfRange},
    {"readInteger", "below lowest", "integer", kOutOfRange},
};

// A linear scan that returns the first entry for the running function, row and check, or nullptr
// when none matches.
const Kept *keptDifference(const QByteArray &check)
{
    for (const Kept &kept : kKept) {
        if (qstrcmp(kept.function, QTest::currentTestFunction()) == 0 &&
            qstrcmp(kept.row, QTest::currentDataTag()) == 0 && check == kept.check)
            return &kept;
    }
    return nullptr;
}

// Whether the program and the system agree on `check`; a kept difference
// must still be there, or the list is out of date.
template<typename T>
bool agree(const QByteArray &check, const T &orvane, const T &system)
{
    if (const Kept *kept = keptDifference(check)) {
        // With Continue, a comparison that fails as expected is logged as an expected failure and
        // the test goes on. A comparison that passes instead is reported as an unexpected pass,
        // which fails the test. If QTest refuses the expectation, agree reports false so the
        // caller stops.
        if (!QTest::qExpectFail("", kept->why, QTest::Continue, __FILE__, __LINE__))
            return false;
    }
    // The check's name goes into the label shown for the program's side, so a failure message says
    // which check differed.
    const QByteArray label = "Orvane, "_ba + check;
    // QTest::qCompare is called directly rather than through QCOMPARE, so a mismatch does not
    // leave the test function. The false it returns lets callers stop at the first real
    // difference, while an expected one lets them continue.
    return QTest::qCompare(orvane, system, label.constData(), "the system", __FILE__, __LINE__);
}

// Both readers on one file.
bool readersAgree(const QByteArray &check, const QString &path, const QString &section, const QString &key)
{
    // Both readers look at the same path, so any difference lies in reading alone.
    return agree(check, profile::readString(path, section, key), peer::readString(path, section, key));
}

} // namespace

// Every test function takes its rows from the shared profile_cases suite and runs them against
// both implementations.
class TestProfilePeer : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init before each data row, so each row starts with a new, empty directory.
    void init();
    void cleanup();

    // Each _data slot only forwards to the shared suite, which declares the columns the matching
    // test fetches.
    void caseBlindLookup_data() { profile_cases::caseBlindLookup(); }
    void caseBlindLookup();
    void read_data() { profile_cases::read(); }
    void read();
    void writePlacement_data() { profile_cases::writePlacement(); }
    void writePlacement();
    void badInputFiles_data() { profile_cases::badInputFiles(); }
    void badInputFiles();
    void cp1252Bytes_data() { profile_cases::cp1252Bytes(); }
    void cp1252Bytes();
    void outsideCp1252_data() { profile_cases::outsideCp1252(); }
    void outsideCp1252();
    void valueCut_data() { profile_cases::valueCut(); }
    void valueCut();
    void readInteger_data() { profile_cases::readInteger(); }
    void readInteger();
    void utf16_data() { profile_cases::utf16Files(); }
    void utf16();

private:
    // The program's file and the system's, side by side with the same bytes.
    QString cfg() const { return m_dir->filePath(u"version.cfg"_s); }
    // The system writes to a file of its own, so the two writers' results can be compared byte for
    // byte.
    QString sys() const { return m_dir->filePath(u"sistema.cfg"_s); }
    // If the first file cannot be written, the second is not tried and the row fails at QVERIFY.
    bool putBoth(const QByteArray &bytes) const { return putBytes(cfg(), bytes) && putBytes(sys(), bytes); }
    bool writeBoth(const QString &section, const QString &key, const QString &value) const
    {
        // How the program's write turned out is judged by the later byte and read comparisons, not
        // here.
        profile::writeString(cfg(), section, key, value);
        return peer::writeString(sys(), section, key, value);
    }

    // Held by pointer so cleanup can remove the directory and its files after each row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfilePeer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Destroying the QTemporaryDir removes it and every file written during the row.
void TestProfilePeer::cleanup() { m_dir.reset(); }

void TestProfilePeer::caseBlindLookup()
{
    QFETCH(QString, section);
    QFETCH(QString, key);

    // Only the program's file is needed, since the row compares reads only.
    QVERIFY(putBytes(cfg(), profile_cases::kCaseBlindFile));
    readersAgree("read", cfg(), section, key);
}

void TestProfilePeer::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);

    QVERIFY(putBytes(cfg(), bytes));
    readersAgree("read", cfg(), section, key);
}

// Both files start from the same bytes and take the same single write. Then the files are
// compared, and both readers read each file.
void TestProfilePeer::writePlacement()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    QVERIFY(putBoth(before));
    QVERIFY(writeBoth(section, key, value));
    // The files' bytes are compared, so line ends, spacing and the place of the new line all
    // count.
    if (!agree("bytes", readBytes(cfg()), readBytes(sys())))
        return;
    // Both readers on the file the program wrote, then both on the file the system wrote.
    if (!readersAgree("read Orvane's file", cfg(), section, key))
        return;
    readersAgree("read the system's file", sys(), section, key);
}

// Reads two keys from an odd input file, then writes twice, comparing the files after each write.
// Finally all three keys are read back from both files.
void TestProfilePeer::badInputFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, otherSection);
    QFETCH(QString, otherKey);

    QVERIFY(putBoth(bytes));
    if (!readersAgree("read", cfg(), section, key) || !readersAgree("read other", cfg(), otherSection, otherKey))
        return;

    // Adds a section that the input does not have, so its placement after the odd bytes is what
    // gets compared.
    QVERIFY(writeBoth(u"Orvane"_s, u"Novo"_s, u"1"_s));
    if (!agree("bytes with new section", readBytes(cfg()), readBytes(sys())))
        return;
    // Replaces the value of the key that was read first, in place.
    QVERIFY(writeBoth(section, key, u"trocado"_s));
    if (!agree("bytes with value replaced", readBytes(cfg()), readBytes(sys())))
        return;
    // One entry per key to read back, with the name that goes into its check label.
    const struct
    {
        QString section, key;
        const char *name;
    } keys[] = {
        {section, key, "the key"}, {otherSection, otherKey, "the other key"}, {u"Orvane"_s, u"Novo"_s, "the new key"}};
    for (const auto &[keySection, keyName, name] : keys) {
        if (!readersAgree("read "_ba + name + " in Orvane's file", cfg(), keySection, keyName) ||
            !readersAgree("read "_ba + name + " in the system's file", sys(), keySection, keyName))
            return;
    }
}

// Checks both directions: a write of the text must give the same bytes in both files, and the
// given Windows-1252 bytes must read back the same.
void TestProfilePeer::cp1252Bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, cp1252);

    QVERIFY(writeBoth(u"A"_s, u"k"_s, text));
    if (!agree("bytes", readBytes(cfg()), readBytes(sys())))
        return;
    // Replaces the program's file with the raw bytes under key j, bypassing either writer.
    QVERIFY(putBytes(cfg(), "[A]\r\nj="_ba + cp1252 + "\r\n"_ba));
    readersAgree("read", cfg(), u"A"_s, u"j"_s);
}

void TestProfilePeer::outsideCp1252()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // Starts from no file, so the write creates it and chooses its encoding.
    QVERIFY(writeBoth(section, key, value));
    if (!agree("bytes", readBytes(cfg()), readBytes(sys())))
        return;
    if (!readersAgree("read Orvane's file", cfg(), section, key))
        return;
    readersAgree("read the system's file", sys(), section, key);
}

// The value is long enough to reach the 2047-character cut, so both readers truncate it at the
// same place.
void TestProfilePeer::valueCut()
{
    QFETCH(QString, value);

    QVERIFY(writeBoth(u"A"_s, u"k"_s, value));
    if (!agree("bytes", readBytes(cfg()), readBytes(sys())))
        return;
    if (!readersAgree("read Orvane's file", cfg(), u"A"_s, u"k"_s))
        return;
    readersAgree("read the system's file", sys(), u"A"_s, u"k"_s);
}

void TestProfilePeer::readInteger()
{
    QFETCH(QByteArray, stored);

    QVERIFY(putBytes(cfg(), profile_cases::integerFile(stored)));
    // The file holds the stored text under key v of section N; both readers parse that same line.
    agree("integer", profile::readInteger(cfg(), u"N"_s, u"v"_s), peer::readInteger(cfg(), u"N"_s, u"v"_s));
}

// Starts from a UTF-16 file, in the byte order and line ending of the row, and checks reads before
// any write and after all of them.
void TestProfilePeer::utf16()
{
    QFETCH(bool, bigEndian);
    QFETCH(QString, lineEnd);

    // wideBytes encodes the text as UTF-16 in the byte order the row asks for.
    QVERIFY(putBoth(wideBytes(profile_cases::utf16::before(lineEnd), bigEndian)));
    if (!agree("integer", profile::readInteger(cfg(), u"signo"_s, u"n"_s),
               peer::readInteger(cfg(), u"signo"_s, u"n"_s)) ||
        !readersAgree("read", cfg(), u"Personal"_s, u"Pass"_s))
        return;

    // All the writes are made before the files are compared, so the bytes compared reflect the
    // whole sequence.
    for (const auto &write : profile_cases::utf16::kWrites)
        QVERIFY(writeBoth(write.section, write.key, write.value));
    if (!agree("bytes", readBytes(cfg()), readBytes(sys())))
        return;
    for (const auto &write : profile_cases::utf16::kWrites) {
        // The section and key go into the label, so a failure names which write read back
        // differently.
        const QByteArray which = " [" + write.section.toUtf8() + "] " + write.key.toUtf8();
        if (!readersAgree("read Orvane's file" + which, cfg(), write.section, write.key) ||
            !readersAgree("read the system's file" + which, sys(), write.section, write.key))
            return;
    }
}

// Supplies main with a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestProfilePeer)
#include "tst_profilepeer.moc"
