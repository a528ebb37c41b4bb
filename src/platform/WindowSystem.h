// The window system the program asks Qt for.
#pragma once

// What the program asks of the window system before Qt connects to it. One
// implementation per system, chosen in CMake.
namespace platform {

// Called first thing in main(), before the application object exists.
void chooseWindowSystem();

} // namespace platform
