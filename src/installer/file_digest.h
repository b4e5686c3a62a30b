// SHA-256 of a file on disk, and the comparison with an expected digest as
// the package lists and the version manifest write it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrove {

// The file's digest as 64 lower-case hexadecimal digits, read in 64 KiB
// blocks; the error is the system's text.
[[nodiscard]] std::expected<std::string, std::string> sha256_file_hex(const std::filesystem::path& path);

// Surrounding white space of `expected` is ignored, then the two must have
// the same length and be equal ignoring ASCII letter case. An empty
// expected digest never matches.
bool digest_matches(std::string_view actual_hex, std::string_view expected);

}  // namespace kestrove
