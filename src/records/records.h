// The JSON documents the launcher downloads and caches. Field order is the
// declaration order: the order of a record's array form and of stats.json.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"

namespace kestrove {

struct NewsItem {
    std::string date;
    std::string title;
    std::string body;
    friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

// However many items a feed holds, only the first ones are kept: every card
// costs memory and start-up time, and the cached feed is shown at every start.
inline constexpr std::size_t news_item_limit = 1000;

struct NewsFeed {
    std::string updatedAt;
    std::vector<NewsItem> news;
    // Items past news_item_limit: read (so they must be valid) and dropped.
    std::uint64_t dropped_news = 0;
    friend bool operator==(const NewsFeed&, const NewsFeed&) = default;
};

struct ScoreboardTotals {
    double total_play_time_minutes = 0;
    double histories_created = 0;
    double money_spent = 0;
    double deaths = 0;
    double animals_killed = 0;
    double missions_completed = 0;
    std::string last_update;
    friend bool operator==(const ScoreboardTotals&, const ScoreboardTotals&) = default;
};

struct ScoreboardResponse {
    bool success = false;
    std::optional<ScoreboardTotals> totals;
    friend bool operator==(const ScoreboardResponse&, const ScoreboardResponse&) = default;
};

struct ServerDynamic {
    std::uint32_t clients = 0;
    std::uint32_t sv_maxclients = 0;
    friend bool operator==(const ServerDynamic&, const ServerDynamic&) = default;
};

struct VersionManifest {
    std::string version;
    std::string downloadUrl;
    std::string sha256;
    friend bool operator==(const VersionManifest&, const VersionManifest&) = default;
};

// Each reader takes one whole document and gives the record or the
// description of the first fault, with its line and column.
[[nodiscard]] std::expected<NewsFeed, std::string> read_news_feed(std::string_view text);
[[nodiscard]] std::expected<ScoreboardResponse, std::string> read_scoreboard_response(std::string_view text);
[[nodiscard]] std::expected<ScoreboardTotals, std::string> read_scoreboard_totals(std::string_view text);
[[nodiscard]] std::expected<ServerDynamic, std::string> read_server_dynamic(std::string_view text);
[[nodiscard]] std::expected<VersionManifest, std::string> read_version_manifest(std::string_view text);

// The same records read at a reader's current place, for use inside a
// larger document; the caller applies the end-of-document rule.
// The news list keeps news_item_limit items and counts the rest in `dropped`.
[[nodiscard]] json::Result<std::vector<NewsItem>> read_news_items(json::Reader& reader, std::uint64_t& dropped);
[[nodiscard]] json::Result<ScoreboardTotals> read_scoreboard_totals(json::Reader& reader);

// sv_maxclients: a whole number without sign, fraction or exponent (its low
// 32 bits), or a text holding an unsigned decimal number.
[[nodiscard]] json::Result<std::uint32_t> deserialize_lenient_number(json::Reader& reader);

}  // namespace kestrove
