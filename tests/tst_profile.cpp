#include "FileFaults.h"
#include "OrvaneError.h"
#include "Override.h"
#include "Profile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace profile = platform::profile;

namespace {

// Byte literals that may hold NUL bytes.
template<std::size_t N>
QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

const QByteArray kBom = raw("\xEF\xBB\xBF");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A null array means "no file at all".
bool putBytes(const QString &path, const QByteArray &bytes)
{
    if (bytes.isNull())
        return !QFile::exists(path) || QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The text of the OrvaneError the call throws, or a marker when it throws none.
template<typename Call>
QString errorText(Call &&call)
{
    try {
        call();
    } catch (const OrvaneError &e) {
        return e.text();
    }
    return u"(no error)"_s;
}

// The bytes with every line end made CR LF.
QByteArray crLf(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

QString refusalText(const QString &path) { return u"Unable to write to "_s + path; }

// Marks a folder immutable for the life of the object. chmod does not stop
// root, which is what CI runs as; the immutable flag does.
class ImmutableFolder
{
public:
    explicit ImmutableFolder(QString path) : m_path(std::move(path))
    {
        const QString chattr = QStandardPaths::findExecutable(u"chattr"_s);
        if (!chattr.isEmpty())
            m_active = QProcess::execute(chattr, {u"+i"_s, m_path}) == 0;
    }
    ~ImmutableFolder()
    {
        if (m_active)
            QProcess::execute(QStandardPaths::findExecutable(u"chattr"_s), {u"-i"_s, m_path});
    }
    ImmutableFolder(const ImmutableFolder &) = delete;
    ImmutableFolder &operator=(const ImmutableFolder &) = delete;

    bool active() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
};

} // namespace

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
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
    void permissionsKept();
    void failedStepKeepsOldFile_data();
    void failedStepKeepsOldFile();
    void utf16_data();
    void utf16();
    void utf16KeepsEveryUnit();
    void leftoversRemoved();
    void turnThatNeverComesIsRefused();

private:
    QString cfg() const { return m_dir->filePath(u"version.cfg"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProfile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProfile::cleanup() { m_dir.reset(); }

void TestProfile::firstRunFile()
{
    const QString path = cfg();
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
    QCOMPARE(profile::readString(path, u"Date"_s, u"Month"_s), u"10"_s);
    QCOMPARE(profile::readString(path, u"Version"_s, u"Fase"_s), u"1.0.0"_s);
}

void TestProfile::readsSeeOutsideChanges()
{
    const QString path = cfg();
    profile::writeString(path, u"A"_s, u"k"_s, u"1"_s);
    QVERIFY(putBytes(path, "[A]\r\nk=2\r\n"));
    QCOMPARE(profile::readString(path, u"A"_s, u"k"_s), u"2"_s);
    QVERIFY(putBytes(path, "[A]\r\nk=3\r\nj=4\r\n"));
    profile::writeString(path, u"A"_s, u"k"_s, u"5"_s);
    QCOMPARE(readBytes(path), "[A]\r\nk=5\r\nj=4\r\n"_ba);
}

void TestProfile::caseBlindLookup_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("same case") << u"Date"_s << u"Year"_s << u"2013"_s;
    QTest::newRow("upper") << u"DATE"_s << u"YEAR"_s << u"2013"_s;
    QTest::newRow("mixed") << u"dAtE"_s << u"yEAr"_s << u"2013"_s;
    QTest::newRow("accented upper") << u"AÇÃO"_s << u"MÊS"_s << u"10"_s;
    QTest::newRow("accented lower") << u"ação"_s << u"mês"_s << u"10"_s;
    QTest::newRow("blanks around asked names") << u" Date "_s << u"\tYear "_s << u"2013"_s;
    QTest::newRow("key of another section") << u"Date"_s << u"Mês"_s << QString();
}

void TestProfile::caseBlindLookup()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QVERIFY(putBytes(cfg(), "[Date]\r\nYear=2013\r\n[A\xC7\xC3O]\r\nM\xEAs=10\r\n"));
    QCOMPARE(profile::readString(cfg(), section, key), expected);
}

void TestProfile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing file") << QByteArray() << u"A"_s << u"k"_s << QString();
    QTest::newRow("empty file") << ""_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("missing section") << "[B]\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("missing key") << "[A]\r\nj=1\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("key of a later section") << "[A]\r\nx=1\r\n[B]\r\nk=2\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("key before any section") << "k=0\r\n[A]\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("blanks around names and value")
        << "[ A ]\r\n \t k \t= \t1 2 \t\r\n"_ba << u"A"_s << u"k"_s << u"1 2"_s;
    QTest::newRow("equals inside value") << "[A]\r\nk=a=b\r\n"_ba << u"A"_s << u"k"_s << u"a=b"_s;
    QTest::newRow("first key wins even when empty") << "[A]\r\nk=\r\nk=x\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("line without equals is an empty key") << "[A]\r\n k \r\nk=1\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("line without equals names no other key") << "[A]\r\nkj\r\nk=1\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("second same-named section ignored")
        << "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("double quotes dropped") << "[Version]\r\nDown=\"http://127.0.0.1/info.ini\"\r\n"_ba << u"Version"_s
                                           << u"Down"_s << u"http://127.0.0.1/info.ini"_s;
    QTest::newRow("single quotes dropped") << "[A]\r\nk='a b'\r\n"_ba << u"A"_s << u"k"_s << u"a b"_s;
    QTest::newRow("blanks inside quotes kept") << "[A]\r\nk = \" a \" \r\n"_ba << u"A"_s << u"k"_s << u" a "_s;
    QTest::newRow("only the outer quotes dropped") << "[A]\r\nk=\"\"a\"\"\r\n"_ba << u"A"_s << u"k"_s << u"\"a\""_s;
    QTest::newRow("empty quotes") << "[A]\r\nk=\"\"\r\n"_ba << u"A"_s << u"k"_s << QString();
    QTest::newRow("unmatched quotes kept") << "[A]\r\nk=\"a'\r\n"_ba << u"A"_s << u"k"_s << u"\"a'"_s;
    QTest::newRow("lone quote kept") << "[A]\r\nk=\"\r\n"_ba << u"A"_s << u"k"_s << u"\""_s;
    QTest::newRow("inner quotes kept") << "[A]\r\nk=a \"b\" c\r\n"_ba << u"A"_s << u"k"_s << u"a \"b\" c"_s;
    QTest::newRow("stray CR before line end") << "[A]\r\nk=1\r\r\n"_ba << u"A"_s << u"k"_s << u"1"_s;
    QTest::newRow("windows-1252 value") << "[A]\r\nk=Mar\xE7o\r\n"_ba << u"A"_s << u"k"_s << u"Março"_s;
    QTest::newRow("utf-8 after BOM") << kBom + "[A]\r\nk=Mar\xC3\xA7o\r\n"_ba << u"A"_s << u"k"_s << u"Março"_s;
    // Without a BOM the file is Windows-1252, even if it happens to look like UTF-8.
    QTest::newRow("utf-8 without BOM") << "[A]\r\nk=Mar\xC3\xA7o\r\n"_ba << u"A"_s << u"k"_s << u"MarÃ§o"_s;
}

void TestProfile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QVERIFY(putBytes(cfg(), bytes));
    QCOMPARE(profile::readString(cfg(), section, key), expected);
}

