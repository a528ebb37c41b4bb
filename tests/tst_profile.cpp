// The settings file: reading, writing, encodings and refused writes.
#include "platform/OrvaneError.h"
#include "platform/Override.h"
#include "platform/files/FileFaults.h"
#include "platform/settings/Profile.h"
#include "support/ProfileCases.h"
#include "support/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;
namespace profile = platform::profile;
using profile_cases::kBom;
using profile_cases::putBytes;
using profile_cases::raw;
using profile_cases::readBytes;
using profile_cases::wideBytes;

namespace {

// The text of the OrvaneError the call throws, or a marker when it throws none.
template<typename Call>
QString errorText(Call &&call)
{
    // Only OrvaneError is caught here; any other exception leaves the helper and fails the test in
    // the framework instead.
    try {
        call();
    } catch (const OrvaneError &e) {
        return e.text();
    }
    // Reached only when the call returns normally, so a write that should have been refused but
    // went through shows this marker beside the expected refusal in the failure message.
    return u"(no error)"_s;
}

// The bytes with every line end made CR LF.
QByteArray crLf(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Adds CR only before an LF not already preceded by one: "a\nb\r\n" becomes "a\r\nb\r\n",
        // and an existing CR LF is left alone; the i == 0 test keeps bytes[-1] from being read.
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

// The exact text every refused write must carry, built from the path exactly as it was passed in.
QString refusalText(const QString &path) { return u"Unable to write to "_s + path; }

} // namespace

// Each test function works on a settings file inside its own temporary folder, so no test sees
// another's files or leftovers.
class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    // init and cleanup run around every test function, giving each one a new empty folder.
    void init();
    void cleanup();

    void firstRunFile();
    void readsSeeOutsideChanges();
    void caseBlindLookup_data();
    void caseBlindLookup();
    void read_data();
    void read();
    void writePlacement_data();
    void writePlacement();
    void badInputFiles_data();
    void badInputFiles();
    void cp1252Bytes_data();
    void cp1252Bytes();
    void outsideCp1252_data();
    void outsideCp1252();
    void conversionToUtf8KeepsExistingText();
    void valueCut_data();
    void valueCut();
    void readInteger_data();
    void readInteger();
    void refusedText_data();
    void refusedText();
    void refusedInReadOnlyFolder();
    void refusedWhenFolderMissing();
    void pathIsFolder();
    void fileMarksKept();
    void failedStepKeepsOldFile_data();
    void failedStepKeepsOldFile();
    void utf16_data();
    void utf16();
    void utf16KeepsEveryUnit();
    void leftoversRemoved();
    void turnThatNeverComesIsRefused();

private:
    // Always the same name inside the current folder, so every test that calls it works on one
    // file.
    QString cfg() const { return m_dir->filePath(u"version.cfg"_s); }

    // Owned here; destroying the QTemporaryDir removes the folder with everything left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Without a usable folder every later check would be about the wrong failure, so the test
    // stops here.
    QVERIFY(m_dir->isValid());
}

// Resetting deletes the folder now rather than at the next init.
void TestProfile::cleanup() { m_dir.reset(); }

void TestProfile::firstRunFile()
{
    const QString path = cfg();
    // The file does not exist yet: the first write creates it, sections follow in the order first
    // written, keys within a section in write order, and every line ends in CR LF.
    profile::writeInteger(path, u"Date"_s, u"Year"_s, 2013);
    profile::writeInteger(path, u"Date"_s, u"Day"_s, 15);
    profile::writeInteger(path, u"Date"_s, u"Month"_s, 10);
    profile::writeString(path, u"Version"_s, u"Fase"_s, u"1.0.0"_s);
    profile::writeInteger(path, u"Signo"_s, u"N"_s, 0);
    profile::writeString(path, u"Personal"_s, u"Pass"_s, u"580vqm"_s);

    QCOMPARE(readBytes(path),
             "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
             "[Signo]\r\nN=0\r\n[Personal]\r\nPass=580vqm\r\n"_ba);
    QCOMPARE(profile::readInteger(path, u"Date"_s, u"Year"_s), 2013);
    // An integer written with writeInteger reads back as its decimal text.
    QCOMPARE(profile::readString(path, u"Date"_s, u"Month"_s), u"10"_s);
    QCOMPARE(profile::readString(path, u"Version"_s, u"Fase"_s), u"1.0.0"_s);
}

