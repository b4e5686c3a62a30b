// Entry names as UTF-8: flagged names are UTF-8 already (malformed bytes
// become U+FFFD), all others are code page 437 as the ZIP format defines.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrove::zip {

std::string decode_entry_name(std::span<const std::uint8_t> raw, bool utf8_flagged);

}  // namespace kestrove::zip
