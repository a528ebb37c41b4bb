// The sign table and the month names, as the main window shows them.
#pragma once

#include <QString>

// Sign number to its Portuguese name; "NULL" for anything but 1 to 12.
QString signo(int Numero);
// Day and month to sign number, 0 when the month is not 1 to 12.
int getSignoBR(int Dia, int Mes);

// Month number to its three-letter Portuguese abbreviation; "NULL" for
// anything but 1 to 12.
QString IntToMonth(int Number);