void TestProfile::readsSeeOutsideChanges()
{
    const QString path = cfg();
    // No copy is kept between calls: the outside change to k=2 is what the next read returns, and
    // the next write works on the current bytes, keeping the j=4 added outside.
    profile::writeString(path, u"A"_s, u"k"_s, u"1"_s);
    QVERIFY(putBytes(path, "[A]\r\nk=2\r\n"));
    QCOMPARE(profile::readString(path, u"A"_s, u"k"_s), u"2"_s);
    QVERIFY(putBytes(path, "[A]\r\nk=3\r\nj=4\r\n"));
    profile::writeString(path, u"A"_s, u"k"_s, u"5"_s);
    QCOMPARE(readBytes(path), "[A]\r\nk=5\r\nj=4\r\n"_ba);
}

void TestProfile::caseBlindLookup_data() { profile_cases::caseBlindLookup(); }

void TestProfile::caseBlindLookup()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QVERIFY(putBytes(cfg(), profile_cases::kCaseBlindFile));
    QCOMPARE(profile::readString(cfg(), section, key), expected);
}

void TestProfile::read_data() { profile_cases::read(); }

void TestProfile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QVERIFY(putBytes(cfg(), bytes));
    QCOMPARE(profile::readString(cfg(), section, key), expected);
}

void TestProfile::writePlacement_data() { profile_cases::writePlacement(); }

void TestProfile::writePlacement()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    // Before and after are whole files, so the test fixes where a new or changed key lands, not
    // just that it can be read back.
    QVERIFY(putBytes(cfg(), before));
    profile::writeString(cfg(), section, key, value);
    QCOMPARE(readBytes(cfg()), after);
    QCOMPARE(profile::readString(cfg(), section, key), value);
}

void TestProfile::badInputFiles_data() { profile_cases::badInputFiles(); }

void TestProfile::badInputFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(QString, otherSection);
    QFETCH(QString, otherKey);
    QFETCH(QString, otherExpected);

    const QString path = cfg();
    QVERIFY(putBytes(path, bytes));
    // Two keys are checked in the same bad file so a fault that hides one line is seen not to
    // spread to another.
    QCOMPARE(profile::readString(path, section, key), expected);
    QCOMPARE(profile::readString(path, otherSection, otherKey), otherExpected);

    // A new section goes after everything the user had, which stays as it was.
    profile::writeString(path, u"Orvane"_s, u"Novo"_s, u"1"_s);
    const QByteArray withSection = readBytes(path);
    // Allows for bare LF line ends becoming CR LF, and for nothing else before the appended
    // section.
    QVERIFY(withSection.startsWith(crLf(bytes)));
    QCOMPARE(profile::readString(path, u"Orvane"_s, u"Novo"_s), u"1"_s);

    // Replacing a value changes that value and nothing else.
    const QString replacement = u"trocado"_s;
    profile::writeString(path, section, key, replacement);
    // Growth equals the length difference: if the old value was "abc", "trocado" adds 7 - 3 = 4
    // bytes, so any other change to the file would show in the size.
    QCOMPARE(readBytes(path).size(), withSection.size() + replacement.size() - expected.size());
    QCOMPARE(profile::readString(path, section, key), replacement);
    QCOMPARE(profile::readString(path, otherSection, otherKey), otherExpected);
    QCOMPARE(profile::readString(path, u"Orvane"_s, u"Novo"_s), u"1"_s);
}