void TestProfile::writePlacement_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString a = u"A"_s, k = u"k"_s, v = u"v"_s;

    QTest::newRow("replace in the middle")
        << "[A]\r\nx=1\r\nk=2\r\nz=3\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\nz=3\r\n"_ba;
    QTest::newRow("replace keeps spelling and spacing")
        << "[date]\r\n  YEAR = 2013\r\n"_ba << u"Date"_s << u"Year"_s << u"2014"_s << "[date]\r\n  YEAR = 2014\r\n"_ba;
    QTest::newRow("replace under other letter case")
        << "[a\xE7\xE3o]\r\nm\xEAs=1\r\n"_ba << u"AÇÃO"_s << u"MÊS"_s << v << "[a\xE7\xE3o]\r\nm\xEAs=v\r\n"_ba;
    QTest::newRow("replace with empty value drops blanks")
        << "[A]\r\nk = \v1\r\n"_ba << a << k << QString() << "[A]\r\nk =\r\n"_ba;
    QTest::newRow("replace empty value") << "[A]\r\nk=\r\n"_ba << a << k << v << "[A]\r\nk=v\r\n"_ba;
    QTest::newRow("replace first of repeated keys")
        << "[A]\r\nk=1\r\nk=2\r\n"_ba << a << k << v << "[A]\r\nk=v\r\nk=2\r\n"_ba;
    QTest::newRow("key of second same-named section not replaced")
        << "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n[B]\r\n[a]\r\nk=2\r\n"_ba;
    QTest::newRow("line without equals replaced where it stands")
        << "[A]\r\nx=1\r\n  k  \r\nz=3\r\n"_ba << a << k << v << "[A]\r\nx=1\r\n  k=v\r\nz=3\r\n"_ba;
    QTest::newRow("quoted value replaced") << "[A]\r\nk=\"http://velho\"\r\n"_ba << a << k << v << "[A]\r\nk=v\r\n"_ba;
    QTest::newRow("LF-only file becomes CR LF") << "[A]\nk=1\ny=2\n"_ba << a << k << v << "[A]\r\nk=v\r\ny=2\r\n"_ba;
    QTest::newRow("LF-only file, new section")
        << "[A]\nk=1\n\n"_ba << u"B"_s << k << v << "[A]\r\nk=1\r\n\r\n[B]\r\nk=v\r\n"_ba;
    QTest::newRow("mixed ends become CR LF")
        << "[A]\r\nx=1\ny=2\r\n\n"_ba << a << k << v << "[A]\r\nx=1\r\ny=2\r\nk=v\r\n\r\n"_ba;
    QTest::newRow("lone quote") << QByteArray() << a << k << u"\"x"_s << "[A]\r\nk=\"x\r\n"_ba;
    QTest::newRow("new key before a later section")
        << "[A]\r\nx=1\r\n\r\n[B]\r\nq=1\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\nq=1\r\n"_ba;
    QTest::newRow("new key into first of repeated sections only")
        << "[A]\r\nx=1\r\n[B]\r\n[A]\r\ny=2\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n[B]\r\n[A]\r\ny=2\r\n"_ba;
    QTest::newRow("new key into empty section") << "[A]\r\n[B]\r\n"_ba << a << k << v << "[A]\r\nk=v\r\n[B]\r\n"_ba;
    QTest::newRow("new key at end of file") << "[A]\r\nx=1\r\n"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n"_ba;
    QTest::newRow("new key after unterminated last line")
        << "[A]\r\nx=1"_ba << a << k << v << "[A]\r\nx=1\r\nk=v\r\n"_ba;
    QTest::newRow("key before any section is not in it")
        << "k=1\r\n[A]\r\n"_ba << a << k << v << "k=1\r\n[A]\r\nk=v\r\n"_ba;
    QTest::newRow("new section at end") << "[A]\r\nx=1\r\n"_ba << u"B"_s << k << v << "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"_ba;
    QTest::newRow("new section after unterminated last line")
        << "[A]\r\nx=1"_ba << u"B"_s << k << v << "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"_ba;
    QTest::newRow("empty file") << ""_ba << a << k << v << "[A]\r\nk=v\r\n"_ba;
    QTest::newRow("names trimmed") << QByteArray() << u" A "_s << u"\tk "_s << v << "[A]\r\nk=v\r\n"_ba;
    QTest::newRow("accented key in windows-1252")
        << QByteArray() << u"Data"_s << u"Mês"_s << u"1"_s << "[Data]\r\nM\xEAs=1\r\n"_ba;
    // U+FEFF is the byte-order mark's character; inside a name or value it is text.
    QTest::newRow("name opening with U+FEFF") << QByteArray() << u"\uFEFFA"_s << k << u"ő"_s
                                              << kBom +
            "[\xEF\xBB\xBF"
            "A]\r\nk=\xC5\x91\r\n"_ba;
    QTest::newRow("value opening with U+FEFF")
        << QByteArray() << a << k << u"\uFEFFv"_s << kBom + "[A]\r\nk=\xEF\xBB\xBFv\r\n"_ba;
    QTest::newRow("utf-8 file stays utf-8")
        << kBom + "[A]\r\nx=1\r\n"_ba << a << u"Mês"_s << u"ç"_s << kBom + "[A]\r\nx=1\r\nM\xC3\xAAs=\xC3\xA7\r\n"_ba;
}

