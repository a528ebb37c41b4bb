// Start-up: the application and its four windows.
#pragma once

#include <QString>
#include <memory>

class QApplication;
class TForm1;
class TForm2;
class TForm3;
class TForm4;

// Start-up: the application's title, translations and visual style, then the
// four windows, created once and in this order: the main window first, since
// its creation reads the settings the others rely on.
namespace startup {

void prepareApplication(QApplication &app);

// Applies the embedded visual style of that name ("Orvane"); false when there
// is none.
bool applyVisualStyle(const QString &name);

class WindowSet
{
public:
    WindowSet();
    ~WindowSet();
    WindowSet(const WindowSet &) = delete;
    WindowSet &operator=(const WindowSet &) = delete;

private:
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
};

// The whole program: prepare, create the windows, show the main one and run
// the loop until it closes.
int run(QApplication &app);

} // namespace startup
