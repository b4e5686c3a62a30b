// The standard's decode with its byte-order-mark sniff, and the decoders
// that need no index of many bytes: UTF-8, UTF-16BE/LE, the single-byte
// encodings, replacement and x-user-defined.
#include "encoding/decoders.h"
#include "encoding/encoding.h"
#include "encoding/index_tables.h"
#include "text/unicode.h"

namespace kestrove::encoding {
namespace {

// text/unicode.h holds the standard's UTF-8 steps; here they write into the
// room made once, as the other decoders do.
std::string decode_utf8(std::string_view bytes)
{
    return decode_sequences(bytes, [](const unsigned char* in, std::size_t at, std::size_t size, Utf8Cursor& out) {
        // Two- and three-byte sequences whose lead byte sets no narrower
        // bounds on the byte after it, well formed: as they are.
        const auto continuation = [&](std::size_t i) { return i < size && (in[i] & 0xC0) == 0x80; };
        const unsigned lead = in[at];
        if (lead >= 0xC2 && lead <= 0xDF && continuation(at + 1)) {
            out.copy(in + at, 2);
            return at + 2;
        }
        if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && continuation(at + 1) && continuation(at + 2)) {
            out.copy(in + at, 3);
            return at + 3;
        }
        const Utf8Step step = decode_utf8_step(std::string_view(reinterpret_cast<const char*>(in) + at, size - at));
        if (step.code) out.copy(in + at, step.length);
        else out.replacement();
        return at + step.length;
    });
}

std::string decode_replacement(std::string_view bytes) { return bytes.empty() ? std::string() : "\xEF\xBF\xBD"; }

std::string decode_x_user_defined(std::string_view bytes)
{
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        for (const unsigned char byte : bytes) {
            if (byte < 0x80) out.ascii(byte);
            else out.code_point(0xF780 + byte - 0x80);
        }
    });
}

std::string decode_single_byte(std::string_view bytes, Encoding encoding)
{
    const std::uint32_t* const upper =
        tables::single_byte_upper[static_cast<int>(encoding) - static_cast<int>(Encoding::ibm866)];
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        for (const unsigned char byte : bytes) {
            if (byte < 0x80) out.ascii(byte);
            else out.packed(upper[byte - 0x80]);
        }
    });
}

std::string decode_utf16(std::string_view bytes, bool big_endian)
{
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        const unsigned char* const in = bytes_of(bytes);
        const std::size_t size = bytes.size();
        char32_t leading_surrogate = 0;
        std::size_t i = 0;
        while (i + 1 < size) {
            const char32_t unit = big_endian ? (in[i] << 8 | in[i + 1]) : (in[i + 1] << 8 | in[i]);
            i += 2;
            if (leading_surrogate != 0) {
                const char32_t leading = leading_surrogate;
                leading_surrogate = 0;
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    out.code_point(0x10000 + ((leading - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
                // Both bytes of the unit are read again.
                i -= 2;
                out.replacement();
                continue;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) leading_surrogate = unit;
            else if (unit >= 0xDC00 && unit <= 0xDFFF) out.replacement();
            else out.code_point(unit);
        }
        // An odd last byte and a leading surrogate still open make one error.
        if (i < size || leading_surrogate != 0) out.replacement();
    });
}

}  // namespace

std::string decode_without_bom(std::string_view bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf_8: return decode_utf8(bytes);
    case Encoding::gbk:
    case Encoding::gb18030: return decode_gb18030(bytes);
    case Encoding::big5: return decode_big5(bytes);
    case Encoding::euc_jp: return decode_euc_jp(bytes);
    case Encoding::iso_2022_jp: return decode_iso_2022_jp(bytes);
    case Encoding::shift_jis: return decode_shift_jis(bytes);
    case Encoding::euc_kr: return decode_euc_kr(bytes);
    case Encoding::replacement: return decode_replacement(bytes);
    case Encoding::utf_16be: return decode_utf16(bytes, true);
    case Encoding::utf_16le: return decode_utf16(bytes, false);
    case Encoding::x_user_defined: return decode_x_user_defined(bytes);
    default: return decode_single_byte(bytes, encoding);
    }
}

std::string decode(std::string_view bytes, Encoding fallback)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
    return decode_without_bom(bytes, fallback);
}

}  // namespace kestrove::encoding
