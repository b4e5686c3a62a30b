// Cleaning RedM's cache folders.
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

#include "main_window.h"

namespace kestrove {

void on_clean_redm_cache(const WeakWindow& window);

}  // namespace kestrove