void TestProfile::writePlacement()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QVERIFY(putBytes(cfg(), before));
    profile::writeString(cfg(), section, key, value);
    QCOMPARE(readBytes(cfg()), after);
    QCOMPARE(profile::readString(cfg(), section, key), value);
}

void TestProfile::badInputFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("otherSection");
    QTest::addColumn<QString>("otherKey");
    QTest::addColumn<QString>("otherExpected");

    QByteArray noise(8192, '\0');
    QRandomGenerator random(20131015);
    for (char &c : noise)
        c = static_cast<char>(random.bounded(256));
    const QByteArray tricky = raw("\0\0\xFF\xFE\r\r\n=\n[\n]=]\n\x81\x8D\x8F\x90\x9D=\0\n[\0]\n\0=\0\n");
    QTest::newRow("binary garbage") << tricky + noise + "\n[A]\r\nk=v\r\n"_ba + noise + tricky + "\n[B]\r\nz=9\r\n"_ba +
            noise << u"A"_s << u"k"_s
                                    << u"v"_s << u"B"_s << u"z"_s << u"9"_s;

    QTest::newRow("LF only") << "[A]\nk=v\n[B]\nz=9\n"_ba << u"A"_s << u"k"_s << u"v"_s << u"B"_s << u"z"_s << u"9"_s;
    QTest::newRow("no final line end") << "[B]\r\nz=9\r\n[A]\r\nk=v"_ba << u"A"_s << u"k"_s << u"v"_s << u"B"_s
                                       << u"z"_s << u"9"_s;
    QTest::newRow("utf-8 BOM") << kBom + "[Ação]\r\nk=v\r\n[B]\r\nz=9\r\n"_ba << u"AÇÃO"_s << u"k"_s << u"v"_s << u"B"_s
                               << u"z"_s << u"9"_s;
    QTest::newRow("repeated sections and keys") << "[A]\r\nk=v\r\nk=w\r\n[B]\r\nz=9\r\n[a]\r\nk=x\r\n[b]\r\nz=8\r\n"_ba
                                                << u"A"_s << u"k"_s << u"v"_s << u"B"_s << u"z"_s << u"9"_s;

    // 10 MB in one big section, the key looked for on its last line, so a
    // write that is not linear in the file size runs out the clock.
    QByteArray big = "[In\xED"
                     "cio]\r\nk=primeiro\r\n[Dados]\r\n"_ba;
    big.reserve(10 * 1024 * 1024 + 64);
    int n = 0;
    while (big.size() < 10 * 1024 * 1024)
        big += "chave" + QByteArray::number(++n) + "=um valor qualquer\r\n";
    const QString lastKey = u"chave"_s + QString::number(n);
    QTest::newRow("10 MB") << big << u"Dados"_s << lastKey << u"um valor qualquer"_s << u"Início"_s << u"k"_s
                           << u"primeiro"_s;
}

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
    QCOMPARE(profile::readString(path, section, key), expected);
    QCOMPARE(profile::readString(path, otherSection, otherKey), otherExpected);

    // A new section goes after everything the user had, which stays as it was.
    profile::writeString(path, u"Orvane"_s, u"Novo"_s, u"1"_s);
    const QByteArray withSection = readBytes(path);
    QVERIFY(withSection.startsWith(crLf(bytes)));
    QCOMPARE(profile::readString(path, u"Orvane"_s, u"Novo"_s), u"1"_s);

    // Replacing a value changes that value and nothing else.
    const QString replacement = u"trocado"_s;
    profile::writeString(path, section, key, replacement);
    QCOMPARE(readBytes(path).size(), withSection.size() + replacement.size() - expected.size());
    QCOMPARE(profile::readString(path, section, key), replacement);
    QCOMPARE(profile::readString(path, otherSection, otherKey), otherExpected);
    QCOMPARE(profile::readString(path, u"Orvane"_s, u"Novo"_s), u"1"_s);
}

