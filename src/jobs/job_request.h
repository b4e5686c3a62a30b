// What the start-up jobs share around their one request: the failure texts
// and the replacement of their cache files.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "http/http.h"
#include "platform/temp_file.h"

namespace kestrove {

// The job's own text for a failed client build or fetch (status included),
// the shared text for a failed body read; then ": " and the description.
std::string request_failure_text(const http::Failure& failure, std::string_view build_text,
                                 std::string_view fetch_text);

// Creates the cache folder (a failure is ignored; the write then fails) and
// replaces the file whole. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> write_cache_file(
    const std::filesystem::path& path, std::string_view text,
    platform::TempNaming naming = platform::TempNaming::unnamed_where_possible);

// Removes the temporary files of cache writers that died (a launcher killed
// while it wrote); another launcher's write in progress is left alone.
void remove_cache_leftovers();

}  // namespace kestrove
