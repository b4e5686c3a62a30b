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

std::string decode_utf16(std::string_view bytes, bool big_endian);
std::string decode_single_byte(std::string_view bytes, Encoding encoding);
std::string decode_gb18030(std::string_view bytes);
std::string decode_big5(std::string_view bytes);
std::string decode_euc_jp(std::string_view bytes);
std::string decode_iso_2022_jp(std::string_view bytes);
std::string decode_shift_jis(std::string_view bytes);
std::string decode_euc_kr(std::string_view bytes);

}  // namespace kestrove::encoding
