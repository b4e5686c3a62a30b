// Work started ahead on a thread of its own, so that it runs while the
// caller does other things; where no thread can be started, it runs when
// its result is first asked for.
#pragma once

#include <future>
#include <system_error>
#include <utility>

namespace kestrove {

template <typename Work>
auto run_ahead(Work&& work)
{
    try {
        return std::async(std::launch::async, std::forward<Work>(work));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::forward<Work>(work));
    }
}

}  // namespace kestrove
