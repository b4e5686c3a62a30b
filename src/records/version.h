// Version texts of the launcher and of the published manifest.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrove {

// The parts of a version text, in order: leading lower-case "v"s dropped,
// split at every ".", each part trimmed and read as an unsigned 32-bit
// number, 0 where it does not read. "v2.0.x" gives 2, 0, 0; "" gives 0.
std::vector<std::uint32_t> parse_version(std::string_view text);

// A manifest's version may hold only ASCII letters, digits, "." and "-":
// it becomes part of a file name and of the update script.
bool is_valid_version_text(std::string_view text);

}  // namespace kestrove
