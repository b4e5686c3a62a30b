// Stand-in until the records' own writer lands.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "records.h"

namespace kestrove {
namespace {

// Writes a double in JSON form. Non-finite values become null, and zero keeps its sign. Numbers
// from 1e-5 up to below 1e16 use the shortest fixed form with ".0" added when no point is present.
// Any other magnitude uses the shortest scientific form.
std::string number_text(double value)
{
    if (!std::isfinite(value)) return "null";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-5 && magnitude < 1e16) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
        std::string text(buffer, end);
        // Whole numbers gain ".0", so 1234 is written as "1234.0".
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    // Removes the exponent's sign and leading zeros: "1e+20" gives "1e20" and "1e-07" gives
    // "1e-7". An all-zero exponent would be left empty, hence the "0" fallback.
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return text.substr(0, e) + "e" + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
}

std::string string_text(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[static_cast<unsigned char>(c) >> 4];
                out += hex[static_cast<unsigned char>(c) & 15];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

}  // namespace

std::string write_stats_json(const ScoreboardTotals& totals)
{
    // The keys are written in the declaration order of ScoreboardTotals, with last_update last as
    // the only string.
    return "{\"total_play_time_minutes\":" + number_text(totals.total_play_time_minutes) +
           ",\"histories_created\":" + number_text(totals.histories_created) +
           ",\"money_spent\":" + number_text(totals.money_spent) + ",\"deaths\":" + number_text(totals.deaths) +
           ",\"animals_killed\":" + number_text(totals.animals_killed) +
           ",\"missions_completed\":" + number_text(totals.missions_completed) +
           ",\"last_update\":" + string_text(totals.last_update) + "}";
}

// Rounds to a whole number, saturates to the int64_t range (NaN gives 0) and groups the digits by
// three with dots.
std::string format_thousands(double value)
{
    std::int64_t whole = 0;
    if (!std::isnan(value)) {
        const double rounded = std::round(value);
        // The literal rounds to the double 2^63, so any value at or past 2^63 saturates to
        // INT64_MAX.
        if (rounded >= 9223372036854775807.0) whole = std::numeric_limits<std::int64_t>::max();
        else if (rounded <= -9223372036854775808.0) whole = std::numeric_limits<std::int64_t>::min();
        else whole = static_cast<std::int64_t>(rounded);
    }
    // Negated in unsigned arithmetic so that INT64_MIN yields 9223372036854775808 without
    // overflow.
    const std::uint64_t magnitude = whole < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(whole)
                                              : static_cast<std::uint64_t>(whole);
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    std::string text = whole < 0 ? "-" : "";
    for (std::size_t i = 0; i < count; ++i) {
        // A dot goes before each digit whose remaining count is a multiple of three: "1234" gives
        // "1.234".
        if (i != 0 && (count - i) % 3 == 0) text += '.';
        text += digits[i];
    }
    return text;
}

}  // namespace kestrove