void TestProfile::cp1252Bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("byte");

    QTest::newRow("ASCII") << u"A"_s << "A"_ba;
    QTest::newRow("euro 80") << u"€"_s << "\x80"_ba;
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

void TestProfile::cp1252Bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, byte);

    const QString path = cfg();
    profile::writeString(path, u"A"_s, u"k"_s, text);
    QCOMPARE(readBytes(path), "[A]\r\nk="_ba + byte + "\r\n"_ba);

    QVERIFY(putBytes(path, "[A]\r\nj="_ba + byte + "\r\n"_ba));
    QCOMPARE(profile::readString(path, u"A"_s, u"j"_s), text);
}

void TestProfile::outsideCp1252_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("o double acute in value") << u"A"_s << u"k"_s << u"ő"_s;
    QTest::newRow("CJK in value") << u"A"_s << u"k"_s << u"日本"_s;
    QTest::newRow("emoji in value") << u"A"_s << u"k"_s << u"sol ☀ 😀"_s;
    // U+0080 is a C1 control; byte 0x80 belongs to the euro sign.
    QTest::newRow("C1 control 80 in value") << u"A"_s << u"k"_s << u"\u0080"_s;
    QTest::newRow("CJK in key") << u"A"_s << u"日本"_s << u"v"_s;
    QTest::newRow("CJK in section") << u"日本"_s << u"k"_s << u"v"_s;
}

