/*
 * Reads the launcher's JSON documents into their records through the JSON reader: news feed,
 * scoreboard response and totals, server status and version manifest. Each public read_* function
 * wraps a field reader in read_document. Each field reader gives read_record_into a FieldSpec
 * table and a lambda called with the index of the field being read, so every pointer array in a
 * lambda must keep its table's order. News lists are capped at news_item_limit, and the
 * maximum-clients value is accepted as either a number or a decimal string.
 */
#include "records/records.h"

#include "text/decimal_text.h"

namespace kestrove {
namespace {

using json::FieldSpec;
using json::Reader;
using json::Result;
using json::assign;
using json::read_record_into;

constexpr FieldSpec news_item_fields[] = {{"date"}, {"title"}, {"body"}};

[[nodiscard]] Result<NewsItem> read_news_item(Reader& reader)
{
    return read_record_into<NewsItem>(
        reader, {"struct NewsItem", "", news_item_fields}, [&](NewsItem& item, std::size_t field) {
            // Indices follow news_item_fields: 0 date, 1 title, 2 body.
            std::string* const texts[] = {&item.date, &item.title, &item.body};
            return assign(*texts[field], reader.read_string());
        });
}

constexpr FieldSpec news_feed_fields[] = {{"updatedAt"}, {"news"}};

[[nodiscard]] Result<NewsFeed> read_news_feed_value(Reader& reader)
{
    return read_record_into<NewsFeed>(
        reader, {"struct NewsFeed", "", news_feed_fields}, [&](NewsFeed& feed, std::size_t field) {
            if (field == 0) return assign(feed.updatedAt, reader.read_string());
            // read_news_items resets feed.dropped_news and counts into it the items beyond the
            // limit.
            return assign(feed.news, read_news_items(reader, feed.dropped_news));
        });
}

constexpr FieldSpec scoreboard_totals_fields[] = {
    {"total_play_time_minutes"}, {"histories_created"}, {"money_spent"}, {"deaths"},
    {"animals_killed"},          {"missions_completed"}, {"last_update"},
};

constexpr FieldSpec scoreboard_response_fields[] = {{"success"}, {"totals"}};

[[nodiscard]] Result<ScoreboardResponse> read_scoreboard_response_value(Reader& reader)
{
    return read_record_into<ScoreboardResponse>(
        reader, {"struct ScoreboardResponse", "", scoreboard_response_fields},
        [&](ScoreboardResponse& response, std::size_t field) -> Result<void> {
            if (field == 0) return assign(response.success, reader.read_bool());
            // read_null reports whether the value is null; on null the totals are cleared,
            // otherwise a full totals record is read.
            auto null = reader.read_null();
            if (!null) return std::unexpected(std::move(null.error()));
            if (*null) {
                response.totals.reset();
                return {};
            }
            return assign(response.totals, read_scoreboard_totals(reader));
        });
}

constexpr FieldSpec server_dynamic_fields[] = {{"clients", true}, {"sv_maxclients", true}, {"hostname"}};

[[nodiscard]] Result<ServerDynamic> read_server_dynamic_value(Reader& reader)
{
    return read_record_into<ServerDynamic>(
        reader, {"struct ServerDynamic", "struct ServerDynamic with 3 elements", server_dynamic_fields},
        [&](ServerDynamic& status, std::size_t field) -> Result<void> {
            if (field == 0) return assign(status.clients, reader.read_u32());
            // Going through deserialize_lenient_number means both 32 and "32" are accepted here.
            if (field == 1) return assign(status.sv_maxclients, deserialize_lenient_number(reader));
            // The host name is read to check it and then dropped.
            auto hostname = reader.read_string();
            if (!hostname) return std::unexpected(std::move(hostname.error()));
            return {};
        });
}

constexpr FieldSpec version_manifest_fields[] = {{"version", true}, {"downloadUrl", true}, {"sha256"}};

[[nodiscard]] Result<VersionManifest> read_version_manifest_value(Reader& reader)
{
    return read_record_into<VersionManifest>(
        reader, {"struct VersionManifest", "struct VersionManifest with 3 elements", version_manifest_fields},
        [&](VersionManifest& manifest, std::size_t field) {
            // Indices follow version_manifest_fields: 0 version, 1 downloadUrl, 2 sha256.
            std::string* const texts[] = {&manifest.version, &manifest.downloadUrl, &manifest.sha256};
            return assign(*texts[field], reader.read_string());
        });
}

}  // namespace

Result<std::vector<NewsItem>> read_news_items(Reader& reader, std::uint64_t& dropped)
{
    std::vector<NewsItem> items;
    // Reset first, so the counter never carries a value over from an earlier read.
    dropped = 0;
    // Called once per element of the sequence; any element error stops the whole read.
    auto done = reader.read_sequence("a sequence", [&]() -> Result<void> {
        auto item = read_news_item(reader);
        if (!item) return std::unexpected(std::move(item.error()));
        // Items past the limit are still fully read and checked, so a malformed item anywhere
        // fails the list. For example, if news_item_limit were 10 and there were 12 valid items,
        // 10 would be kept and dropped would be 2.
        if (items.size() < news_item_limit) items.push_back(std::move(*item));
        else ++dropped;
        return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return items;
}

Result<ScoreboardTotals> read_scoreboard_totals(Reader& reader)
{
    return read_record_into<ScoreboardTotals>(
        reader, {"struct ScoreboardTotals", "", scoreboard_totals_fields}, [&](ScoreboardTotals& totals, std::size_t field) {
            double* const numbers[] = {&totals.total_play_time_minutes, &totals.histories_created,
                                       &totals.money_spent,             &totals.deaths,
                                       &totals.animals_killed,          &totals.missions_completed};
            // The first six fields are numbers read as f64; index 6, last_update, is the only
            // text.
            if (field < std::size(numbers)) return assign(*numbers[field], reader.read_f64());
            return assign(totals.last_update, reader.read_string());
        });
}

Result<std::uint32_t> deserialize_lenient_number(Reader& reader)
{
    auto value = reader.read_any();
    if (!value) return std::unexpected(std::move(value.error()));
    switch (value->kind) {
    case json::AnyValue::Kind::number:
        // Only the positive number kind is accepted, and it is narrowed as is; for example,
        // 4294967297 becomes 1.
        if (value->number.kind == json::Number::Kind::positive)
            return static_cast<std::uint32_t>(value->number.positive);  // the low 32 bits
        return std::unexpected(Reader::content_fault("número inválido"));
    case json::AnyValue::Kind::string: {
        // Strings go through parse_u32_decimal, and its error text becomes a content fault.
        auto number = parse_u32_decimal(value->text);
        if (!number) return std::unexpected(Reader::content_fault(std::move(number.error())));
        return *number;
    }
    // Every other value kind is refused.
    default: return std::unexpected(Reader::content_fault("tipo inesperado"));
    }
}

std::expected<NewsFeed, std::string> read_news_feed(std::string_view text)
{
    return json::read_document<NewsFeed>(text, read_news_feed_value);
}

std::expected<ScoreboardResponse, std::string> read_scoreboard_response(std::string_view text)
{
    return json::read_document<ScoreboardResponse>(text, read_scoreboard_response_value);
}

std::expected<ScoreboardTotals, std::string> read_scoreboard_totals(std::string_view text)
{
    // Wrapped in a lambda because read_scoreboard_totals is overloaded, so its name alone cannot
    // be passed.
    return json::read_document<ScoreboardTotals>(text, [](Reader& reader) { return read_scoreboard_totals(reader); });
}

std::expected<ServerDynamic, std::string> read_server_dynamic(std::string_view text)
{
    return json::read_document<ServerDynamic>(text, read_server_dynamic_value);
}

std::expected<VersionManifest, std::string> read_version_manifest(std::string_view text)
{
    return json::read_document<VersionManifest>(text, read_version_manifest_value);
}

}  // namespace kestrove
