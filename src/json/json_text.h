// How the JSON reader and writer spell values: the shortest round-trip form
// of a double, and texts quoted for a reader's message.
#pragma once

#include <string>
#include <string_view>

namespace kestrove::json {

// Shortest decimal digits that read back to the same double, laid out as
// plain decimal ("1500.0", "12.5", "0.00001") up to 16 integer digits and
// down to 1e-5, otherwise as exponent ("1e16", "1.5e-7"). Non-finite values
// give "NaN", "inf" or "-inf".
std::string format_f64(double value);

// The text in double quotes, with \t \r \n \\ \" \0 escaped and every
// unprintable or combining character as \u{hex}.
std::string quote_for_message(std::string_view utf8);

}  // namespace kestrove::json
