// Deflate64 ("enhanced deflate", ZIP method 9): Deflate with a 64 KiB
// window, length code 285 carrying 16 extra bits and distance codes 30 and
// 31. No packaged library decodes it, so the inflater is our own.
#include <array>

#include "installer/zip/zip_errors.h"
#include "installer/zip/zip_stream.h"

namespace kestrove::zip {
namespace {

using Result = std::expected<void, std::string>;

// Must stay a power of two: Window wraps its position with & (window_size - 1), and the longest
// Deflate64 distance, 49153 plus 14 extra bits all set, is exactly 65536.
constexpr std::size_t window_size = 65536;
// The longest code Deflate allows, so a Huffman table never grows past 2^15 = 32768 cells.
constexpr int max_code_length = 15;

// Indexed by length symbol minus 257. The last entry is where Deflate64 differs: symbol 285 means
// 3 plus 16 extra bits, so 3 to 65538. Example: symbol 266 is index 9, base 13 with one extra bit,
// so 13 or 14.
constexpr std::array<std::uint16_t, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance symbol; symbols 30 and 31, with 14 extra bits each, reach 32769 to 65536.
// Example: symbol 4 is base 5 plus one extra bit, so 5 or 6.
constexpr std::array<std::uint32_t, 32> distance_base{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                      7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block sends the 3-bit lengths of the code-length alphabet; any
// length not sent stays zero.
constexpr std::array<std::uint8_t, 19> code_length_order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Prefixes each decoding failure with the format's name before handing it to invalid_archive.
std::string corrupt(std::string_view why) { return invalid_archive("corrupt Deflate64 data (" + std::string(why) + ")"); }

// Bits in the order Deflate packs them, least significant first. Past the
// end of the input zero bits come in; consuming one of them marks the
// stream as cut short.
class BitReader {
public:
    // Keeps a reference, so the input must outlive the reader.
    explicit BitReader(CompressedInput& input) : input_(input) {}

    // Returns the next count bits without consuming them, pulling in whole bytes first; count is 0
    // to 16 here, far below the 64 bits the buffer holds even with up to seven spare bits on top.
    std::uint32_t peek(int count)
    {
        refill(count);
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }
    // Only bits already held may be dropped, so a drop must follow a peek of at least count bits;
    // otherwise held_ would go negative.
    void drop(int count)
    {
        buffer_ >>= count;
        held_ -= count;
    }
    // Zero-bit extra fields, the usual case for short lengths and distances, return at once.
    std::uint32_t take(int count)
    {
        if (count == 0) return 0;
        const std::uint32_t value = peek(count);
        drop(count);
        return value;
    }
    // Bytes enter whole, so held_ % 8 is what remains of the partly read byte; dropping it puts
    // the next take on a byte boundary, as stored blocks need.
    void align_to_byte() { drop(held_ % 8); }

    // Set once a bit past the real input was used, or a read failed. The
    // zero bits come in above the real ones, so one of them was used once
    // fewer bits are held than were made up.
    bool cut_short() const { return held_ < padding_ || !read_error_.empty(); }
    // A read error from the input is reported as it came, ahead of the generic message.
    std::string failure() const { return read_error_.empty() ? corrupt("data ends early") : read_error_; }

private:
    // Adds one byte per pass, placed above the bits already held, until count bits are there.
    // Example: with 3 bits held and 15 wanted, two bytes come in, leaving 19.
    void refill(int count)
    {
        while (held_ < count) {
            std::uint64_t byte = 0;
            if (position_ < chunk_.size() || fetch()) {
                byte = chunk_[position_++];
            } else {
                padding_ += 8;
            }
            buffer_ |= byte << held_;
            held_ += 8;
        }
    }
    // An error and an empty chunk both end the input for good; only the error is kept, for
    // failure().
    bool fetch()
    {
        if (exhausted_) return false;
        auto chunk = input_.next();
        if (!chunk) read_error_ = chunk.error();
        if (!chunk || chunk->empty()) {
            exhausted_ = true;
            return false;
        }
        chunk_ = *chunk;
        position_ = 0;
        return true;
    }

    CompressedInput& input_;
    // The chunk being read and the next unread byte in it.
    std::span<const std::uint8_t> chunk_;
    std::size_t position_ = 0;
    // Pending bits, lowest first; held_ counts them.
    std::uint64_t buffer_ = 0;
    int held_ = 0;
    int padding_ = 0;  // zero bits fed past the end of the input
    bool exhausted_ = false;
    std::string read_error_;
};

// A canonical Huffman code as one lookup table indexed by the next
// `bits` input bits; each cell holds the symbol and its code length
// (length 0: no code starts with these bits).
class Huffman {
public:
    // Counts codes per length, checks they fit the code space, gives each length its first
    // canonical code, then writes each symbol into every cell whose low bits match its
    // bit-reversed code. Fails for an over-subscribed set, and for an incomplete one unless
    // allowed and a lone one-bit code. Example: lengths {2,1,3,3} give symbol 1 code 0, symbol 0
    // code 10, symbols 2 and 3 codes 110 and 111.
    bool build(std::span<const std::uint8_t> lengths, bool complete_required)
    {
        std::array<int, max_code_length + 1> count{};
        for (const std::uint8_t length : lengths) ++count[length];
        // Unused symbols must take no code space.
        count[0] = 0;
        bits_ = 0;
        // bits_ ends as the longest length in use; an all-zero set leaves it 0, which as an
        // incomplete set with bits_ not 1 fails below.
        for (int length = max_code_length; length > 0; --length) {
            if (count[length] != 0) {
                bits_ = length;
                break;
            }
        }
        // left is the number of codes still free at each length: it doubles per length and loses
        // one per code. With lengths {1,2,2} it goes 2-1=1, then 2-2=0, so the set is complete.
        int left = 1;
        for (int length = 1; length <= max_code_length; ++length) {
            left = (left << 1) - count[length];
            if (left < 0) return false;  // over-subscribed
        }
        // Incomplete codes are allowed only as a single one-bit code, as zlib does.
        if (left > 0 && (complete_required || bits_ != 1)) return false;

        std::array<std::uint32_t, max_code_length + 2> next{};
        std::uint32_t code = 0;
        for (int length = 1; length <= max_code_length; ++length) {
            // The first code of each length is the previous length's first code plus that length's
            // count, shifted left once. For {2,1,3,3}: length 1 gets 0, length 2 gets (0+1)<<1=2,
            // length 3 gets (2+1)<<1=6.
            code = (code + static_cast<std::uint32_t>(count[length - 1])) << 1;
            next[length] = code;
        }
        table_.assign(std::size_t{1} << bits_, 0);
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const int length = lengths[symbol];
            if (length == 0) continue;
            // Deflate sends Huffman codes top bit first while the reader yields low bits first, so
            // each code is reversed before it indexes the table.
            std::uint32_t reversed = 0;
            for (std::uint32_t c = next[length]++, i = 0; i < static_cast<std::uint32_t>(length); ++i, c >>= 1)
                reversed = (reversed << 1) | (c & 1);
            // Bits past the code's length belong to the next symbol, so the entry fills every cell
            // sharing its low bits: length 2 reversed to 01 in a 3-bit table fills cells 1 and 5.
            for (std::size_t slot = reversed; slot < table_.size(); slot += std::size_t{1} << length)
                table_[slot] = static_cast<std::uint16_t>(symbol | (length << 9));
        }
        return true;
    }

    // The next symbol, or -1 for bits that start no code.
    int decode(BitReader& bits) const
    {
        // A table never built, or built from no codes, has bits_ 0, and then no cell is read.
        if (bits_ == 0) return -1;
        // Near the end this may look at padding zeros, so every caller checks cut_short() after a
        // decode.
        const std::uint16_t cell = table_[bits.peek(bits_)];
        const int length = cell >> 9;
        if (length == 0) return -1;
        bits.drop(length);
        return cell & 0x1FF;
    }

private:
    // Each cell packs the symbol in the low 9 bits, room for all 288 symbols, and its length, at
    // most 15, above them, so 16 bits suffice.
    std::vector<std::uint16_t> table_;
    int bits_ = 0;
};

// The last 64 KiB of output, kept for back-references, handed on whenever it fills.
class Window {
public:
    // Holds a reference to the output, which must outlive the window.
    explicit Window(CheckedOutput& output) : output_(output), bytes_(window_size) {}

