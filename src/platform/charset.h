// Legacy character sets through the system's converter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrove::platform {

// Converts text in the named charset to UTF-8; every byte sequence the
// charset cannot map becomes U+FFFD. Nothing when the system lacks the charset.
std::optional<std::string> legacy_to_utf8(std::string_view bytes, const char* charset);

}  // namespace kestrove::platform
