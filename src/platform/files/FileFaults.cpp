// The file-fault seam, and the write loop every file writer shares.
#include "platform/files/FileFaults.h"

#include <utility>

namespace platform {

namespace {
FileFaults::Hook &hook()
{
    // Built on first use and shared by exchange() and injected(); it stays empty until a test
    // installs a hook.
    static FileFaults::Hook h;
    return h;
}
} // namespace

// Hands back the previous hook so a test can put it back when it is done.
FileFaults::Hook FileFaults::exchange(Hook h) { return std::exchange(hook(), std::move(h)); }

int FileFaults::injected(Step step) { return hook() ? hook()(step) : 0; }

bool FileFaults::writeAll(const char *data, std::size_t size, const WriteSome &writeSome)
{
    while (size > 0) {
        // Asked before every chunk, so a test can refuse a later chunk of a write that was partly
        // accepted.
        if (injected(Write) != 0)
            return false;
        const std::int64_t n = writeSome(data, size);
        // A zero would otherwise never shrink size and loop forever.
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace platform
