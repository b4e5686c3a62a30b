// Each decoder on malformed input, by the standard's steps: what an error
// gives back to the input, what the end of the input does to a sequence
// begun, and the byte-order marks of decode.
#include <gtest/gtest.h>

#include <string>

#include "encoding/encoding.h"
#include "index_files.h"

namespace kestrove {
namespace {

using encoding::Encoding;
using testing::hex_bytes;

// "81 30 41" to its bytes.
std::string from_hex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size() + 1; i += 3) {
        const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        out += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
    }
    return out;
}

struct DecoderCase {
    Encoding encoding;
    const char* bytes;  // hexadecimal pairs
    const char* text;   // UTF-8
};

// U+FFFD
#define R "\xEF\xBF\xBD"

const DecoderCase decoder_cases[] = {
    // gb18030: 0x80 is the euro sign, A3 A0 the ideographic space; a bad
    // second byte of a four-byte sequence is read again with the third (and
    // the fourth); the end of the input is one error, whatever was begun.
    {Encoding::gb18030, "80", "\u20AC"},
    {Encoding::gb18030, "A3 A0", "\u3000"},
    {Encoding::gb18030, "81 30 41", R "0A"},
    {Encoding::gb18030, "81 30 81 41", R "0\u4E04"},
    {Encoding::gb18030, "81 30 81 30", "\u0080"},
    {Encoding::gb18030, "81 35 F4 37", "\uE7C7"},
    {Encoding::gb18030, "84 31 A4 39", "\uFFFF"},
    {Encoding::gb18030, "84 31 A5 30", R},
    {Encoding::gb18030, "90 30 81 30", "\U00010000"},
    {Encoding::gb18030, "E3 32 9A 35", "\U0010FFFF"},
    {Encoding::gb18030, "E3 32 9A 36", R},
    {Encoding::gb18030, "81", R},
    {Encoding::gb18030, "81 30", R},
    {Encoding::gb18030, "81 30 81", R},
    {Encoding::gb18030, "61 81 30 81", "a" R},
    {Encoding::gb18030, "FF", R},
    {Encoding::gb18030, "FE FF 41", R "A"},
    {Encoding::gb18030, "81 7F", R "\x7F"},
    {Encoding::gb18030, "81 20", R " "},
    {Encoding::gb18030, "A6 D9", "\uFE10"},
    {Encoding::gbk, "80", "\u20AC"},
    {Encoding::gbk, "A3 A0", "\u3000"},
    {Encoding::gbk, "81 30 41", R "0A"},
    {Encoding::gbk, "81 30 81 30", "\u0080"},
    // Big5: four pointers are a letter with a combining mark; a bad second
    // byte is taken into the error unless it is ASCII.
    {Encoding::big5, "A3 E1", "\u20AC"},
    {Encoding::big5, "A1 45", "\u2027"},
    {Encoding::big5, "80", R},
    {Encoding::big5, "FF", R},
    {Encoding::big5, "88 62", "\u00CA\u0304"},
    {Encoding::big5, "88 64", "\u00CA\u030C"},
    {Encoding::big5, "88 A3", "\u00EA\u0304"},
    {Encoding::big5, "88 A5", "\u00EA\u030C"},
    {Encoding::big5, "87 45", "\U00027267"},
    {Encoding::big5, "81 40", R "@"},
    {Encoding::big5, "A1 30", R "0"},
    {Encoding::big5, "A1 7F", R "\x7F"},
    {Encoding::big5, "A1 80 41", R "A"},
    {Encoding::big5, "A1 A0", R},
    {Encoding::big5, "A1", R},
    // EUC-JP: the NEC row 13 and the IBM rows are in the index; 8E leads
    // half-width katakana and 8F a JIS X 0212 pair.
    {Encoding::euc_jp, "AD A1", "\u2460"},
    {Encoding::euc_jp, "A1 C1", "\uFF5E"},
    {Encoding::euc_jp, "85", R},
    {Encoding::euc_jp, "FF", R},
    {Encoding::euc_jp, "A4 A2", "\u3042"},
    {Encoding::euc_jp, "8E A1", "\uFF61"},
    {Encoding::euc_jp, "8E DF", "\uFF9F"},
    {Encoding::euc_jp, "8E E0 41", R "A"},
    {Encoding::euc_jp, "8E 41", R "A"},
    {Encoding::euc_jp, "8F A2 AF", "\u02D8"},
    {Encoding::euc_jp, "8F A1 A1", R},
    {Encoding::euc_jp, "8F A1 41", R "A"},
    {Encoding::euc_jp, "8F 41", R "A"},
    {Encoding::euc_jp, "8F A1", R},
    {Encoding::euc_jp, "8F", R},
    {Encoding::euc_jp, "A1 41", R "A"},
    {Encoding::euc_jp, "A1 FF 41", R "A"},
    {Encoding::euc_jp, "A1", R},
    // Shift_JIS: 0x80 is U+0080, A1 to DF half-width katakana, F0 40 to F9 FC
    // the user-defined characters.
    {Encoding::shift_jis, "80", "\u0080"},
    {Encoding::shift_jis, "81 AD", R},
    {Encoding::shift_jis, "81 AD 41", R "A"},
    {Encoding::shift_jis, "A0", R},
    {Encoding::shift_jis, "FD", R},
    {Encoding::shift_jis, "A1", "\uFF61"},
    {Encoding::shift_jis, "DF", "\uFF9F"},
    {Encoding::shift_jis, "82 A0", "\u3042"},
    {Encoding::shift_jis, "81 7F", R "\x7F"},
    {Encoding::shift_jis, "81 39", R "9"},
    {Encoding::shift_jis, "81 FD", R},
    {Encoding::shift_jis, "81", R},
    {Encoding::shift_jis, "F0 40", "\uE000"},
    {Encoding::shift_jis, "F9 FC", "\uE757"},
    {Encoding::shift_jis, "FA 40", "\u2170"},
    // EUC-KR: the second byte of a bad pair is read again only when ASCII.
    {Encoding::euc_kr, "A5 AB 41", R "A"},
    {Encoding::euc_kr, "A2 E8", R},
    {Encoding::euc_kr, "61 A2 E8 62", "a" R "b"},
    {Encoding::euc_kr, "81 41", "\uAC02"},
    {Encoding::euc_kr, "B0 A1", "\uAC00"},
    {Encoding::euc_kr, "81 40", R "@"},
    {Encoding::euc_kr, "80", R},
    {Encoding::euc_kr, "FF", R},
    {Encoding::euc_kr, "81", R},
    // ISO-2022-JP: its escapes, an escape right after another, and what a
    // broken escape gives back.
    {Encoding::iso_2022_jp, "1B 28 49 31", "\uFF71"},
    {Encoding::iso_2022_jp, "61 0E 61", "a" R "a"},
    {Encoding::iso_2022_jp, "0F", R},
    {Encoding::iso_2022_jp, "80", R},
    {Encoding::iso_2022_jp, "1B 24 42 24 22 1B 28 42", "\u3042"},
    {Encoding::iso_2022_jp, "1B 24 40 24 22", "\u3042"},
    {Encoding::iso_2022_jp, "1B 28 4A 5C 7E", "\u00A5\u203E"},
    {Encoding::iso_2022_jp, "1B 28 42 1B 28 42", R},
    {Encoding::iso_2022_jp, "1B 28 42 61", "a"},
    {Encoding::iso_2022_jp, "1B 24 42 24", R},
    {Encoding::iso_2022_jp, "1B 24 42 24 0A", R},
    {Encoding::iso_2022_jp, "1B 24 42 0A", R},
    {Encoding::iso_2022_jp, "1B 24 42 24 1B 28 42 61", R "a"},
    {Encoding::iso_2022_jp, "1B 24 42 22 2F", R},
    {Encoding::iso_2022_jp, "1B", R},
    {Encoding::iso_2022_jp, "1B 24", R "$"},
    {Encoding::iso_2022_jp, "1B 24 42 1B 28", R "\xEF\xBF\xBD"},
    {Encoding::iso_2022_jp, "1B 24 41", R "$A"},
    {Encoding::iso_2022_jp, "1B 41", R "A"},
    {Encoding::iso_2022_jp, "1B 28 49 60", R},
    {Encoding::iso_2022_jp, "1B 28 49 1B 24 2E", R "\uFF64\uFF6E"},
    // UTF-16: a lone or unfinished surrogate; an odd last byte and a leading
    // surrogate still open make one U+FFFD.
    {Encoding::utf_16le, "FF DB 41", R},
    {Encoding::utf_16le, "00 DC 41", R R},
    {Encoding::utf_16le, "00 D8 41", R},
    {Encoding::utf_16le, "FF DB", R},
    {Encoding::utf_16le, "FF DB 00 DC", "\U0010FC00"},
    {Encoding::utf_16le, "00 D8 00 DC", "\U00010000"},
    {Encoding::utf_16le, "FF DB FF DB 00 DC", R "\U0010FC00"},
    {Encoding::utf_16le, "00 D8 41 00", R "A"},
    {Encoding::utf_16le, "00 DC 00 D8", R R},
    {Encoding::utf_16le, "41", R},
    {Encoding::utf_16le, "", ""},
    {Encoding::utf_16be, "DB FF 41", R},
    {Encoding::utf_16be, "DC 00 41", R R},
    {Encoding::utf_16be, "D8 00 41", R},
    {Encoding::utf_16be, "D8 00 DC 00", "\U00010000"},
    {Encoding::utf_16be, "D8 00 00 41", R "A"},
    {Encoding::utf_16be, "FE FF", "\uFEFF"},
    // UTF-8: one U+FFFD per maximal part that could begin a sequence.
    {Encoding::utf_8, "ED A0 80", R R R},
    {Encoding::utf_8, "F4 90 80", R R R},
    {Encoding::utf_8, "E0 80", R R},
    {Encoding::utf_8, "C0 41", R "A"},
    {Encoding::utf_8, "F0 9F 98", R},
    {Encoding::utf_8, "E2 82 41", R "A"},
    {Encoding::utf_8, "EF BB BF", "\uFEFF"},
    {Encoding::utf_8, "E0 80 80", R R R},
    {Encoding::utf_8, "E0 A0 80", "\u0800"},
    {Encoding::utf_8, "ED 9F BF", "\uD7FF"},
    {Encoding::utf_8, "EE 80 80", "\uE000"},
    {Encoding::utf_8, "EF BF BF", "\uFFFF"},
    {Encoding::utf_8, "E1 80", R},
    {Encoding::utf_8, "E1 80 C0", R R},
    {Encoding::utf_8, "C2 80", "\u0080"},
    {Encoding::utf_8, "DF BF", "\u07FF"},
    {Encoding::utf_8, "C1 BF", R R},
    {Encoding::utf_8, "C2 C0", R R},
    {Encoding::utf_8, "F0 90 80 80", "\U00010000"},
    {Encoding::utf_8, "F0 80 80 80", R R R R},
    // Single-byte encodings where other tables differ, and an unmapped byte.
    {Encoding::koi8_u, "93", "\u2320"},
    {Encoding::macintosh, "C6", "\u2206"},
    {Encoding::windows_1255, "CA", "\u05BA"},
    {Encoding::x_mac_cyrillic, "FF", "\u20AC"},
    {Encoding::windows_1253, "AA", R},
    {Encoding::windows_1252, "81", "\u0081"},
    {Encoding::iso_8859_8_i, "E0", "\u05D0"},
    // replacement: one U+FFFD for any input but the empty one.
    {Encoding::replacement, "", ""},
    {Encoding::replacement, "61", R},
    {Encoding::replacement, "61 62 63", R},
    // x-user-defined: the upper half in the Private Use Area.
    {Encoding::x_user_defined, "7F 80 FF", "\x7F\uF780\uF7FF"},
};

