#include "stats_job.h"

// Placeholder until the HTTP jobs land.
namespace kestrove {
void fetch_stats(SharedConfig, WeakWindow) {}
void apply_stats(MainWindow&, const ScoreboardTotals&) {}
}  // namespace kestrove
