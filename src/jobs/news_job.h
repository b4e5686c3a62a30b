// The news job: fetches the feed, caches it as news.json and shows it.
#pragma once

#include <chrono>

#include "records/config.h"
#include "records/records.h"
#include "window/main_window.h"

namespace kestrove {

// Each wait of the news request: for the answer's headers, then for the body.
inline constexpr std::chrono::seconds news_timeout{8};

// Thread body of the news job.
void fetch_news(SharedConfig config, WeakWindow window, std::chrono::milliseconds timeout = news_timeout);

// One line when the feed held more items than are kept; nothing otherwise.
void log_dropped_news(const NewsFeed& feed);

}  // namespace kestrove
