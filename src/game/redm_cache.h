// Cleaning RedM's cache folders.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "game/cache_clean_summary.h"

namespace kestrove {

// The data folders that can hold RedM's caches, in cleaning order, each once.
std::vector<std::filesystem::path> redm_cache_candidates();

// The whole clean: refuses while RedM runs, then cleans every data folder
// that exists. Deletes nothing outside those folders.
[[nodiscard]] std::expected<CacheCleanSummary, std::string> clean_redm_cache();

}  // namespace kestrove
