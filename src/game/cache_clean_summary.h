// What a RedM cache clean did, as its result reaches the window.
#pragma once

#include <cstdint>

namespace kestrove {

struct CacheCleanSummary {
    std::uint32_t removed = 0;
    std::uint32_t absent = 0;
    bool dlss_preserved = false;
    friend bool operator==(const CacheCleanSummary&, const CacheCleanSummary&) = default;
};

}  // namespace kestrove
