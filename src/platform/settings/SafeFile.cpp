// The settings writer's temporaries, named alike on every system.
#include "platform/settings/SafeFile.h"

#include <QRandomGenerator>

namespace platform::safefile {

namespace {

constexpr int kRandomLength = 6;
constexpr char kTemporarySuffix[] = ".tmp";

bool isLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString temporaryName(const QString &name)
{
    // sizeof counts the terminating NUL, so bounded(sizeof - 1) picks among the 62 letters and
    // digits and never the terminator.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString result = name + u'.';
    for (int i = 0; i < kRandomLength; ++i)
        result += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return result + QLatin1String(kTemporarySuffix);
}

bool isTemporaryOf(const QString &entry, const QString &name, Qt::CaseSensitivity cs)
{
    // sizeof counts the terminating NUL here too, so suffix is 4, the length of ".tmp".
    const qsizetype suffix = qsizetype(sizeof kTemporarySuffix) - 1;
    // For "version.cfg" (11 characters) an entry must be 11 + 1 + 6 + 4 = 22 long; only the name
    // part follows cs, while ".tmp" is matched case-sensitively.
    if (entry.size() != name.size() + 1 + kRandomLength + suffix || !entry.startsWith(name, cs) ||
        entry[name.size()] != u'.' || !entry.endsWith(QLatin1String(kTemporarySuffix)))
        return false;
    // Only the six random positions are checked, against the same ASCII letters and digits
    // temporaryName draws from.
    for (qsizetype i = name.size() + 1; i < name.size() + 1 + kRandomLength; ++i) {
        if (!isLetterOrDigit(entry[i]))
            return false;
    }
    return true;
}

} // namespace platform::safefile
