// Reading the font configuration ahead, while the program starts.
#pragma once

#include <thread>

namespace platform {

// Reading the system's font configuration is the largest part of showing the
// first window with text, and it needs nothing from the window system. A
// FontWarmup made at the very start of the program reads it on another
// thread while the application connects to the window system; wait() before
// the first font is used. Where the fonts need no such reading, it does
// nothing.
class FontWarmup
{
public:
    FontWarmup();
    ~FontWarmup();
    FontWarmup(const FontWarmup &) = delete;
    FontWarmup &operator=(const FontWarmup &) = delete;

    // Returns once the configuration is read (at once when it already is, or
    // when the reading could not be started: the first font then reads it).
    void wait();

private:
    std::thread m_reader;
};

} // namespace platform