void TestProfile::cp1252Bytes_data() { profile_cases::cp1252Bytes(); }

void TestProfile::cp1252Bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, cp1252);

    const QString path = cfg();
    profile::writeString(path, u"A"_s, u"k"_s, text);
    // Text that fits Windows-1252 is stored as those single bytes, with no mark in front of the
    // file.
    QCOMPARE(readBytes(path), "[A]\r\nk="_ba + cp1252 + "\r\n"_ba);

    // Bytes put there from outside under another key read back as the same text, so writing and
    // reading agree in both directions.
    QVERIFY(putBytes(path, "[A]\r\nj="_ba + cp1252 + "\r\n"_ba));
    QCOMPARE(profile::readString(path, u"A"_s, u"j"_s), text);
}

void TestProfile::outsideCp1252_data() { profile_cases::outsideCp1252(); }

void TestProfile::outsideCp1252()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString path = cfg();
    profile::writeString(path, section, key, value);
    // A value Windows-1252 cannot hold turns the whole file into UTF-8 with kBom in front.
    QCOMPARE(readBytes(path), kBom + '[' + section.toUtf8() + "]\r\n" + key.toUtf8() + '=' + value.toUtf8() + "\r\n");
    QCOMPARE(profile::readString(path, section, key), value);
}

void TestProfile::conversionToUtf8KeepsExistingText()
{
    const QString path = cfg();
    // Bytes as another program might leave them: Windows-1252 text with a NUL, bytes 0x80, 0x81
    // and 0xFF, and a line with no equals sign.
    const QByteArray before = raw("[B]\r\nm=Mar\xE7o \x80 \x81 \0 \xFF\r\n\xC7\xE3o sei\r\n");
    // 0x80 reads as the euro sign, 0x81 as U+0081, the NUL as QChar(0) and 0xFF as ÿ.
    const QString m = u"Março € \u0081 "_s + QChar(0) + u" ÿ"_s;
    QVERIFY(putBytes(path, before));
    QCOMPARE(profile::readString(path, u"B"_s, u"m"_s), m);

    profile::writeString(path, u"A"_s, u"k"_s, u"ő"_s);
    // Converting reads each old byte as Latin-1, where every byte but 0x80 already has the right
    // code point, so only 0x80 needs replacing by the euro before encoding as UTF-8.
    QCOMPARE(readBytes(path),
             kBom + QString::fromLatin1(before).replace(QChar(0x80), u'€').toUtf8() + "[A]\r\nk=ő\r\n"_ba);
    QCOMPARE(profile::readString(path, u"B"_s, u"m"_s), m);

    // Once UTF-8, the file stays UTF-8 even for text Windows-1252 could hold.
    profile::writeString(path, u"B"_s, u"m"_s, u"ç"_s);
    // ç fits Windows-1252, yet the file keeps kBom and UTF-8; the line without an equals sign is
    // still kept, now in UTF-8.
    QCOMPARE(readBytes(path), kBom + "[B]\r\nm=\xC3\xA7\r\n\xC3\x87\xC3\xA3o sei\r\n[A]\r\nk=ő\r\n"_ba);
}

void TestProfile::valueCut_data() { profile_cases::valueCut(); }

void TestProfile::valueCut()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    profile::writeString(cfg(), u"A"_s, u"k"_s, value);
    // The whole value reaches the file even though a read returns only the shorter expected text.
    QVERIFY(readBytes(cfg()).contains(value.toUtf8())); // the file keeps it all
    QCOMPARE(profile::readString(cfg(), u"A"_s, u"k"_s), expected);
}

void TestProfile::readInteger_data() { profile_cases::readInteger(); }

void TestProfile::readInteger()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);

    QVERIFY(putBytes(cfg(), profile_cases::integerFile(stored)));
    QCOMPARE(profile::readInteger(cfg(), u"N"_s, u"v"_s), expected);
}

