// The Chinese decoders: gb18030 (also GBK's) and Big5.
#include <algorithm>

#include "encoding/decoders.h"
#include "encoding/index_tables.h"

namespace kestrove::encoding {
namespace {

// The standard's "index gb18030 ranges code point"; 0 for none.
char32_t gb18030_ranges_code_point(std::uint32_t pointer)
{
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer == 7457) return 0xE7C7;
    const tables::Range* const end = tables::gb18030_ranges + tables::gb18030_range_count;
    const tables::Range* const after = std::upper_bound(
        tables::gb18030_ranges, end, pointer, [](std::uint32_t p, const tables::Range& range) { return p < range.pointer; });
    const tables::Range& range = after[-1];
    return range.code + pointer - range.pointer;
}

char32_t big5_code_point(std::uint32_t pointer)
{
    const char32_t low = tables::big5_low[pointer];
    if (low == 0) return 0;
    return (tables::big5_plane2[pointer / 8] >> (pointer % 8) & 1) ? 0x20000 + low : low;
}

}  // namespace

std::string decode_gb18030(std::string_view bytes)
{
    return decode_sequences(bytes, [](const unsigned char* in, std::size_t at, std::size_t size, Utf8Cursor& out) {
        const unsigned first = in[at];
        if (first == 0x80) {
            out.code_point(0x20AC);
            return at + 1;
        }
        if (first == 0xFF) {
            out.replacement();
            return at + 1;
        }
        // At the end of the input a sequence begun is one error, whatever its length.
        if (at + 1 == size) {
            out.replacement();
            return size;
        }
        const unsigned second = in[at + 1];
        if (in_range(second, 0x30, 0x39)) {
            if (at + 2 == size) {
                out.replacement();
                return size;
            }
            const unsigned third = in[at + 2];
            // A bad third byte gives back the second and the third.
            if (!in_range(third, 0x81, 0xFE)) {
                out.replacement();
                return at + 1;
            }
            if (at + 3 == size) {
                out.replacement();
                return size;
            }
            const unsigned fourth = in[at + 3];
            // A bad fourth byte gives back the second, the third and the fourth.
            if (!in_range(fourth, 0x30, 0x39)) {
                out.replacement();
                return at + 1;
            }
            const std::uint32_t pointer =
                (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) + (third - 0x81) * 10 + fourth - 0x30;
            const char32_t code = gb18030_ranges_code_point(pointer);
            if (code != 0) out.code_point(code);
            else out.replacement();
            return at + 4;
        }
        char32_t code = 0;
        if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
            const unsigned offset = second < 0x7F ? 0x40 : 0x41;
            code = tables::gb18030_index[(first - 0x81) * 190 + (second - offset)];
        }
        if (code == 0) {
            out.replacement();
            // An ASCII second byte is read again.
            return second < 0x80 ? at + 1 : at + 2;
        }
        out.code_point(code);
        return at + 2;
    });
}

std::string decode_big5(std::string_view bytes)
{
    return decode_pairs(
        bytes, [](unsigned byte) { return in_range(byte, 0x81, 0xFE) ? leads_pair : lone_error; },
        [](unsigned leading, unsigned byte) {
            if (!in_range(byte, 0x40, 0x7E) && !in_range(byte, 0xA1, 0xFE)) return PairCode{};
            const unsigned offset = byte < 0x7F ? 0x40 : 0x62;
            const std::uint32_t pointer = (leading - 0x81) * 157 + (byte - offset);
            // The four pointers that stand for a letter and a combining mark.
            switch (pointer) {
            case 1133: return PairCode{0x00CA, 0x0304};
            case 1135: return PairCode{0x00CA, 0x030C};
            case 1164: return PairCode{0x00EA, 0x0304};
            case 1166: return PairCode{0x00EA, 0x030C};
            default: return PairCode{big5_code_point(pointer)};
            }
        });
}

}  // namespace kestrove::encoding
