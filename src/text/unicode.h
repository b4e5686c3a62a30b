// Unicode text: UTF-8 and UTF-16 decoding and encoding, the one home of
// both, and white space and letter case with Qt Core's full tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove {

// One UTF-8 sequence at the start of `bytes` (which is not empty). Well
// formed: its code point and length. Ill formed: no code point, and the
// length of the ill-formed part, the longest start that could still begin a
// sequence (at least one byte): what one U+FFFD stands for in the Unicode
// and WHATWG practice.
struct Utf8Step {
    std::optional<char32_t> code;
    std::size_t length = 0;
};
Utf8Step decode_utf8_step(std::string_view bytes);

bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8 text: each ill-formed part (see decode_utf8_step)
// becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends one code point (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t code);

// The bytes as UTF-16 code units, two by two in the byte order given; an
// odd last byte is left out.
std::u16string utf16_units(std::string_view bytes, bool big_endian = false);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// Removes Unicode white space from both ends.
std::string trim_unicode(std::string_view text);

// Upper case with the full mapping: one character may become several (ß to SS).
std::string to_upper_full(std::string_view text);

// Lower case with the full Unicode mapping; invalid UTF-8 becomes U+FFFD.
std::string to_lower_full(std::string_view text);

}  // namespace kestrove