void TestProfile::refusedText_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Each row holds a CR or LF, a bracket or equals sign that would change how a line is read, or
    // a lone surrogate no encoding can write.
    QTest::newRow("CR in section") << u"A\r"_s << u"k"_s << u"v"_s;
    QTest::newRow("LF in section") << u"A\nB"_s << u"k"_s << u"v"_s;
    QTest::newRow("CR in key") << u"A"_s << u"k\rj"_s << u"v"_s;
    QTest::newRow("LF in key") << u"A"_s << u"\nk"_s << u"v"_s;
    QTest::newRow("CR LF in value") << u"A"_s << u"k"_s << u"v\r\n[B]"_s;
    QTest::newRow("LF in value") << u"A"_s << u"k"_s << u"v\n"_s;
    QTest::newRow("bracket in section") << u"A]B"_s << u"k"_s << u"v"_s;
    QTest::newRow("equals in key") << u"A"_s << u"k=j"_s << u"v"_s;
    QTest::newRow("key opening with bracket") << u"A"_s << u" [k"_s << u"v"_s;
    QTest::newRow("lone surrogate in value") << u"A"_s << u"k"_s << QString(QChar(0xD800));
}

void TestProfile::refusedText()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString path = cfg();
    const QByteArray before = "[A]\r\nk=1\r\n";
    QVERIFY(putBytes(path, before));
    // A refused write on an existing file leaves every byte as it was.
    QCOMPARE(errorText([&] { profile::writeString(path, section, key, value); }), refusalText(path));
    QCOMPARE(readBytes(path), before);

    const QString fresh = m_dir->filePath(u"fresh.cfg"_s);
    QCOMPARE(errorText([&] { profile::writeString(fresh, section, key, value); }), refusalText(fresh));
    // A refused write on a file that does not exist yet must not create it, not even empty.
    QVERIFY(!QFile::exists(fresh));
}

