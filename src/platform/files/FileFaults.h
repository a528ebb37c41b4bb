// The seam through which tests make a file write fail at a chosen step.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // Writes all of `size` bytes through `writeSome`, which hands the system
    // what is left and returns how much it took (0 or less: refused). Each
    // step may be refused by a test first. False when anything was refused.
    using WriteSome = std::function<std::int64_t(const char *data, std::size_t size)>;
    static bool writeAll(const char *data, std::size_t size, const WriteSome &writeSome);
};

} // namespace platform
