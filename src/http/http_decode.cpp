// Decoding an answer's body the way browsers do: the charset label of
// Content-Type mapped through the WHATWG label table, a byte-order mark
// overriding it, malformed bytes replaced by U+FFFD.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/http.h"
#include "http/http_text.h"
#include "http/mime_type.h"
#include "platform/charset.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove::http {
namespace {

enum class Kind { utf8, utf16le, utf16be, single_byte, multi_byte, replacement, x_user_defined };

struct Encoding {
    Kind kind;
    const char* system_name;  // for the system's converter
    bool windows_c1;          // unmapped 0x80..0x9F stand for the C1 controls
    std::initializer_list<std::string_view> labels;
};

// The labels of the WHATWG Encoding Standard. Where the standard's index is a
// superset of an older charset, the system converter of the superset is used.
const Encoding encodings[] = {
    {Kind::utf8, nullptr, false,
     {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {Kind::single_byte, "IBM866", false, {"866", "cp866", "csibm866", "ibm866"}},
    {Kind::single_byte, "ISO-8859-2", false,
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
      "latin2"}},
    {Kind::single_byte, "ISO-8859-3", false,
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
      "latin3"}},
    {Kind::single_byte, "ISO-8859-4", false,
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
      "latin4"}},
    {Kind::single_byte, "ISO-8859-5", false,
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
      "iso_8859-5:1988"}},
    {Kind::single_byte, "ISO-8859-6", false,
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
      "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {Kind::single_byte, "ISO-8859-7", false,
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
      "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {Kind::single_byte, "ISO-8859-8", false,
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
      "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i", "iso-8859-8-i", "logical"}},
    {Kind::single_byte, "ISO-8859-10", false,
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {Kind::single_byte, "ISO-8859-13", false, {"iso-8859-13", "iso8859-13", "iso885913"}},
    {Kind::single_byte, "ISO-8859-14", false, {"iso-8859-14", "iso8859-14", "iso885914"}},
    {Kind::single_byte, "ISO-8859-15", false,
     {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {Kind::single_byte, "ISO-8859-16", false, {"iso-8859-16"}},
    {Kind::single_byte, "KOI8-R", false, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {Kind::single_byte, "KOI8-RU", false, {"koi8-ru", "koi8-u"}},
    {Kind::single_byte, "MACINTOSH", false, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {Kind::single_byte, "WINDOWS-874", true,
     {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {Kind::single_byte, "WINDOWS-1250", true, {"cp1250", "windows-1250", "x-cp1250"}},
    {Kind::single_byte, "WINDOWS-1251", true, {"cp1251", "windows-1251", "x-cp1251"}},
    {Kind::single_byte, "WINDOWS-1252", true,
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
      "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
      "x-cp1252"}},
    {Kind::single_byte, "WINDOWS-1253", true, {"cp1253", "windows-1253", "x-cp1253"}},
    {Kind::single_byte, "WINDOWS-1254", true,
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {Kind::single_byte, "WINDOWS-1255", true, {"cp1255", "windows-1255", "x-cp1255"}},
    {Kind::single_byte, "WINDOWS-1256", true, {"cp1256", "windows-1256", "x-cp1256"}},
    {Kind::single_byte, "WINDOWS-1257", true, {"cp1257", "windows-1257", "x-cp1257"}},
    {Kind::single_byte, "WINDOWS-1258", true, {"cp1258", "windows-1258", "x-cp1258"}},
    {Kind::single_byte, "MAC-CYRILLIC", false, {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {Kind::multi_byte, "GB18030", false,
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk",
      "gb18030"}},
    {Kind::multi_byte, "BIG5-HKSCS", false, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {Kind::multi_byte, "EUC-JP", false, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {Kind::multi_byte, "ISO-2022-JP", false, {"csiso2022jp", "iso-2022-jp"}},
    {Kind::multi_byte, "WINDOWS-31J", false,
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {Kind::multi_byte, "CP949", false,
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
      "ksc5601", "ksc_5601", "windows-949"}},
    {Kind::replacement, nullptr, false,
     {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {Kind::utf16be, nullptr, false, {"unicodefffe", "utf-16be"}},
    {Kind::utf16le, nullptr, false,
     {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {Kind::x_user_defined, nullptr, false, {"x-user-defined"}},
};

const Encoding& utf8_encoding = encodings[0];

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

const Encoding* encoding_for_label(std::string_view label)
{
    const std::string key = ascii_lower(trim_blanks(label));
    for (const Encoding& encoding : encodings)
        if (std::ranges::find(encoding.labels, std::string_view(key)) != encoding.labels.end()) return &encoding;
    return nullptr;
}

// One U+FFFD per maximal ill-formed subsequence, as the standard's decoder.
std::string decode_utf8(std::string_view bytes) { return utf8_lossy(bytes); }

// An odd last byte ends the text with one U+FFFD, which also stands for a
// lead surrogate still open before it.
std::string decode_utf16(std::string_view bytes, bool big_endian)
{
    std::u16string units = utf16_units(bytes, big_endian);
    const bool odd = bytes.size() % 2 != 0;
    if (odd && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    std::string out = utf16_to_utf8(units);
    if (odd) out += replacement_character;
    return out;
}

std::string decode_single_byte(std::string_view bytes, const Encoding& encoding)
{
    // Every WHATWG single-byte encoding keeps ASCII; the upper half comes
    // from the system's table, one byte at a time.
    std::array<std::string, 128> upper_half;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char raw = static_cast<char>(byte);
        std::string mapped =
            platform::legacy_to_utf8(std::string_view(&raw, 1), encoding.system_name).value_or(std::string(replacement_character));
        if (encoding.windows_c1 && byte < 0xA0 && mapped == replacement_character) {
            mapped.clear();
            append_utf8(mapped, static_cast<char32_t>(byte));
        }
        upper_half[byte - 0x80] = std::move(mapped);
    }
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) out += c;
        else out += upper_half[byte - 0x80];
    }
    return out;
}

std::string decode_with(std::string_view bytes, const Encoding& encoding)
{
    switch (encoding.kind) {
    case Kind::utf8: return decode_utf8(bytes);
    case Kind::utf16le: return decode_utf16(bytes, false);
    case Kind::utf16be: return decode_utf16(bytes, true);
    case Kind::single_byte: return decode_single_byte(bytes, encoding);
    case Kind::multi_byte:
        if (auto text = platform::legacy_to_utf8(bytes, encoding.system_name)) return *text;
        return decode_utf8(bytes);
    case Kind::replacement: return bytes.empty() ? std::string() : std::string(replacement_character);
    case Kind::x_user_defined: {
        std::string out;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            append_utf8(out, byte < 0x80 ? char32_t(byte) : char32_t(0xF780 + byte - 0x80));
        }
        return out;
    }
    }
    return decode_utf8(bytes);
}

}  // namespace

std::string decode_body(std::string_view bytes, std::string_view content_type)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
    const Encoding* encoding = encoding_for_label(content_type_charset(content_type).value_or(""));
    return decode_with(bytes, encoding ? *encoding : utf8_encoding);
}

}  // namespace kestrove::http
