// The news job: fetches the feed, caches it as news.json and shows it.
#pragma once

#include "records/config.h"
#include "records/records.h"
#include "window/main_window.h"

namespace kestrove {

// Thread body of the news job.
void fetch_news(SharedConfig config, WeakWindow window);

// One line when the feed held more items than are kept; nothing otherwise.
void log_dropped_news(const NewsFeed& feed);

}  // namespace kestrove