TEST(EncodingDecoders, DecodeMalformedInputByTheStandardsSteps)
{
    for (const DecoderCase& c : decoder_cases) {
        const std::string text = encoding::decode_without_bom(from_hex(c.bytes), c.encoding);
        EXPECT_EQ(hex_bytes(text), hex_bytes(c.text)) << encoding::encoding_name(c.encoding) << " " << c.bytes;
    }
}

struct BomCase {
    Encoding fallback;
    const char* bytes;
    const char* text;
};

const BomCase bom_cases[] = {
    {Encoding::windows_1252, "EF BB BF 61", "a"},
    {Encoding::utf_8, "FE FF 00 61", "a"},
    {Encoding::shift_jis, "FF FE 61 00", "a"},
    {Encoding::utf_16le, "FE FF 00 61", "a"},
    {Encoding::utf_16be, "FF FE 61 00", "a"},
    {Encoding::replacement, "EF BB BF 61", "a"},
    {Encoding::x_user_defined, "FF FE 80 00", "\u0080"},
    {Encoding::utf_8, "EF BB BF", ""},
    {Encoding::utf_8, "FE FF", ""},
    {Encoding::utf_8, "FF FE", ""},
    {Encoding::utf_8, "FF FE FF FE", "\uFEFF"},
    {Encoding::utf_8, "EF BB BF EF BB BF", "\uFEFF"},
    {Encoding::utf_8, "EF BB BF FF", R},
    {Encoding::utf_8, "FE FF 00", R},
    {Encoding::utf_8, "EF BB", R},
    {Encoding::windows_1252, "EF BB", "\u00EF\u00BB"},
    {Encoding::windows_1252, "FE", "\u00FE"},
    {Encoding::utf_16le, "FF", R},
    {Encoding::replacement, "", ""},
    {Encoding::replacement, "FE", R},
};

TEST(EncodingDecode, AByteOrderMarkChoosesTheEncodingAndIsDropped)
{
    for (const BomCase& c : bom_cases) {
        const std::string text = encoding::decode(from_hex(c.bytes), c.fallback);
        EXPECT_EQ(hex_bytes(text), hex_bytes(c.text)) << encoding::encoding_name(c.fallback) << " " << c.bytes;
    }
}

#undef R

}  // namespace
}  // namespace kestrove
