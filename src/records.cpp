#include "records.h"

// Placeholder until the strict JSON reader lands: every document is refused.
namespace kestrove {
namespace {
std::unexpected<std::string> not_yet() { return std::unexpected<std::string>("leitor JSON ausente"); }
}  // namespace
std::expected<NewsFeed, std::string> read_news_feed(std::string_view) { return not_yet(); }
std::expected<ScoreboardResponse, std::string> read_scoreboard_response(std::string_view) { return not_yet(); }
std::expected<ScoreboardTotals, std::string> read_scoreboard_totals(std::string_view) { return not_yet(); }
std::expected<ServerDynamic, std::string> read_server_dynamic(std::string_view) { return not_yet(); }
std::expected<VersionManifest, std::string> read_version_manifest(std::string_view) { return not_yet(); }
}  // namespace kestrove
