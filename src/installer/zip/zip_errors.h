// The reader's descriptions of what went wrong, as they reach the player.
#pragma once

#include <string>
#include <string_view>

namespace kestrove::zip {

inline std::string io_error(std::string_view system_text) { return "i/o error: " + std::string(system_text); }
inline std::string invalid_archive(std::string_view detail) { return "invalid Zip archive: " + std::string(detail); }

inline constexpr std::string_view password_required = "unsupported Zip archive: Password required to decrypt file";
inline constexpr std::string_view method_not_supported = "unsupported Zip archive: Compression method not supported";
inline constexpr std::string_view invalid_checksum = "Invalid checksum";

}  // namespace kestrove::zip
