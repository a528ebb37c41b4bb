/*
 * Starts the program: it names the application, sets its icon, installs Qt's Portuguese
 * translation and applies the style, then builds the four windows in a fixed order and shows the
 * main one before entering the event loop. Each window is published through its global pointer
 * before its FormCreate runs, so creation code can reach the windows made before it. WindowSet
 * owns the windows and destroys them in reverse order once run returns.
 */
#include "Application.h"

#include "Guard.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

namespace startup {

void prepareApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane.png")));
    // Closing the main window ends the program, whatever else is shown.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own buttons speak Portuguese like the rest of the program.
    auto *translator = new QTranslator(&app);
    // The translator is a child of app, so it lives as long as the application; if the file is not
    // found it is never installed, and Qt's own texts stay untranslated.
    if (translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    applyVisualStyle(QStringLiteral("Orvane"));
}

// Returns false without touching the style when no sheet of that name is in the resources; the
// Fusion style is set only after the sheet has opened.
bool applyVisualStyle(const QString &name)
{
    QFile sheet(QStringLiteral(":/styles/%1.qss").arg(name));
    if (!sheet.open(QIODevice::ReadOnly))
        return false;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

// Form2 comes first. Each FormCreate runs guarded, so an error shows a box and creation carries on
// with the next window. Form4 gets no FormCreate call.
WindowSet::WindowSet()
{
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
    guarded([] { Form2->FormCreate(); });

    m_form1 = std::make_unique<TForm1>();
    Form1 = m_form1.get();
    guarded([] { Form1->FormCreate(); });

    m_form3 = std::make_unique<TForm3>();
    Form3 = m_form3.get();
    guarded([] { Form3->FormCreate(); });

    m_form4 = std::make_unique<TForm4>();
    Form4 = m_form4.get();
}

// Destroys the windows in reverse order of creation; the shown destructors clear their global
// pointer only when it still names them.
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
    // The windows live until exec returns.
    WindowSet windows;
    Form2->show();
    return app.exec();
}

} // namespace startup
