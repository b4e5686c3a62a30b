// The decoders behind encoding::decode, each by its steps in the standard,
// in replacement mode. A byte the standard "restores" to the input is read
// again: restored bytes are always the last ones read, so going back over
// them is enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

namespace kestrove::encoding {

// Writes UTF-8 into room made ahead. No decoder gives more than three bytes
// of UTF-8 per byte read (a two-byte sequence at most four), nor more than
// eight bytes for the end of its input, so the room is counted once.
class Utf8Cursor {
public:
    explicit Utf8Cursor(char* at) : at_(at) {}

    void ascii(unsigned char byte) { *at_++ = static_cast<char>(byte); }

    void code_point(char32_t code)
    {
        if (code < 0x80) {
            *at_++ = static_cast<char>(code);
        } else if (code < 0x800) {
            at_[0] = static_cast<char>(0xC0 | (code >> 6));
            at_[1] = static_cast<char>(0x80 | (code & 0x3F));
            at_ += 2;
        } else if (code < 0x10000) {
            at_[0] = static_cast<char>(0xE0 | (code >> 12));
            at_[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            at_[2] = static_cast<char>(0x80 | (code & 0x3F));
            at_ += 3;
        } else {
            at_[0] = static_cast<char>(0xF0 | (code >> 18));
            at_[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            at_[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            at_[3] = static_cast<char>(0x80 | (code & 0x3F));
            at_ += 4;
        }
    }

    // Bytes that are UTF-8 already.
    void copy(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) at_[i] = static_cast<char>(bytes[i]);
        at_ += size;
    }

    // A decoder's error, in replacement mode.
    void replacement() { code_point(0xFFFD); }

    // One entry of tables::single_byte_upper.
    void packed(std::uint32_t value)
    {
        at_[0] = static_cast<char>(value);
        at_[1] = static_cast<char>(value >> 8);
        at_[2] = static_cast<char>(value >> 16);
        at_ += value >> 24;
    }

    char* at() const { return at_; }

private:
    char* at_;
};

// The text `write` puts through a cursor, for an input of `input_size` bytes.
template <typename Write>
std::string decoded(std::size_t input_size, Write write)
{
    std::string out;
    out.resize_and_overwrite(3 * input_size + 8, [&](char* start, std::size_t) {
        Utf8Cursor cursor(start);
        write(cursor);
        return static_cast<std::size_t>(cursor.at() - start);
    });
    return out;
}

inline const unsigned char* bytes_of(std::string_view bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

inline bool in_range(unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// What a byte other than ASCII does in a decoder of pairs: a code point, an
// error, or the start of a pair.
inline constexpr char32_t lone_error = 0;
inline constexpr char32_t leads_pair = 0xFFFFFFFF;

// A pair's code point (0 for an error), and a combining mark after it where
// the pointer stands for two.
struct PairCode {
    char32_t code = 0;
    char32_t mark = 0;
};

// The loop of the decoders of byte sequences: ASCII as itself, and for any
// other byte `sequence(in, at, size, out)`, which decodes the sequence that
// begins at `at` and returns where the next one begins (before the bytes it
// gives back to the input, if any).
template <typename Sequence>
std::string decode_sequences(std::string_view bytes, Sequence sequence)
{
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        const unsigned char* const in = bytes_of(bytes);
        const std::size_t size = bytes.size();
        std::size_t i = 0;
        while (i < size) {
            if (in[i] < 0x80) out.ascii(in[i++]);
            else i = sequence(in, i, size, out);
        }
    });
}

// The decoders of lone bytes and pairs (Big5, Shift_JIS, EUC-KR):
// `lone(byte)` for a byte of 0x80 and above, `pair(leading, byte)` for the
// byte after a lead. A pair without a code point is one error, after which
// its second byte is read again when it is ASCII; a lead at the end of the
// input is one error.
template <typename Lone, typename Pair>
std::string decode_pairs(std::string_view bytes, Lone lone, Pair pair)
{
    return decode_sequences(bytes, [&](const unsigned char* in, std::size_t at, std::size_t size, Utf8Cursor& out) {
        const char32_t alone = lone(in[at]);
        if (alone != leads_pair) {
            if (alone == lone_error) out.replacement();
            else out.code_point(alone);
            return at + 1;
        }
        if (at + 1 == size) {
            out.replacement();
            return size;
        }
        const unsigned byte = in[at + 1];
        const PairCode found = pair(in[at], byte);
        if (found.code == 0) {
            out.replacement();
            return byte < 0x80 ? at + 1 : at + 2;
        }
        out.code_point(found.code);
        if (found.mark != 0) out.code_point(found.mark);
        return at + 2;
    });
}

std::string decode_gb18030(std::string_view bytes);
std::string decode_big5(std::string_view bytes);
std::string decode_euc_jp(std::string_view bytes);
std::string decode_iso_2022_jp(std::string_view bytes);
std::string decode_shift_jis(std::string_view bytes);
std::string decode_euc_kr(std::string_view bytes);

}  // namespace kestrove::encoding
