// Cleaning RedM's cache folders.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "window/main_window.h"

namespace kestrove {

struct CacheCleanSummary {
    std::uint32_t removed = 0;
    std::uint32_t absent = 0;
    bool dlss_preserved = false;
    friend bool operator==(const CacheCleanSummary&, const CacheCleanSummary&) = default;
};

// The data folders that can hold RedM's caches, in cleaning order, each once.
std::vector<std::filesystem::path> redm_cache_candidates();

// The whole clean: refuses while RedM runs, then cleans every data folder
// that exists. Deletes nothing outside those folders.
std::expected<CacheCleanSummary, std::string> clean_redm_cache();

// Thread body: the clean, then its one delivery.
void run_redm_cache_clean(WeakWindow window);

void on_clean_redm_cache(const WeakWindow& window, const ThreadStarter& start_thread = start_detached_thread);

}  // namespace kestrove
