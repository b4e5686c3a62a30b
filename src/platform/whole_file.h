// Small files written whole: created or truncated, every byte written.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrove::platform {

// The error is the system's text.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kestrove::platform
