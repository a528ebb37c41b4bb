// A POSIX call made again while a signal interrupts it (EINTR).
#pragma once

#include <cerrno>

namespace platform {

template<typename Call>
auto retried(Call call)
{
    decltype(call()) rc;
    do
        rc = call();
    while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace platform
