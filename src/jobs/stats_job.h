// The statistics job: fetches the community's totals, caches and shows them.
#pragma once

#include <chrono>

#include "records/config.h"
#include "window/main_window.h"

namespace kestrove {

// Each wait of the statistics request.
inline constexpr std::chrono::seconds stats_timeout{30};

// Thread body of the statistics job.
void fetch_stats(SharedConfig config, WeakWindow window, std::chrono::milliseconds timeout = stats_timeout);

}  // namespace kestrove
