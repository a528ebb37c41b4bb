#pragma once

#include <functional>

namespace platform {

// Tests make the system refuse one step of a file write (see Override.h): the
// hook returns the error number that step fails with, or 0 to let it run. The
// settings writer and the download's file both ask before each step.
struct FileFaults
{
    enum Step { Write, Flush, Close, Rename };
    using Hook = std::function<int(Step)>;
    static Hook exchange(Hook hook);

    // The error a step fails with, or 0: always 0 outside tests.
    static int injected(Step step);
};

} // namespace platform
