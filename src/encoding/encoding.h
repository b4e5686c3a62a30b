// Text in the encodings of the web: the WHATWG Encoding Standard's labels,
// its decode (a byte-order mark wins over the label) and every decoder of
// it, malformed input replaced by U+FFFD exactly where the standard's steps
// put it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrove::encoding {

// In the order of the standard's table of encodings.
enum class Encoding : std::uint8_t {
    utf_8,
    ibm866,
    iso_8859_2,
    iso_8859_3,
    iso_8859_4,
    iso_8859_5,
    iso_8859_6,
    iso_8859_7,
    iso_8859_8,
    iso_8859_8_i,
    iso_8859_10,
    iso_8859_13,
    iso_8859_14,
    iso_8859_15,
    iso_8859_16,
    koi8_r,
    koi8_u,
    macintosh,
    windows_874,
    windows_1250,
    windows_1251,
    windows_1252,
    windows_1253,
    windows_1254,
    windows_1255,
    windows_1256,
    windows_1257,
    windows_1258,
    x_mac_cyrillic,
    gbk,
    gb18030,
    big5,
    euc_jp,
    iso_2022_jp,
    shift_jis,
    euc_kr,
    replacement,
    utf_16be,
    utf_16le,
    x_user_defined,
};

inline constexpr int encoding_count = static_cast<int>(Encoding::x_user_defined) + 1;

// The encoding a label names, once ASCII whitespace is stripped from both
// ends and ASCII letters are lower-cased; none for any other label.
std::optional<Encoding> encoding_for_label(std::string_view label);

// The name as the standard spells it ("UTF-8", "Shift_JIS", "gb18030").
std::string_view encoding_name(Encoding encoding);

// The standard's decode: a UTF-8, UTF-16BE or UTF-16LE byte-order mark
// chooses the encoding and is dropped; otherwise `fallback` decodes. The
// result is UTF-8.
std::string decode(std::string_view bytes, Encoding fallback);

// The encoding's decoder alone, without looking for a byte-order mark.
std::string decode_without_bom(std::string_view bytes, Encoding encoding);

}  // namespace kestrove::encoding
