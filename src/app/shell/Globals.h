// The program-wide values every window may read.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

class TForm1;
class TForm2;
class TForm3;
class TForm4;

// The program-wide values every window may read, declared here once so that
// no window reaches into another's header for them. One thread touches them.

// The four windows, created once at start-up and kept until the end.
extern TForm2 *Form2; // main window
extern TForm1 *Form1; // new event
extern TForm3 *Form3; // lock
extern TForm4 *Form4; // download

extern QString locpath;     // folder of the executable, with its trailing separator
extern QDateTime data;      // the clock snapshot
extern std::int32_t tvdia;  // default day of a new event, as read at start-up
extern QString tvmes;       // default month of a new event, as stored
extern std::int32_t tvano;  // default year of a new event
extern QString fase;        // release phase
extern QString localCFG;    // local copy of the release information last fetched
extern std::int32_t nasdia; // birth day last entered
extern std::int32_t nasmes; // birth month last entered
extern QString realpass;    // the lock password while the program runs

// The new-event window's size as taken at its creation; a drag of its frame
// snaps back to it.
extern std::int32_t HEI;
extern std::int32_t WID;

// The settings file beside the executable.
QString configPath();
