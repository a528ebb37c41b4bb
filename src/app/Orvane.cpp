// Orvane: alarms, a clock, the zodiac sign, a screen lock, dated events and an
// update check, gathered in one window.
#include "Application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return startup::run(app);
}
