// Unicode-aware text helpers.
#pragma once

#include <string>
#include <string_view>

namespace kestrove {

bool is_valid_utf8(std::string_view text);

// Appends one code point (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t code);

// Removes Unicode white space from both ends.
std::string trim_unicode(std::string_view text);

// Upper case with the full mapping: one character may become several (ß to SS).
std::string to_upper_full(std::string_view text);

}  // namespace kestrove
