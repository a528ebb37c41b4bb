// The settings reader and writer on arbitrary files and names. The input's
// first line is "section TAB key TAB value TAB other-section TAB other-key"
// (UTF-8, fields may be missing); the rest is the file's bytes, 8-bit, UTF-8
// or UTF-16 by its byte-order mark.
#include "platform/settings/Profile.h"
#include "FuzzSupport.h"
#include "platform/OrvaneError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace profile = platform::profile;

namespace {

QString folder()
{
    // Memory-backed where there is one: every input is written and read back.
    static const auto dir = std::make_unique<QTemporaryDir>(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/orvane-fuzz-XXXXXX") : QString());
    return dir->path();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

QString trimmed(QString s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// What the writer must refuse: anything that would not read back as the same
// names and value.
bool mustRefuse(const QString &section, const QString &key, const QString &value)
{
    for (const QString *s : {&section, &key, &value}) {
        if (s->contains(u'\r') || s->contains(u'\n') || !s->isValidUtf16())
            return true;
    }
    return section.contains(u']') || key.contains(u'=') || trimmed(key).startsWith(u'[');
}

// What reading gives back for a written value: blanks around it and then
// a pair of matching quotes around it are not part of it.
QString unquoted(const QString &value)
{
    QString v = trimmed(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v;
}

QString cut(const QString &value)
{
    if (value.size() <= 2047)
        return value;
    return value.first(value[2046].isHighSurrogate() ? 2046 : 2047);
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(trimmed(a), trimmed(b), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray request = lineEnd < 0 ? input : input.first(lineEnd);
    const QByteArray before = lineEnd < 0 ? QByteArray() : input.sliced(lineEnd + 1);
    QList<QString> fields;
    for (const QByteArray &field : request.split('\t'))
        fields += QString::fromUtf8(field);
    while (fields.size() < 5)
        fields += QString();
    const QString &section = fields[0], &key = fields[1], &value = fields[2];
    const QString &otherSection = fields[3], &otherKey = fields[4];

    const QString path = folder() + QStringLiteral("/version.cfg");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(before) == before.size());
    }

    const QString otherBefore = profile::readString(path, otherSection, otherKey);
    FUZZ_CHECK(otherBefore.size() <= 2047);
    (void)profile::readInteger(path, section, key);

    try {
        profile::writeString(path, section, key, value);
    } catch (const OrvaneError &e) {
        FUZZ_CHECK(mustRefuse(section, key, value));
        FUZZ_CHECK(e.text() == QStringLiteral("Unable to write to ") + path);
        FUZZ_CHECK(fileBytes(path) == before);
        return 0;
    }
    FUZZ_CHECK(!mustRefuse(section, key, value));

    // The value reads back as written; every other key is as it was.
    FUZZ_CHECK(profile::readString(path, section, key) == cut(unquoted(value)));
    if (!(sameName(section, otherSection) && sameName(key, otherKey)))
        FUZZ_CHECK(profile::readString(path, otherSection, otherKey) == otherBefore);

    // A UTF-16 file stays UTF-16 of its byte order, and every line end is
    // CR LF now, counted in the file's own units.
    const QByteArray after = fileBytes(path);
    const QByteArray wideBom = before.first(qMin<qsizetype>(2, before.size()));
    const bool wide = wideBom == QByteArray("\xFF\xFE") || wideBom == QByteArray("\xFE\xFF");
    if (wide) {
        FUZZ_CHECK(after.startsWith(wideBom));
        const bool bigEndian = wideBom[0] == '\xFE';
        const auto unit = [&](qsizetype i) {
            const auto a = static_cast<unsigned char>(after[2 + 2 * i]);
            const auto b = static_cast<unsigned char>(after[3 + 2 * i]);
            return char16_t(bigEndian ? (a << 8) | b : (b << 8) | a);
        };
        FUZZ_CHECK(after.size() % 2 == 0);
        for (qsizetype i = 0; i < (after.size() - 2) / 2; ++i) {
            if (unit(i) == u'\n')
                FUZZ_CHECK(i > 0 && unit(i - 1) == u'\r');
        }
    } else {
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after[i] == '\n')
                FUZZ_CHECK(i > 0 && after[i - 1] == '\r');
        }
    }

    // Writing the same again changes nothing.
    profile::writeString(path, section, key, value);
    FUZZ_CHECK(fileBytes(path) == after);
    return 0;
}