void TestProfile::refusedInReadOnlyFolder()
{
    const QString folder = m_dir->filePath(u"locked"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/version.cfg"_s;
    const QByteArray before = "[Date]\r\nYear=2013\r\n";
    QVERIFY(putBytes(path, before));

    const settings_folder::ClosedFolder closed(folder);
    // Making a folder unwritable is not possible everywhere, so the test is skipped rather than
    // failed where it cannot be set up.
    if (!closed.active())
        QSKIP(qPrintable(closed.whyNot()));
    // If a probe file can still be created, the folder is not really closed and the rest would
    // prove nothing.
    if (QFile probe(folder + u"/probe"_s); probe.open(QIODevice::WriteOnly))
        QSKIP("the immutable flag did not stop file creation on this file system");

    QCOMPARE(errorText([&] { profile::writeString(path, u"Date"_s, u"Year"_s, u"2014"_s); }), refusalText(path));
    QCOMPARE(readBytes(path), before);
    // The only file left is the original: no temporary was created or left behind by the refused
    // write.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"version.cfg"_s});

    const QString fresh = folder + u"/novo.cfg"_s;
    QCOMPARE(errorText([&] { profile::writeInteger(fresh, u"Signo"_s, u"N"_s, 0); }), refusalText(fresh));
    QVERIFY(!QFile::exists(fresh));
}

void TestProfile::refusedWhenFolderMissing()
{
    const QString path = m_dir->filePath(u"nowhere/version.cfg"_s);
    QCOMPARE(errorText([&] { profile::writeString(path, u"A"_s, u"k"_s, u"v"_s); }), refusalText(path));
    // The write does not create the missing folder, and a read of the file under it gives an empty
    // string.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"nowhere"_s)));
    QCOMPARE(profile::readString(path, u"A"_s, u"k"_s), QString());
}

void TestProfile::pathIsFolder()
{
    const QString path = m_dir->filePath(u"version.cfg"_s);
    QVERIFY(QDir().mkdir(path));
    QVERIFY(putBytes(path + u"/inside"_s, "[A]\r\nk=1\r\n"));

    // When the path is a folder, reads give an empty string and 0, as for a missing file.
    QCOMPARE(profile::readString(path, u"A"_s, u"k"_s), QString());
    QCOMPARE(profile::readInteger(path, u"A"_s, u"k"_s), 0);
    QCOMPARE(errorText([&] { profile::writeString(path, u"A"_s, u"k"_s, u"v"_s); }), refusalText(path));
    // The refused write must not replace the folder with a file or touch what is inside it.
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(readBytes(path + u"/inside"_s), "[A]\r\nk=1\r\n"_ba);
}

// A replacement is a new file: what the user set on the old one besides its
// bytes (who may read it, or that it is hidden) must come over to it.
void TestProfile::fileMarksKept()
{
    // An empty reason means marks can be set and read here; otherwise the test is skipped with
    // that reason.
    if (const QString why = settings_folder::marksLostWhy(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString path = cfg();
    QVERIFY(putBytes(path, "[A]\r\nk=1\r\n"));
    const QString plain = settings_folder::marksOf(path);
    QVERIFY(settings_folder::setUnusualMarks(path));
    const QString marked = settings_folder::marksOf(path);
    // Proves the marks really changed, or the final comparison would pass even if the replacement
    // lost them.
    QVERIFY2(marked != plain, qPrintable(marked));

    profile::writeString(path, u"A"_s, u"k"_s, u"2"_s);
    QCOMPARE(readBytes(path), "[A]\r\nk=2\r\n"_ba);
    QCOMPARE(settings_folder::marksOf(path), marked);
}

void TestProfile::failedStepKeepsOldFile_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("before");

    const QByteArray settings = "[Signo]\r\nN=6\r\n[Personal]\r\nPass=segredo\r\n[Version]\r\nDown=http://x/i\r\n";
    // One row per step that can fail, each with and without an existing file: eight rows.
    const struct
    {
        const char *name;
        platform::FileFaults::Step step;
    } steps[] = {{"write", platform::FileFaults::Write},
                 {"flush", platform::FileFaults::Flush},
                 {"close", platform::FileFaults::Close},
                 {"rename", platform::FileFaults::Rename}};
    for (const auto &row : steps) {
        QTest::addRow("%s, existing file", row.name) << int(row.step) << settings;
        // A null QByteArray stands for no file at all, told apart later by isNull.
        QTest::addRow("%s, no file", row.name) << int(row.step) << QByteArray();
    }
}

// A full disk, a pulled memory stick, a lost network share: whichever step
// the system refuses, the old file stays whole, the refusal is reported, and
// no temporary is left behind.
void TestProfile::failedStepKeepsOldFile()
{
    QFETCH(int, step);
    QFETCH(QByteArray, before);

    const QString path = cfg();
    QVERIFY(putBytes(path, before));
    // For the lifetime of faults, the chosen step fails with ENOSPC, the standard no-space error,
    // and every other step returns 0, meaning success.
    platform::Override<platform::FileFaults> faults(
        [step](platform::FileFaults::Step at) { return int(at) == step ? ENOSPC : 0; });

    QCOMPARE(errorText([&] { profile::writeInteger(path, u"Signo"_s, u"N"_s, 2); }), refusalText(path));
    // With a file before, it still exists; with none, the failed write leaves none.
    QCOMPARE(QFile::exists(path), !before.isNull());
    QCOMPARE(readBytes(path), before);
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Only version.cfg, or nothing, remains in the folder, so no temporary survives any failed
    // step.
    QCOMPARE(left, before.isNull() ? QStringList() : QStringList{u"version.cfg"_s});
}

void TestProfile::utf16_data() { profile_cases::utf16Files(); }

// What a Windows editor saves as "Unicode": read as text, and written back in
// the same encoding, so the password and the sign survive every change.
void TestProfile::utf16()
{
    QFETCH(bool, bigEndian);
    QFETCH(QString, lineEnd);

    const QString path = cfg();
    QVERIFY(putBytes(path, wideBytes(profile_cases::utf16::before(lineEnd), bigEndian)));

    // Section and key in lower case still find the UTF-16 file's entries, so lookup there is
    // case-blind too.
    QCOMPARE(profile::readInteger(path, u"signo"_s, u"n"_s), 6);
    QCOMPARE(profile::readString(path, u"Personal"_s, u"Pass"_s), u"segredo çé"_s);

    for (const auto &write : profile_cases::utf16::kWrites)
        profile::writeString(path, write.section, write.key, write.value);
    // Rows cover both byte orders and each line end; the rewritten file must be kAfter in the same
    // byte order.
    QCOMPARE(readBytes(path), wideBytes(profile_cases::utf16::kAfter, bigEndian));
    for (const auto &write : profile_cases::utf16::kWrites)
        QCOMPARE(profile::readString(path, write.section, write.key), write.value);
}

// Units that are not valid UTF-16 and an odd last byte are not the program's
// to mend: lines the write does not touch keep every unit.
void TestProfile::utf16KeepsEveryUnit()
{
    const QString path = cfg();
    // A low surrogate followed by a high one: two units that form no valid UTF-16 pair.
    const QString odd = u"[A]\r\nx="_s + QChar(0xDC00) + QChar(0xD800) + u"\r\n"_s;
    // One byte after the last whole unit leaves the file an odd number of bytes long.
    QVERIFY(putBytes(path, wideBytes(odd, false) + raw("\x41")));
    profile::writeString(path, u"A"_s, u"k"_s, u"v"_s);
    // The x line keeps both units as they were, the new key follows, and the expected file ends
    // after it without the lone trailing byte.
    QCOMPARE(readBytes(path), wideBytes(odd + u"k=v\r\n"_s, false));
}

void TestProfile::leftoversRemoved()
{
    const QString path = cfg();
    QVERIFY(putBytes(path, "[A]\r\nk=1\r\n"));
    // Leftovers are the file's own name, a dot, six characters and ".tmp"; each kept name differs
    // in just one of these.
    const QStringList leftovers{u"version.cfg.Ab3dE9.tmp"_s, u"version.cfg.000000.tmp"_s};
    const QStringList kept{u"version.cfg.backup"_s, u"version.cfg.Ab3dE9"_s, u"version.cfg.Ab3dE.tmp"_s,
                           u"outro.cfg.Ab3dE9.tmp"_s};
    for (const QString &name : leftovers + kept)
        QVERIFY(putBytes(m_dir->filePath(name), "[A]\r\nk=old\r\n"));

    profile::writeString(path, u"A"_s, u"k"_s, u"2"_s);
    QCOMPARE(readBytes(path), "[A]\r\nk=2\r\n"_ba);
    QStringList expected = kept + QStringList{u"version.cfg"_s};
    expected.sort();
    // Sorting both lists by name makes the comparison independent of directory order.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
}

// Another writer that holds the folder and never lets go: the write gives up
// with the refusal after a few seconds, and the file is untouched.
void TestProfile::turnThatNeverComesIsRefused()
{
    const QString path = cfg();
    const QByteArray before = "[A]\r\nk=1\r\n";
    QVERIFY(putBytes(path, before));
    // For the lifetime of other, the folder is held as by another writer that never lets go.
    const settings_folder::HeldTurn other(m_dir->path());
    QVERIFY(other.held());

    QElapsedTimer waited;
    waited.start();
    QCOMPARE(errorText([&] { profile::writeString(path, u"A"_s, u"k"_s, u"2"_s); }), refusalText(path));
    // Between 2.5 and 10 seconds: the write must wait a while, but not forever, before giving up.
    QVERIFY2(waited.elapsed() >= 2500 && waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(readBytes(path), before);
}

// The profile needs no widgets or windows, so no GUI application is created.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
