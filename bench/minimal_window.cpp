// The smallest Qt Widgets program that shows a window: the baseline for the
// start-up benchmark.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("baseline"));
    window.resize(779, 455);
    window.show();
    return app.exec();
}
