// The statistics job: fetches the community's totals, caches and shows them.
#pragma once

#include "records/config.h"
#include "window/main_window.h"

namespace kestrove {

// Thread body of the statistics job.
void fetch_stats(SharedConfig config, WeakWindow window);

}  // namespace kestrove
