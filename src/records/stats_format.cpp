/*
 * Turns the scoreboard totals into the one-line stats.json cache text and into the dot-grouped
 * whole numbers shown on the statistics cards. The cache writer builds the text with the shared
 * JSON writer helpers. The card formatter rounds, saturates to 64 bits and then groups the digits.
 */
#include "records/stats_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "json/json_writer.h"

namespace kestrove {

std::string write_stats_json(const ScoreboardTotals& totals)
{
    // Key and value pairs in the declaration order of ScoreboardTotals, so the cache keeps the
    // field order of the record.
    const std::pair<const char*, double> numbers[] = {
        {"total_play_time_minutes", totals.total_play_time_minutes},
        {"histories_created", totals.histories_created},
        {"money_spent", totals.money_spent},
        {"deaths", totals.deaths},
        {"animals_killed", totals.animals_killed},
        {"missions_completed", totals.missions_completed},
    };
    std::string out = "{";
    // Each number is followed by a comma, which is safe because last_update always comes after
    // them and closes the object without a trailing comma.
    for (const auto& [key, value] : numbers) {
        json::append_string(out, key);
        out += ':';
        json::append_number(out, value);
        out += ',';
    }
    json::append_string(out, "last_update");
    out += ':';
    json::append_string(out, totals.last_update);
    out += '}';
    return out;
}

std::string format_thousands(double value)
{
    // A NaN leaves whole at 0, and infinities fall into the saturating branches below.
    std::int64_t whole = 0;
    if (!std::isnan(value)) {
        const double rounded = std::round(value);  // halves away from zero
        // 2^63 is exactly representable; anything at or past it saturates.
        if (rounded >= 9223372036854775808.0)
            whole = std::numeric_limits<std::int64_t>::max();
        else if (rounded <= -9223372036854775808.0)
            whole = std::numeric_limits<std::int64_t>::min();
        else
            whole = static_cast<std::int64_t>(rounded);
    }
    const bool negative = whole < 0;
    // The negation is done in unsigned arithmetic so that INT64_MIN gives 9223372036854775808
    // without signed overflow.
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(whole)
                                             : static_cast<std::uint64_t>(whole);
    // 24 bytes hold the 20 digits of the largest uint64_t with room to spare, so to_chars cannot
    // fail here.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < count; ++i) {
        // A dot goes before digit i when the digits left are a multiple of three. For "1234567"
        // (count 7), dots go before i=1 (6 left) and i=4 (3 left), giving "1.234.567".
        if (i > 0 && (count - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string format_play_time_hours(double minutes)
{
    // Whole hours are rounded, not truncated: 90 minutes is 1.5 hours and shows as "2".
    return format_thousands(minutes / 60.0);
}

}  // namespace kestrove
