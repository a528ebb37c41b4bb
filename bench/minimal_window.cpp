// The smallest Qt Widgets programs that show a window: the baselines for the
// start-up benchmark. Without arguments an empty window; with "text" a window
// that shows one line of text, and so, like every window with text, starts
// the font machinery (fontconfig) before it is shown.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool text = argc > 1 && QByteArrayView(argv[1]) == "text";
    QWidget window;
    window.setWindowTitle(text ? QStringLiteral("text baseline") : QStringLiteral("baseline"));
    window.resize(779, 455);
    if (text)
        (new QLabel(QStringLiteral("Orvane Utilies"), &window))->ensurePolished();
    window.show();
    return app.exec();
}
