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

// Lower case with the full Unicode mapping; invalid UTF-8 becomes U+FFFD.
std::string to_lower_full(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);


// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace kestrove
