// Every pointer of every index, through the real decoders from the bytes
// that give it: its code point, or U+FFFD and, after a pair, its last byte
// read again when that byte is ASCII.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "encoding/encoding.h"
#include "index_files.h"

namespace kestrove {
namespace {

using encoding::Encoding;
using testing::hex_bytes;
using testing::read_index;
using testing::utf8_of;

// The UTF-8 form of U+FFFD, which the decoders give for a pointer with no code point.
constexpr std::string_view fffd = "\xEF\xBF\xBD";

// The char cast keeps only the low byte of each value, so callers pass values below 256.
std::string bytes(std::initializer_list<unsigned> values)
{
    std::string out;
    for (const unsigned value : values) out += static_cast<char>(value);
    return out;
}

// A trail byte from its place among the trail bytes of a lead: `low` trail
// bytes from `first`, then the rest from `second_first`.
unsigned trail_byte(unsigned place, unsigned low, unsigned first, unsigned second_first)
{
    // With low 0x3F, first 0x40 and second_first 0x80, place 62 gives 0x7E and place 63 gives
    // 0x80, so 0x7F is skipped.
    return place < low ? first + place : second_first + place - low;
}

// Pairs one index with one decoder: the number of pointers, the bytes that produce each pointer,
// and any pointers the decoder answers without the index.
struct IndexCase {
    const char* what;
    const char* index;
    Encoding encoding;
    std::uint32_t pointers;                           // pointers 0 to this, exclusive
    std::function<std::string(std::uint32_t)> bytes;  // the bytes that give a pointer
    // A code point of the decoder's own for a pointer, where the index is not asked.
    std::function<std::optional<std::u32string>(std::uint32_t)> own = [](std::uint32_t) {
        return std::optional<std::u32string>();
    };
};

// Single-byte pointers are the bytes 0x80 to 0xFF, so pointer 0 is byte 0x80.
std::string single_byte(std::uint32_t pointer) { return bytes({0x80 + pointer}); }

// For pointer 7182, the lead is 0x81+37 = 0xA6, and place 152 is 0x3F or more, so the trail is
// 0x80+152-63 = 0xD9.
std::string gb18030_pair(std::uint32_t pointer)
{
    return bytes({0x81 + pointer / 190, trail_byte(pointer % 190, 0x3F, 0x40, 0x80)});
}

// Each lead has 157 trails, 0x40 to 0x7E and then 0xA1 to 0xFE; pointer 1133 gives lead 0x81+7 =
// 0x88 and place 34, so the trail is 0x62.
std::string big5_pair(std::uint32_t pointer)
{
    return bytes({0x81 + pointer / 157, trail_byte(pointer % 157, 0x3F, 0x40, 0xA1)});
}

// Each lead has 190 trails, running from 0x41 to 0xFE with no gap.
std::string euc_kr_pair(std::uint32_t pointer) { return bytes({0x81 + pointer / 190, 0x41 + pointer % 190}); }

// Both bytes start at 0xA1, with 94 values each; pointer 95 gives A2 A2.
std::string euc_pair(std::uint32_t pointer) { return bytes({0xA1 + pointer / 94, 0xA1 + pointer % 94}); }

// Each lead has 188 trails, and leads run from 0x81 to 0x9F for the first 31 rows, then jump to
// 0xE0; pointer 8836 is row 47, which gives lead 0xC1+47 = 0xF0 and trail 0x40.
std::string shift_jis_pair(std::uint32_t pointer)
{
    const std::uint32_t lead = pointer / 188;
    return bytes({lead < 0x1F ? 0x81 + lead : 0xC1 + lead, trail_byte(pointer % 188, 0x3F, 0x40, 0x80)});
}

// These four Big5 pointers decode to two code points, a letter and a combining mark, so the index
// is not asked for them.
std::optional<std::u32string> big5_two_code_points(std::uint32_t pointer)
{
    switch (pointer) {
    case 1133: return U"\u00CA\u0304";
    case 1135: return U"\u00CA\u030C";
    case 1164: return U"\u00EA\u0304";
    case 1166: return U"\u00EA\u030C";
    default: return std::nullopt;
    }
}

// Pointers 8836 to 10715 map straight onto U+E000 and up, so 8836 gives U+E000 and 10715 gives
// U+E757; the index is not asked for them.
std::optional<std::u32string> shift_jis_user_defined(std::uint32_t pointer)
{
    if (pointer < 8836 || pointer > 10715) return std::nullopt;
    return std::u32string(1, static_cast<char32_t>(0xE000 - 8836 + pointer));
}

std::vector<IndexCase> index_cases()
{
    std::vector<IndexCase> cases;
    const struct {
        Encoding encoding;
        const char* index;
    } single_byte_encodings[] = {
        {Encoding::ibm866, "ibm866"},           {Encoding::iso_8859_2, "iso-8859-2"},
        {Encoding::iso_8859_3, "iso-8859-3"},   {Encoding::iso_8859_4, "iso-8859-4"},
        {Encoding::iso_8859_5, "iso-8859-5"},   {Encoding::iso_8859_6, "iso-8859-6"},
        {Encoding::iso_8859_7, "iso-8859-7"},   {Encoding::iso_8859_8, "iso-8859-8"},
        {Encoding::iso_8859_8_i, "iso-8859-8"}, {Encoding::iso_8859_10, "iso-8859-10"},
        {Encoding::iso_8859_13, "iso-8859-13"}, {Encoding::iso_8859_14, "iso-8859-14"},
        {Encoding::iso_8859_15, "iso-8859-15"}, {Encoding::iso_8859_16, "iso-8859-16"},
        {Encoding::koi8_r, "koi8-r"},           {Encoding::koi8_u, "koi8-u"},
        {Encoding::macintosh, "macintosh"},     {Encoding::windows_874, "windows-874"},
        {Encoding::windows_1250, "windows-1250"}, {Encoding::windows_1251, "windows-1251"},
        {Encoding::windows_1252, "windows-1252"}, {Encoding::windows_1253, "windows-1253"},
        {Encoding::windows_1254, "windows-1254"}, {Encoding::windows_1255, "windows-1255"},
        {Encoding::windows_1256, "windows-1256"}, {Encoding::windows_1257, "windows-1257"},
        {Encoding::windows_1258, "windows-1258"}, {Encoding::x_mac_cyrillic, "x-mac-cyrillic"},
    };
    // Each single-byte encoding covers pointers 0 to 127, and iso-8859-8-i shares the iso-8859-8
    // index.
    for (const auto& e : single_byte_encodings)
        cases.push_back({"single byte", e.index, e.encoding, 128, single_byte});
    cases.push_back({"gb18030 pairs", "gb18030", Encoding::gb18030, 126 * 190, gb18030_pair});
    // gbk uses the gb18030 index and the same pair bytes, so the two encodings are held to the
    // same results.
    cases.push_back({"gbk pairs", "gb18030", Encoding::gbk, 126 * 190, gb18030_pair});
    cases.push_back({"big5 pairs", "big5", Encoding::big5, 126 * 157, big5_pair, big5_two_code_points});
    cases.push_back({"euc-kr pairs", "euc-kr", Encoding::euc_kr, 125 * 190, euc_kr_pair});
    cases.push_back({"euc-jp jis0208 pairs", "jis0208", Encoding::euc_jp, 94 * 94, euc_pair});
    // The jis0212 pairs follow the byte 0x8F, which makes a three-byte sequence; its last byte is
    // always 0xA1 or more, so it is never read again.
    cases.push_back({"euc-jp jis0212 triples", "jis0212", Encoding::euc_jp, 94 * 94,
                     [](std::uint32_t pointer) { return "\x8F" + euc_pair(pointer); }});
    // Each input first switches to jis0208 with ESC $ B, then gives two bytes that both start at
    // 0x21.
    cases.push_back({"iso-2022-jp jis0208 pairs", "jis0208", Encoding::iso_2022_jp, 94 * 94, [](std::uint32_t pointer) {
                         return "\x1B$B" + bytes({0x21 + pointer / 94, 0x21 + pointer % 94});
                     }});
    // The 60 leads of 188 trails each cover pointers 0 to 11279; pointers 8836 to 10715 are
    // answered by shift_jis_user_defined.
    cases.push_back({"shift_jis pairs", "jis0208", Encoding::shift_jis, 188 * 60, shift_jis_pair,
                     shift_jis_user_defined});
    return cases;
}

TEST(EncodingIndexes, EveryPointerDecodesToItsCodePointAndEveryOtherToAReplacement)
{
    for (const IndexCase& c : index_cases()) {
        const auto index = read_index(c.index);
        int failures = 0;
        // Each case stops after five mismatches, so one faulty index does not flood the log.
        for (std::uint32_t pointer = 0; pointer < c.pointers && failures < 5; ++pointer) {
            const std::string input = c.bytes(pointer);
            std::string expected;
            // The decoder's own answer comes first and the index second; a pointer in neither must
            // give U+FFFD.
            if (const auto own = c.own(pointer)) {
                for (const char32_t code : *own) expected += utf8_of(code);
            } else if (const auto found = index.find(pointer); found != index.end()) {
                expected = utf8_of(found->second);
            } else {
                expected = fffd;
                // The last byte of a pair is read again when it is ASCII;
                // ISO-2022-JP gives nothing back.
                const auto last = static_cast<unsigned char>(input.back());
                // An input of one byte gives nothing back, so for example an unlisted shift_jis
                // pair ending in 0x40 expects U+FFFD followed by "@".
                if (input.size() > 1 && last < 0x80 && c.encoding != Encoding::iso_2022_jp) expected += input.back();
            }
            const std::string text = encoding::decode_without_bom(input, c.encoding);
            if (text != expected) {
                ++failures;
                ADD_FAILURE() << c.what << " of index-" << c.index << ".txt, pointer " << pointer << " ("
                              << hex_bytes(input) << "): " << hex_bytes(text) << ", not " << hex_bytes(expected);
            }
        }
    }
}

// gb18030's four-byte sequences: the ranges index between its two limits, its
// one exception, and U+FFFD for the whole sequence past them.
TEST(EncodingIndexes, EveryFourByteGb18030PointerDecodesByTheRangesIndex)
{
    const auto ranges = read_index("gb18030-ranges");
    // This is the pointer of the last sequence, FE 39 FE 39: 1575000 + 11340 + 1250 + 9 =
    // 1,587,599.
    constexpr std::uint32_t last_pointer = 125 * 12600 + 9 * 1260 + 125 * 10 + 9;
    std::string input;
    std::string expected;
    auto range = ranges.begin();
    for (std::uint32_t pointer = 0; pointer <= last_pointer; ++pointer) {
        // The bytes are the pointer's digits in a mixed base: the first and third bytes count 126
        // values from 0x81, and the second and fourth count 10 from 0x30. One step of the first
        // byte is therefore 10×126×10 = 12600 pointers.
        input += bytes({0x81 + pointer / 12600, 0x30 + pointer / 1260 % 10, 0x81 + pointer / 10 % 126,
                        0x30 + pointer % 10});
        while (std::next(range) != ranges.end() && std::next(range)->first <= pointer) ++range;
        if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) expected += fffd;
        else if (pointer == 7457) expected += utf8_of(0xE7C7);
        else expected += utf8_of(range->second + pointer - range->first);
    }
    // gbk must decode the four-byte sequences exactly as gb18030 does.
    for (const Encoding encoding : {Encoding::gb18030, Encoding::gbk}) {
        const std::string text = encoding::decode_without_bom(input, encoding);
        ASSERT_EQ(text.size(), expected.size()) << encoding::encoding_name(encoding);
        std::size_t at = 0;
        while (at < text.size() && text[at] == expected[at]) ++at;
        EXPECT_EQ(at, text.size()) << encoding::encoding_name(encoding) << ": first difference at byte " << at
                                   << " of the text";
    }
}

}  // namespace
}  // namespace kestrove
