// The program-wide values, defined once.
#include "app/shell/Globals.h"

TForm2 *Form2 = nullptr;
TForm1 *Form1 = nullptr;
TForm3 *Form3 = nullptr;
TForm4 *Form4 = nullptr;

QString locpath;
// Inside the windows' own code it is written ::data, past QWidget's member of that name.
QDateTime data;
std::int32_t tvdia = 0;
QString tvmes;
std::int32_t tvano = 0;
QString fase;
QString localCFG;
std::int32_t nasdia = 0;
std::int32_t nasmes = 0;
QString realpass;

std::int32_t HEI = 0;
std::int32_t WID = 0;

QString configPath() { return locpath + QStringLiteral("version.cfg"); }