    // Every output byte passes through here, so output is handed on in whole 64 KiB pieces, the
    // remainder by the final flush.
    Result put(std::uint8_t byte)
    {
        bytes_[position_++] = byte;
        ++total_;
        return position_ == window_size ? flush() : Result{};
    }
    Result copy(std::uint32_t distance, std::uint32_t length)
    {
        // total_ counts every byte written, so a distance reaching before the first output byte is
        // refused.
        if (distance > total_) return std::unexpected(corrupt("distance too far back"));
        // Byte by byte so an overlapping copy repeats fresh output: after 'a', distance 1 length 4
        // writes 'aaaa'. At distance 65536 the cell read is the one about to be overwritten, which
        // still holds the byte from 65536 back.
        for (; length > 0; --length) {
            if (auto put_byte = put(bytes_[(position_ - distance) & (window_size - 1)]); !put_byte) return put_byte;
        }
        return {};
    }
    // Hands on what was written since the last flush, and a full ring restarts at 0. The positions
    // move on even if the output refuses, and its result is passed up.
    Result flush()
    {
        auto handed = output_.put({bytes_.data() + flushed_, position_ - flushed_});
        if (position_ == window_size) position_ = 0;
        flushed_ = position_;
        return handed;
    }

private:
    CheckedOutput& output_;
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::size_t flushed_ = 0;
    std::uint64_t total_ = 0;
};

// Reads a dynamic block's header: counts of literal/length codes (257 to 286), distance codes (1
// to 32, all usable in Deflate64) and code-length codes (4 to 19), then the code-length code, then
// all lengths run-length coded with it.
Result read_dynamic_codes(BitReader& bits, Huffman& literals, Huffman& distances)
{
    const int literal_count = static_cast<int>(bits.take(5)) + 257;
    const int distance_count = static_cast<int>(bits.take(5)) + 1;
    const int code_length_count = static_cast<int>(bits.take(4)) + 4;
    if (literal_count > 286) return std::unexpected(corrupt("too many length or literal symbols"));

    std::array<std::uint8_t, 19> code_lengths{};
    for (int i = 0; i < code_length_count; ++i) code_lengths[code_length_order[i]] = static_cast<std::uint8_t>(bits.take(3));
    Huffman code_length_code;
    // This code must be complete; only the literal and distance codes may use the one-bit
    // exception.
    if (!code_length_code.build(code_lengths, true)) return std::unexpected(corrupt("invalid code lengths set"));

    // Literal and distance lengths are read as one run, so a repeat may cross from one set into
    // the other.
    std::array<std::uint8_t, 286 + 32> lengths{};
    const int total = literal_count + distance_count;
    for (int i = 0; i < total;) {
        const int symbol = code_length_code.decode(bits);
        // Checked before the symbol so data that ends early is reported as such, not as a bad
        // code.
        if (bits.cut_short()) return std::unexpected(bits.failure());
        if (symbol < 0) return std::unexpected(corrupt("invalid code lengths set"));
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat = 0;
        // Symbol 16 repeats the previous length 3 to 6 times and so cannot come first; 17 and 18
        // repeat a zero length 3 to 10 and 11 to 138 times.
        if (symbol == 16) {
            if (i == 0) return std::unexpected(corrupt("invalid bit length repeat"));
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.take(7));
        }
        // A run past the last length is refused: with 300 lengths and i at 295, symbol 18 (at
        // least 11) fails.
        if (repeat > total - i) return std::unexpected(corrupt("invalid bit length repeat"));
        for (; repeat > 0; --repeat) lengths[i++] = value;
    }
    if (bits.cut_short()) return std::unexpected(bits.failure());
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return std::unexpected(corrupt("missing end-of-block code"));
    if (!literals.build({lengths.data(), static_cast<std::size_t>(literal_count)}, false))
        return std::unexpected(corrupt("invalid literal/lengths set"));
    if (!distances.build({lengths.data() + literal_count, static_cast<std::size_t>(distance_count)}, false))
        return std::unexpected(corrupt("invalid distances set"));
    return {};
}

// Built anew for each fixed block, over objects a dynamic block may also fill. These lengths fill
// the code space exactly, so both builds succeed and their results go unchecked; symbols 286 and
// 287 get codes here though they never decode to a length.
void fixed_codes(Huffman& literals, Huffman& distances)
{
    std::array<std::uint8_t, 288> lengths{};
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    literals.build(lengths, false);
    std::array<std::uint8_t, 32> distance_lengths{};
    distance_lengths.fill(5);
    distances.build(distance_lengths, false);
}

// Decodes until end-of-block: below 256 a literal, 256 the end, 257 to 285 a length followed by a
// distance code, each with extra bits. Example: symbol 285 with 16 extra bits all set gives 65538;
// distance symbol 31 with 14 set gives 65536.
Result inflate_codes(BitReader& bits, Window& window, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        const int symbol = literals.decode(bits);
        if (bits.cut_short()) return std::unexpected(bits.failure());
        if (symbol < 0) return std::unexpected(corrupt("invalid literal/length code"));
        if (symbol < 256) {
            if (auto put = window.put(static_cast<std::uint8_t>(symbol)); !put) return put;
            continue;
        }
        if (symbol == 256) return {};
        const int index = symbol - 257;
        // Symbols 286 and 287 have codes in the fixed set but no length.
        if (index >= static_cast<int>(length_base.size())) return std::unexpected(corrupt("invalid literal/length code"));
        const std::uint32_t length = length_base[index] + bits.take(length_extra[index]);
        const int distance_symbol = distances.decode(bits);
        if (bits.cut_short()) return std::unexpected(bits.failure());
        if (distance_symbol < 0) return std::unexpected(corrupt("invalid distance code"));
        const std::uint32_t distance = distance_base[distance_symbol] + bits.take(distance_extra[distance_symbol]);
        // Covers the extra bits of both length and distance before anything is copied.
        if (bits.cut_short()) return std::unexpected(bits.failure());
        if (auto copied = window.copy(distance, length); !copied) return copied;
    }
}

