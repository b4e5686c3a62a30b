// Results of the worker threads, delivered to the window on the UI thread.
// Each post_* function may be called from any thread.
#pragma once

#include <expected>
#include <string>

#include "game/cache_clean_summary.h"
#include "installer/progress_sink.h"
#include "records/records.h"
#include "window/main_window.h"

namespace kestrove {

void post_progress(const WeakWindow& window, double percent, std::string text);

// The launcher's progress sink: every report goes to `progress` and
// `status_text` of the window, through post_progress.
ProgressSink window_progress(WeakWindow window);

void post_voice_install_result(const WeakWindow& window, std::expected<void, std::string> result);
void post_cache_clean_result(const WeakWindow& window, std::expected<CacheCleanSummary, std::string> result);
void post_update_result(const WeakWindow& window, std::expected<void, std::string> result);
void post_news(const WeakWindow& window, NewsFeed feed);
void post_news_failure(const WeakWindow& window);
void post_stats(const WeakWindow& window, ScoreboardTotals totals);
void post_update_available(const WeakWindow& window, std::string version);
void post_server_status(const WeakWindow& window, std::string status);
void post_server_offline(const WeakWindow& window);

// The deliveries themselves, run on the UI thread with the live window.
void deliver_progress(MainWindow& window, double percent, std::string text);
void deliver_voice_install_result(MainWindow& window, std::expected<void, std::string> result);
void deliver_cache_clean_result(MainWindow& window, std::expected<CacheCleanSummary, std::string> result);
void deliver_update_result(MainWindow& window, std::expected<void, std::string> result);
void deliver_news(MainWindow& window, NewsFeed feed);
void deliver_news_failure(MainWindow& window);
void deliver_stats(MainWindow& window, ScoreboardTotals totals);
void deliver_update_available(MainWindow& window, std::string version);
void deliver_server_status(MainWindow& window, std::string status);
void deliver_server_offline(MainWindow& window);

// Turns the two voice-chat detections into voice_installed and voice_status.
void refresh_voice_status(MainWindow& window);

// Shows one feed: replaces news_items whole and sets news_status.
void apply_news_feed(MainWindow& window, NewsFeed feed);

// Writes the four stat texts, then stats_loaded.
void apply_stats(MainWindow& window, const ScoreboardTotals& totals);

}  // namespace kestrove
