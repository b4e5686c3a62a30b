// Replacing a file whole, so that a crash never leaves it half written.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/temp_file.h"

namespace kestrove::platform {

// Writes the bytes to a new temporary file in the same folder (unnamed where
// the file system allows it, see temp_file.h), flushes it and renames it
// over `path`. On failure the old file is untouched and the error is the
// system's text.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                            TempNaming naming = TempNaming::unnamed_where_possible);

}  // namespace kestrove::platform
