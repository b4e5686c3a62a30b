/*
 * Reads version texts into lists of numbers for comparison, and checks that a manifest's version
 * holds only plain ASCII characters before it is used.
 */
#include "records/version.h"

#include "text/decimal_text.h"
#include "text/unicode.h"

namespace kestrove {

std::vector<std::uint32_t> parse_version(std::string_view text)
{
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::uint32_t> parts;
    for (;;) {
        // With no dot, find gives npos, so substr takes the whole remaining text as the last part.
        const std::size_t dot = text.find('.');
        // An unreadable or empty part becomes 0, so "1..2" gives 1, 0, 2.
        const auto number = parse_u32_decimal(trim_unicode(text.substr(0, dot)));
        parts.push_back(number.value_or(0));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

bool is_valid_version_text(std::string_view text)
{
    // Any byte of 0x80 or above fails every range test and is rejected; an empty text passes.
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '.' && c != '-') return false;
    }
    return true;
}

}  // namespace kestrove
