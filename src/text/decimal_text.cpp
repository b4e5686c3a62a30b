/*
 * Reads an unsigned 32-bit decimal number from text, allowing one leading "+" and failing with a
 * fixed message on anything else.
 */
#include "text/decimal_text.h"

#include <limits>

namespace kestrove {

std::expected<std::uint32_t, std::string> parse_u32_decimal(std::string_view text)
{
    if (text.empty()) return std::unexpected<std::string>("cannot parse integer from empty string");
    // A lone sign is rejected as a bad digit rather than read as an empty number.
    if (text == "+" || text == "-") return std::unexpected<std::string>("invalid digit found in string");
    // Only "+" is skipped. A leading "-" stays in the text and fails as an invalid digit, so "-5"
    // is rejected.
    if (text.front() == '+') text.remove_prefix(1);
    std::uint64_t value = 0;
    // Left to right: a bad digit found before the value overflows wins.
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected<std::string>("invalid digit found in string");
        // The limit is checked after each digit, so value never exceeds 10*(2^32-1)+9 and the
        // 64-bit sum cannot overflow. "4294967296" fails on its last digit.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected<std::string>("number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace kestrove
