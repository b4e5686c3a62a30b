#include "news_job.h"

// Placeholder until the HTTP jobs land.
namespace kestrove {
void fetch_news(SharedConfig, WeakWindow) {}
void apply_news_feed(MainWindow&, const NewsFeed&) {}
}  // namespace kestrove
