// Unicode-aware text helpers.
#pragma once

#include <string>
#include <string_view>

namespace kestrove {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space from both ends.
std::string trim_unicode(std::string_view text);

// Upper case with the full mapping: one character may become several (ß to SS).
std::string to_upper_full(std::string_view text);

}  // namespace kestrove
