// The folding of event titles into file names, called in the new-event
// window's unit itself.
#include "FuzzSupport.h"
#include "app/events/Unit1.h"
#include "app/main/Unit2.h"

#include <QDir>
#include <QString>

#include <cstdint>

namespace {

// The letters the folding removes, small and capital.
const QString &foldedAway()
{
    static const QString letters = QStringLiteral("áéíóúâêîôûãõüÁÉÍÓÚÂÊÎÔÛÃÕÜ ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return letters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    locpath = QStringLiteral("/orvane/");
    const QString folder = locpath + QStringLiteral("src") + QDir::separator();
    const QString title = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size));

    const QString path = toFile(title);
    FUZZ_CHECK(path.startsWith(folder) && path.endsWith(QStringLiteral(".eve")));
    const QString name = path.sliced(folder.size(), path.size() - folder.size() - 4);

    // One character out for each one in, spaces dropped.
    FUZZ_CHECK(name.size() == title.size() - title.count(u' '));
    for (const QChar c : name)
        FUZZ_CHECK(!foldedAway().contains(c));
    // Folding a folded name changes nothing, and the same title gives the same path.
    FUZZ_CHECK(toFile(name) == path);
    FUZZ_CHECK(toFile(title) == path);
    return 0;
}
