// The decoders' tables, generated at build time from the standard's index
// files (make_tables.py). A code point of 0 is a pointer without one.
#pragma once

#include <cstdint>
#include <string_view>

#include "encoding/encoding.h"

namespace kestrove::encoding::tables {

struct Label {
    std::string_view label;
    Encoding encoding;
};

struct Range {
    std::uint32_t pointer;
    std::uint32_t code;
};

extern const std::string_view encoding_names[encoding_count];
// Sorted by label.
extern const Label labels[];
extern const std::size_t label_count;

// The upper half of each single-byte encoding from IBM866 on, as UTF-8:
// its bytes from the lowest up, and their count in the top byte (U+FFFD
// where the index has no code point).
inline constexpr int single_byte_count = static_cast<int>(Encoding::x_mac_cyrillic) -
                                         static_cast<int>(Encoding::ibm866) + 1;
extern const std::uint32_t single_byte_upper[single_byte_count][128];

inline constexpr std::size_t gb18030_size = 126 * 190;
extern const std::uint16_t gb18030_index[gb18030_size];
extern const Range gb18030_ranges[];
extern const std::size_t gb18030_range_count;

// Big5 code points outside the BMP all lie in plane 2: the low 16 bits,
// and one bit per pointer that adds 0x20000.
inline constexpr std::size_t big5_size = 126 * 157;
extern const std::uint16_t big5_low[big5_size];
extern const std::uint8_t big5_plane2[(big5_size + 7) / 8];

// As far as Shift_JIS pointers reach.
inline constexpr std::size_t jis0208_size = (0xFC - 0xC1) * 188 + 0xFC - 0x41 + 1;
extern const std::uint16_t jis0208_index[jis0208_size];
inline constexpr std::size_t jis0212_size = 94 * 94;
extern const std::uint16_t jis0212_index[jis0212_size];
inline constexpr std::size_t euc_kr_size = 126 * 190;
extern const std::uint16_t euc_kr_index[euc_kr_size];

}  // namespace kestrove::encoding::tables
