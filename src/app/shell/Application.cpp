// Start-up: the application set up and the four windows created in their order.
#include "app/shell/Application.h"

#include "app/events/Unit1.h"
#include "app/lock/LockDesktop.h"
#include "app/lock/Unit3.h"
#include "app/look/Accessibility.h"
#include "app/look/Look.h"
#include "app/main/Unit2.h"
#include "app/shell/Guard.h"
#include "app/updates/Unit4.h"
#include "platform/Version.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/LockSurface.h"
#include "platform/desktop/Topmost.h"
#include "platform/desktop/WindowSystem.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWindow>

namespace startup {

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane.png")));
    // Closing the main window ends the program, whatever else is shown.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons speak Portuguese like the rest of the program.
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    applyVisualStyle(QStringLiteral("Orvane"));
    accessibility::install();
}

bool applyVisualStyle(const QString &name)
{
    if (name != u"Orvane")
        return false;
    auto *style = new look::Style;
    QApplication::setStyle(style);
    look::ownPalette(*style);
    return true;
}

namespace {

// The other windows belong to the main one: the main window alone has a
// task-bar entry, and theirs stay above it while it is disabled. Qt tells the
// window manager the owner (WM_TRANSIENT_FOR) only for dialog-type windows,
// and only once the native window is made, which Qt leaves to the window's
// first showing: the owner is given then, before the window is mapped.
class Owned : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && Form2) {
            auto *window = static_cast<QWidget *>(watched);
            Form2->winId();
            window->windowHandle()->setTransientParent(Form2->windowHandle());
            platform::skipTaskbar(window->windowHandle());
        }
        return false;
    }
};

void ownedByMainWindow(QWidget *window)
{
    if (window->windowType() != Qt::Dialog) {
        const Qt::WindowStates states = window->windowState();
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        window->setWindowState(states);
    }
    window->installEventFilter(new Owned(window));
}

} // namespace

WindowSet::WindowSet()
{
    // The windows are drawn in the faces that travel with the program.
    look::registerFaces();
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    guarded([] { Form2->FormCreate(); });

    m_form1 = std::make_unique<TForm1>();
    Form1 = m_form1.get();
    ownedByMainWindow(Form1);
    guarded([] { Form1->FormCreate(); });

    // The lock belongs to no other window: nothing done to the main window
    // takes it along.
    m_form3 = std::make_unique<TForm3>();
    Form3 = m_form3.get();
    guarded([] { Form3->FormCreate(); });

    m_form4 = std::make_unique<TForm4>();
    Form4 = m_form4.get();
    ownedByMainWindow(Form4);
}

WindowSet::~WindowSet()
{
    m_form4.reset();
    m_form3.reset();
    m_form1.reset();
    m_form2.reset();
}

int run(QApplication &app)
{
    prepareApplication(app);
    WindowSet windows;
    Form2->show();
    // Where the lock will go up on a surface of its own, the desktop learns
    // the program's desktop entry now: GNOME takes some seconds to read a new
    // one, and keeps the user's answer to its question under it only once it
    // has (Bloquear writes it again, should it have gone since).
    if (lockAdvice(platform::desktop(), platform::lockSurfaceAvailable()).surface)
        platform::keepDesktopEntry();
    return app.exec();
}

} // namespace startup