void TestProfile::outsideCp1252()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString path = cfg();
    profile::writeString(path, section, key, value);
    QCOMPARE(readBytes(path), kBom + '[' + section.toUtf8() + "]\r\n" + key.toUtf8() + '=' + value.toUtf8() + "\r\n");
    QCOMPARE(profile::readString(path, section, key), value);
}

void TestProfile::conversionToUtf8KeepsExistingText()
{
    const QString path = cfg();
    const QByteArray before = raw("[B]\r\nm=Mar\xE7o \x80 \x81 \0 \xFF\r\n\xC7\xE3o sei\r\n");
    const QString m = u"Março € \u0081 "_s + QChar(0) + u" ÿ"_s;
    QVERIFY(putBytes(path, before));
    QCOMPARE(profile::readString(path, u"B"_s, u"m"_s), m);

    profile::writeString(path, u"A"_s, u"k"_s, u"ő"_s);
    QCOMPARE(readBytes(path),
             kBom + QString::fromLatin1(before).replace(QChar(0x80), u'€').toUtf8() + "[A]\r\nk=ő\r\n"_ba);
    QCOMPARE(profile::readString(path, u"B"_s, u"m"_s), m);

    // Once UTF-8, the file stays UTF-8 even for text Windows-1252 could hold.
    profile::writeString(path, u"B"_s, u"m"_s, u"ç"_s);
    QCOMPARE(readBytes(path), kBom + "[B]\r\nm=\xC3\xA7\r\n\xC3\x87\xC3\xA3o sei\r\n[A]\r\nk=ő\r\n"_ba);
}

void TestProfile::valueCut_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QString digits;
    for (int i = 0; i < 500; ++i)
        digits += u"0123456789"_s;
    QTest::newRow("5000 characters") << digits << digits.first(2047);
    QTest::newRow("exactly 2047") << digits.first(2047) << digits.first(2047);
    const QString pair = QString(2046, u'a') + u"😀bbb"_s;
    QTest::newRow("surrogate pair at the cut") << pair << pair.first(2046);
}

void TestProfile::valueCut()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    profile::writeString(cfg(), u"A"_s, u"k"_s, value);
    QVERIFY(readBytes(cfg()).contains(value.toUtf8())); // the file keeps it all
    QCOMPARE(profile::readString(cfg(), u"A"_s, u"k"_s), expected);
}

void TestProfile::readInteger_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "42"_ba << 42;
    QTest::newRow("negative") << "-7"_ba << -7;
    QTest::newRow("blanks around") << "  42 \t"_ba << 42;
    QTest::newRow("0x") << "0x1F"_ba << 31;
    QTest::newRow("quoted") << "\"0x1F\""_ba << 31;
    QTest::newRow("0X") << "0X1f"_ba << 31;
    QTest::newRow("dollar") << "$1F"_ba << 31;
    QTest::newRow("0x wraps") << "0xFFFFFFFF"_ba << -1;
    QTest::newRow("bare 0x") << "0x"_ba << 0;
    QTest::newRow("0x then sign") << "0x-1"_ba << 0;
    QTest::newRow("0x then second prefix") << "0x$1"_ba << 0;
    QTest::newRow("letters") << "abc"_ba << 0;
    QTest::newRow("trailing letters") << "12abc"_ba << 0;
    QTest::newRow("too large") << "2147483648"_ba << 0;
    QTest::newRow("empty") << ""_ba << 0;
    QTest::newRow("missing key") << QByteArray() << 0;
}

