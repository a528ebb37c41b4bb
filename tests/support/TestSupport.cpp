// The window suites' support: the program started in a fresh folder with its services replaced.
#include "support/TestSupport.h"

#include "app/shell/Application.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTest>

// The bytes of version.cfg after a first start, with CRLF line ends, for tests that seed the file
// or compare against it.
const QByteArray firstRunBytes = "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n"
                                 "[Version]\r\nFase=1.0.0\r\n"
                                 "[Signo]\r\nN=0\r\n"
                                 "[Personal]\r\nPass=580vqm\r\n";

ScriptedDialogs::ScriptedDialogs() = default;
ScriptedDialogs::~ScriptedDialogs() = default;

void ScriptedDialogs::answer(std::optional<QString> text) { m_answers.append(std::move(text)); }

QStringList ScriptedDialogs::errors() const
{
    // Picks the error lines out of the one shared record and drops the 7-character "error: "
    // prefix, keeping their order.
    QStringList out;
    for (const QString &s : shown)
        if (s.startsWith(QStringLiteral("error: ")))
            out << s.mid(7);
    return out;
}

// The same as errors(), for the 9-character "message: " prefix.
QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const QString &s : shown)
        if (s.startsWith(QStringLiteral("message: ")))
            out << s.mid(9);
    return out;
}

void ScriptedDialogs::message(const QString &text)
{
    shown << QStringLiteral("message: ") + text;
    // The hook runs after the line is recorded, so whatever it checks already finds this box in
    // shown.
    if (onMessage)
        onMessage(text);
}

void ScriptedDialogs::error(const QString &boxText)
{
    shown << QStringLiteral("error: ") + boxText;
    // An error box calls the same hook as a message box, so a test acting "inside" a box sees both
    // kinds.
    if (onMessage)
        onMessage(boxText);
}

QString ScriptedDialogs::input(const QString &caption, const QString &prompt, const QString &initial)
{
    shown << QStringLiteral("input: %1 | %2 | %3").arg(caption, prompt, initial);
    // An exhausted script and a std::nullopt answer both give back the initial text unchanged.
    if (m_answers.isEmpty())
        return initial;
    const std::optional<QString> a = m_answers.takeFirst();
    return a ? *a : initial;
}

// The clock starts at 14:05:09 on its fixed day, until a test calls setNow or advance.
AppFixture::AppFixture() : m_now(QDate(2013, 10, 21), QTime(14, 5, 9))
{
    // What the program writes among the user's own files (its desktop
    // entry) goes into the test's folder.
    m_dataHome = qgetenv("XDG_DATA_HOME");
    // folder() can be used here because m_dir is the first member declared and so already exists.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder() + QStringLiteral("data-home")));
}

// The windows go before the stand-ins they use.
AppFixture::~AppFixture()
{
    // stop() runs in the body, before any member is destroyed, so the windows go while the
    // overrides they use are still installed.
    stop();
    // A null saved value means the variable was not set before, so it is unset again rather than
    // set to empty.
    if (m_dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_dataHome);
}

bool FakeLockSurface::start()
{
    ++starts;
    // starts counts every call, refused or not; the surface runs only when the test left it
    // startable.
    m_running = startable;
    return startable;
}

void FakeLockSurface::canvas(QSize pixels)
{
    shown = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // A fresh canvas starts transparent, so any part no piece covers stays empty.
    shown.fill(Qt::transparent);
}

void FakeLockSurface::picture(const platform::lockwire::Piece &piece)
{
    QPainter painter(&shown);
    // Source mode makes each piece replace the pixels under it, alpha included, instead of
    // blending over the earlier picture.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(piece.at, piece.image);
}

void FakeLockSurface::type(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    emit typed({key, modifiers, text});
}

void FakeLockSurface::typeText(const QString &text)
{
    // Each character goes out with its upper-case code as the key and itself as the text, e.g. 'a'
    // as key 65 with text "a".
    for (const QChar c : text)
        type(c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

void FakeLockSurface::end(bool forGood)
{
    m_running = false;
    emit ended(forGood);
}

// The trailing separator lets callers append a file name directly, as cfgPath does.
QString AppFixture::folder() const { return QDir(m_dir.path()).absolutePath() + QLatin1Char('/'); }
QString AppFixture::cfgPath() const { return folder() + QStringLiteral("version.cfg"); }

void AppFixture::writeFile(const QString &relative, const QByteArray &bytes) const
{
    QFile f(folder() + relative);
    // The parent folders of the relative path are made first, so a name like "sub/x.cfg" can be
    // written.
    QDir().mkpath(QFileInfo(f).absolutePath());
    // A failed QVERIFY here only returns from this helper; the calling test keeps running unless
    // it checks for the failure itself.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray AppFixture::readFile(const QString &relative) const
{
    QFile f(folder() + relative);
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A second start() builds the new window set before the old one is destroyed.
void AppFixture::start() { m_windows = std::make_unique<startup::WindowSet>(); }
void AppFixture::stop() { m_windows.reset(); }
void AppFixture::setNow(const QDateTime &when) { m_now = when; }

void AppFixture::advance(int ms)
{
    // Move the clock in steps of one tick so that every second is seen.
    for (int done = 0; done < ms; done += 250) {
        // Each step moves the clock 250 ms but waits 260 ms of real time, so the program's timers
        // get past their deadline; a remainder rounds up to a whole step, e.g. 300 ms gives two.
        m_now = m_now.addMSecs(250);
        QTest::qWait(260);
    }
}

ImmutableFolder::ImmutableFolder(const QString &path) : m_path(path)
{
    // m_ok is true only when chattr exits with 0; a chattr that cannot be started or a file system
    // without the flag leaves it false.
    m_ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
}

ImmutableFolder::~ImmutableFolder()
{
    // Only a folder this object flagged is unflagged again.
    if (m_ok)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
}
