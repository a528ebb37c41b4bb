// A test's stand-in for one service, in place while it lives.
#pragma once

#include <utility>

namespace platform {

// A test's stand-in for one service of the program, in place for the lifetime
// of this object and gone when it ends, whatever ends the test. Every service
// that tests may replace names the shape of its stand-in (Hook) and swaps it
// in (exchange), which returns the one that was in place; an empty Hook is the
// real service.
//
//   platform::Override<platform::clock::Source> clock([] { return someTime; });
template<class Service>
class Override
{
public:
    using Hook = typename Service::Hook;

    explicit Override(Hook hook) : m_previous(Service::exchange(std::move(hook))) {}
    ~Override() { Service::exchange(std::move(m_previous)); }
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

private:
    Hook m_previous;
};

} // namespace platform