void TestProfile::readInteger()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);

    QVERIFY(putBytes(cfg(), stored.isNull() ? "[N]\r\nw=5\r\n"_ba : "[N]\r\nv="_ba + stored + "\r\n"_ba));
    QCOMPARE(profile::readInteger(cfg(), u"N"_s, u"v"_s), expected);
}

void TestProfile::refusedText_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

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
    QCOMPARE(errorText([&] { profile::writeString(path, section, key, value); }), refusalText(path));
    QCOMPARE(readBytes(path), before);

    const QString fresh = m_dir->filePath(u"fresh.cfg"_s);
    QCOMPARE(errorText([&] { profile::writeString(fresh, section, key, value); }), refusalText(fresh));
    QVERIFY(!QFile::exists(fresh));
}

void TestProfile::refusedInReadOnlyFolder()
{
    const QString folder = m_dir->filePath(u"locked"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/version.cfg"_s;
    const QByteArray before = "[Date]\r\nYear=2013\r\n";
    QVERIFY(putBytes(path, before));

    ImmutableFolder lock(folder);
    if (!lock.active())
        QSKIP("chattr +i is not available here, and nothing else stops root from writing into a folder");
    if (QFile probe(folder + u"/probe"_s); probe.open(QIODevice::WriteOnly))
        QSKIP("the immutable flag did not stop file creation on this file system");

    QCOMPARE(errorText([&] { profile::writeString(path, u"Date"_s, u"Year"_s, u"2014"_s); }), refusalText(path));
    QCOMPARE(readBytes(path), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"version.cfg"_s});

    const QString fresh = folder + u"/novo.cfg"_s;
    QCOMPARE(errorText([&] { profile::writeInteger(fresh, u"Signo"_s, u"N"_s, 0); }), refusalText(fresh));
    QVERIFY(!QFile::exists(fresh));
}

void TestProfile::refusedWhenFolderMissing()
{
    const QString path = m_dir->filePath(u"nowhere/version.cfg"_s);
    QCOMPARE(errorText([&] { profile::writeString(path, u"A"_s, u"k"_s, u"v"_s); }), refusalText(path));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"nowhere"_s)));
    QCOMPARE(profile::readString(path, u"A"_s, u"k"_s), QString());
}

void TestProfile::pathIsFolder()
{
    const QString path = m_dir->filePath(u"version.cfg"_s);
    QVERIFY(QDir().mkdir(path));
    QVERIFY(putBytes(path + u"/inside"_s, "[A]\r\nk=1\r\n"));

    QCOMPARE(profile::readString(path, u"A"_s, u"k"_s), QString());
    QCOMPARE(profile::readInteger(path, u"A"_s, u"k"_s), 0);
    QCOMPARE(errorText([&] { profile::writeString(path, u"A"_s, u"k"_s, u"v"_s); }), refusalText(path));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(readBytes(path + u"/inside"_s), "[A]\r\nk=1\r\n"_ba);
}

void TestProfile::permissionsKept()
{
    const QString path = cfg();
    QVERIFY(putBytes(path, "[A]\r\nk=1\r\n"));
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));

    profile::writeString(path, u"A"_s, u"k"_s, u"2"_s);
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), permissions);
}

void TestProfile::failedStepKeepsOldFile_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("before");

    const QByteArray settings = "[Signo]\r\nN=6\r\n[Personal]\r\nPass=segredo\r\n[Version]\r\nDown=http://x/i\r\n";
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
    platform::Override<platform::FileFaults> faults(
        [step](platform::FileFaults::Step at) { return int(at) == step ? ENOSPC : 0; });

    QCOMPARE(errorText([&] { profile::writeInteger(path, u"Signo"_s, u"N"_s, 2); }), refusalText(path));
    QCOMPARE(QFile::exists(path), !before.isNull());
    QCOMPARE(readBytes(path), before);
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(left, before.isNull() ? QStringList() : QStringList{u"version.cfg"_s});
}

