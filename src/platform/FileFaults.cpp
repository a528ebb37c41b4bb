/*
 * Keeps one static hook that tests swap in; while it is empty every step reports 0.
 */
#include "FileFaults.h"

#include <utility>

namespace platform {

namespace {
FileFaults::Hook &hook()
{
    static FileFaults::Hook h;
    return h;
}
} // namespace

FileFaults::Hook FileFaults::exchange(Hook h) { return std::exchange(hook(), std::move(h)); }

int FileFaults::injected(Step step) { return hook() ? hook()(step) : 0; }

} // namespace platform