// Skips to a byte boundary, reads LEN and its ones' complement, then copies LEN bytes. Bytes come
// through take(8), so any already in the bit buffer are used first. Example: LEN 0x0005 must come
// with 0xFFFA.
Result copy_stored_block(BitReader& bits, Window& window)
{
    bits.align_to_byte();
    const std::uint32_t length = bits.take(16);
    const std::uint32_t complement = bits.take(16);
    if (bits.cut_short()) return std::unexpected(bits.failure());
    if ((length ^ 0xFFFF) != complement) return std::unexpected(corrupt("invalid stored block lengths"));
    for (std::uint32_t i = 0; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(bits.take(8));
        if (bits.cut_short()) return std::unexpected(bits.failure());
        if (auto put = window.put(byte); !put) return put;
    }
    return {};
}

}  // namespace

// Runs blocks until one carries the final flag, then flushes what the window still holds. The two
// Huffman objects are reused: each compressed block rebuilds both before decoding. Input after the
// final block is left unread.
std::expected<void, std::string> inflate64(CompressedInput& input, CheckedOutput& output)
{
    BitReader bits(input);
    Window window(output);
    Huffman literals;
    Huffman distances;
    for (bool last = false; !last;) {
        // Block header: the final flag, then a 2-bit type; type 3 is refused.
        last = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        if (bits.cut_short()) return std::unexpected(bits.failure());
        Result block;
        if (type == 0) {
            block = copy_stored_block(bits, window);
        } else if (type == 1) {
            fixed_codes(literals, distances);
            block = inflate_codes(bits, window, literals, distances);
        } else if (type == 2) {
            block = read_dynamic_codes(bits, literals, distances);
            if (block) block = inflate_codes(bits, window, literals, distances);
        } else {
            block = std::unexpected(corrupt("invalid block type"));
        }
        if (!block) return block;
    }
    return window.flush();
}

}  // namespace kestrove::zip