// UTF-16 in either byte order, with its BOM: the text as its units.
QByteArray wideBytes(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? raw("\xFE\xFF") : raw("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

void TestProfile::utf16_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QString>("lineEnd");

    QTest::newRow("little endian, CR LF") << false << u"\r\n"_s;
    QTest::newRow("big endian, CR LF") << true << u"\r\n"_s;
    QTest::newRow("little endian, LF") << false << u"\n"_s;
    QTest::newRow("big endian, LF") << true << u"\n"_s;
}

// What a Windows editor saves as "Unicode": read as text, and written back in
// the same encoding, so the password and the sign survive every change.
void TestProfile::utf16()
{
    QFETCH(bool, bigEndian);
    QFETCH(QString, lineEnd);

    const QString path = cfg();
    QString before = u"[Signo]\r\nN=6\r\n[Personal]\r\nPass=segredo çé\r\n"_s;
    before.replace(u"\r\n"_s, lineEnd);
    QVERIFY(putBytes(path, wideBytes(before, bigEndian)));

    QCOMPARE(profile::readInteger(path, u"signo"_s, u"n"_s), 6);
    QCOMPARE(profile::readString(path, u"Personal"_s, u"Pass"_s), u"segredo çé"_s);

    profile::writeInteger(path, u"Signo"_s, u"N"_s, 2);
    profile::writeInteger(path, u"Date"_s, u"Day"_s, 24);
    profile::writeString(path, u"Personal"_s, u"Nome"_s, u"Ação ☃ 😀"_s);
    QCOMPARE(readBytes(path),
             wideBytes(u"[Signo]\r\nN=2\r\n[Personal]\r\nPass=segredo çé\r\nNome=Ação ☃ 😀\r\n[Date]\r\nDay=24\r\n"_s,
                       bigEndian));
    QCOMPARE(profile::readString(path, u"Personal"_s, u"Nome"_s), u"Ação ☃ 😀"_s);
}

// Units that are not valid UTF-16 and an odd last byte are not the program's
// to mend: lines the write does not touch keep every unit.
void TestProfile::utf16KeepsEveryUnit()
{
    const QString path = cfg();
    const QString odd = u"[A]\r\nx="_s + QChar(0xDC00) + QChar(0xD800) + u"\r\n"_s;
    QVERIFY(putBytes(path, wideBytes(odd, false) + raw("\x41")));
    profile::writeString(path, u"A"_s, u"k"_s, u"v"_s);
    QCOMPARE(readBytes(path), wideBytes(odd + u"k=v\r\n"_s, false));
}

void TestProfile::leftoversRemoved()
{
    const QString path = cfg();
    QVERIFY(putBytes(path, "[A]\r\nk=1\r\n"));
    const QStringList leftovers{u"version.cfg.Ab3dE9.tmp"_s, u"version.cfg.000000.tmp"_s};
    const QStringList kept{u"version.cfg.backup"_s, u"version.cfg.Ab3dE9"_s, u"version.cfg.Ab3dE.tmp"_s,
                           u"outro.cfg.Ab3dE9.tmp"_s};
    for (const QString &name : leftovers + kept)
        QVERIFY(putBytes(m_dir->filePath(name), "[A]\r\nk=old\r\n"));

    profile::writeString(path, u"A"_s, u"k"_s, u"2"_s);
    QCOMPARE(readBytes(path), "[A]\r\nk=2\r\n"_ba);
    QStringList expected = kept + QStringList{u"version.cfg"_s};
    expected.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
}

// Another writer that holds the folder and never lets go: the write gives up
// with the refusal after a few seconds, and the file is untouched.
void TestProfile::turnThatNeverComesIsRefused()
{
    const QString path = cfg();
    const QByteArray before = "[A]\r\nk=1\r\n";
    QVERIFY(putBytes(path, before));
    const int folder = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    // Held through another open file description, as another process would.
    QCOMPARE(::flock(folder, LOCK_EX), 0);

    QElapsedTimer waited;
    waited.start();
    QCOMPARE(errorText([&] { profile::writeString(path, u"A"_s, u"k"_s, u"2"_s); }), refusalText(path));
    QVERIFY2(waited.elapsed() >= 2500 && waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(readBytes(path), before);
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
