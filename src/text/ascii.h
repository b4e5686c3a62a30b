// ASCII letter case and hexadecimal digits: the one home of these small
// helpers, for the places where a text's ASCII form is what counts (URL
// schemes, header names, file name endings, digests, error codes).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrove {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char16_t ascii_lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// The same length and the same bytes but for ASCII letter case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

enum class HexCase { lower, upper };

// The last `digits` hexadecimal digits of `value`, zeros in front:
// hex_digits(0x2F, 4) is "002f".
std::string hex_digits(std::uint64_t value, int digits, HexCase letters = HexCase::lower);

// Two lower-case digits per byte, in order.
std::string hex_bytes(std::span<const std::uint8_t> bytes);

// The value of one hexadecimal digit of either case; -1 for anything else.
constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace kestrove
