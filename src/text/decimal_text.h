// Unsigned decimal numbers written as text, read by the standard integer
// syntax: ASCII digits, optionally after one "+", nothing else.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrove {

// Fails with "cannot parse integer from empty string", "invalid digit found
// in string" or "number too large to fit in target type".
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_u32_decimal(std::string_view text);

}  // namespace kestrove
