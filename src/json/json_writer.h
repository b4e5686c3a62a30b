// Writing JSON values the way the launcher's cache files hold them.
#pragma once

#include <string>
#include <string_view>

namespace kestrove::json {

// The shortest round-trip form (see format_f64); null when not finite.
void append_number(std::string& out, double value);

// A JSON string: the quote, the backslash and controls below U+0020 escaped
// (\b \t \n \f \r, others as \u00xx), everything else as it is.
void append_string(std::string& out, std::string_view utf8);

}  // namespace kestrove::json
