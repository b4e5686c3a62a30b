// The Chinese decoders: gb18030 (also GBK's) and Big5.
#include <algorithm>

#include "encoding/decoders.h"
#include "encoding/index_tables.h"

namespace kestrove::encoding {
namespace {

bool in_range(unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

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
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        const unsigned char* const in = bytes_of(bytes);
        const std::size_t size = bytes.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned first = in[i];
            if (first < 0x80) {
                out.ascii(static_cast<unsigned char>(first));
                ++i;
                continue;
            }
            if (first == 0x80 || first == 0xFF) {
                if (first == 0x80) out.code_point(0x20AC);
                else out.replacement();
                ++i;
                continue;
            }
            // At the end of the input a sequence begun is one error, whatever its length.
            if (i + 1 == size) {
                out.replacement();
                break;
            }
            const unsigned second = in[i + 1];
            if (in_range(second, 0x30, 0x39)) {
                if (i + 2 == size) {
                    out.replacement();
                    break;
                }
                const unsigned third = in[i + 2];
                if (!in_range(third, 0x81, 0xFE)) {
                    // The second and third bytes are read again.
                    out.replacement();
                    i += 1;
                    continue;
                }
                if (i + 3 == size) {
                    out.replacement();
                    break;
                }
                const unsigned fourth = in[i + 3];
                if (!in_range(fourth, 0x30, 0x39)) {
                    // The second, third and fourth bytes are read again.
                    out.replacement();
                    i += 1;
                    continue;
                }
                const std::uint32_t pointer =
                    (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) + (third - 0x81) * 10 + fourth - 0x30;
                const char32_t code = gb18030_ranges_code_point(pointer);
                if (code != 0) out.code_point(code);
                else out.replacement();
                i += 4;
                continue;
            }
            char32_t code = 0;
            if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
                const unsigned offset = second < 0x7F ? 0x40 : 0x41;
                code = tables::gb18030_index[(first - 0x81) * 190 + (second - offset)];
            }
            if (code != 0) {
                out.code_point(code);
                i += 2;
            } else {
                out.replacement();
                // An ASCII second byte is read again.
                i += second < 0x80 ? 1 : 2;
            }
        }
    });
}

std::string decode_big5(std::string_view bytes)
{
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        const unsigned char* const in = bytes_of(bytes);
        const std::size_t size = bytes.size();
        std::size_t i = 0;
        while (i < size) {
            const unsigned leading = in[i];
            if (leading < 0x80) {
                out.ascii(static_cast<unsigned char>(leading));
                ++i;
                continue;
            }
            if (!in_range(leading, 0x81, 0xFE)) {
                out.replacement();
                ++i;
                continue;
            }
            if (i + 1 == size) {
                out.replacement();
                break;
            }
            const unsigned byte = in[i + 1];
            if (in_range(byte, 0x40, 0x7E) || in_range(byte, 0xA1, 0xFE)) {
                const unsigned offset = byte < 0x7F ? 0x40 : 0x62;
                const std::uint32_t pointer = (leading - 0x81) * 157 + (byte - offset);
                // The four pointers that stand for a letter and a combining mark.
                const char32_t base = pointer == 1133 || pointer == 1135 ? 0x00CA
                                      : pointer == 1164 || pointer == 1166 ? 0x00EA
                                                                           : 0;
                if (base != 0) {
                    out.code_point(base);
                    out.code_point(pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C);
                    i += 2;
                    continue;
                }
                const char32_t code = big5_code_point(pointer);
                if (code != 0) {
                    out.code_point(code);
                    i += 2;
                    continue;
                }
            }
            out.replacement();
            i += byte < 0x80 ? 1 : 2;
        }
    });
}

}  // namespace kestrove::encoding
