/*
 * Applies the per-character ASCII case helpers to whole texts and writes hexadecimal digits. Any
 * byte that is not an ASCII letter passes through unchanged.
 */
#include "text/ascii.h"

#include <algorithm>

namespace kestrove {
namespace {

constexpr std::string_view lower_digits = "0123456789abcdef";
constexpr std::string_view upper_digits = "0123456789ABCDEF";

}  // namespace

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    // The lambda calls the constexpr char overload, not this string overload.
    std::ranges::transform(lower, lower.begin(), [](char c) { return ascii_lower(c); });
    return lower;
}

std::string ascii_upper(std::string_view text)
{
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char c) { return ascii_upper(c); });
    return upper;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // ranges::equal returns false for different lengths before it compares any byte.
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string hex_digits(std::uint64_t value, int digits, HexCase letters)
{
    const std::string_view table = letters == HexCase::lower ? lower_digits : upper_digits;
    std::string out(static_cast<std::size_t>(digits), '0');
    // Filling runs from the right and stops once value is 0, since the rest is already '0'. Higher
    // digits are dropped: 0x12345 with 4 digits gives "2345".
    for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = table[value & 0xF];
    return out;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high nibble is written first, so 0xA5 gives "a5".
        out += lower_digits[byte >> 4];
        out += lower_digits[byte & 0xF];
    }
    return out;
}

}  // namespace kestrove
