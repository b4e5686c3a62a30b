// The Japanese decoders: EUC-JP, ISO-2022-JP and Shift_JIS.
#include <optional>

#include "encoding/decoders.h"
#include "encoding/index_tables.h"

namespace kestrove::encoding {

// Reads one, two or three bytes per sequence. 0x8E with A1..DF is halfwidth katakana, 0x8F with
// A1..FE and a third byte is looked up in JIS X 0212, and any other lead from A1..FE with its
// second byte is looked up in JIS X 0208.
std::string decode_euc_jp(std::string_view bytes)
{
    return decode_sequences(bytes, [](const unsigned char* in, std::size_t at, std::size_t size, Utf8Cursor& out) {
        const unsigned leading = in[at];
        // The bytes 0x80..0x8D, 0x90..0xA0 and 0xFF cannot start a sequence, so each is one error
        // alone.
        if (leading != 0x8E && leading != 0x8F && !in_range(leading, 0xA1, 0xFE)) {
            out.replacement();
            return at + 1;
        }
        if (at + 1 == size) {
            out.replacement();
            return size;
        }
        unsigned byte = in[at + 1];
        // For example, 8E B1 gives 0xFF61 - 0xA1 + 0xB1 = U+FF71.
        if (leading == 0x8E && in_range(byte, 0xA1, 0xDF)) {
            out.code_point(0xFF61 - 0xA1 + byte);
            return at + 2;
        }
        // 0x8F leads a JIS X 0212 pair: the pair's leading byte and then its second.
        const std::uint16_t* index = tables::jis0208_index;
        unsigned pair_leading = leading;
        // The number of bytes the sequence takes when it decodes; on an error an ASCII last byte
        // is handed back by returning one less.
        std::size_t read = 2;
        if (leading == 0x8F && in_range(byte, 0xA1, 0xFE)) {
            // 0x8F and a valid second byte at the end of the input make one error that ends the
            // input.
            if (at + 2 == size) {
                out.replacement();
                return size;
            }
            index = tables::jis0212_index;
            pair_leading = byte;
            byte = in[at + 2];
            read = 3;
        }
        char32_t code = 0;
        // A 0x8E or 0x8F lead whose next byte fails the earlier tests stays as pair_leading, fails
        // this range and so ends as an error. For example, B0 A1 reads index entry (0xB0 - 0xA1) *
        // 94 + 0 = 1410.
        if (in_range(pair_leading, 0xA1, 0xFE) && in_range(byte, 0xA1, 0xFE))
            code = index[(pair_leading - 0xA1) * 94 + byte - 0xA1];
        if (code == 0) {
            out.replacement();
            // An ASCII last byte is read again.
            return byte < 0x80 ? at + read - 1 : at + read;
        }
        out.code_point(code);
        return at + read;
    });
}

// Lone bytes: 0x80 maps to U+0080 and A1..DF to halfwidth katakana. 81..9F and E0..FC lead a pair,
// and anything else is an error.
std::string decode_shift_jis(std::string_view bytes)
{
    return decode_pairs(
        bytes,
        [](unsigned byte) {
            if (byte == 0x80) return char32_t{0x80};
            if (in_range(byte, 0xA1, 0xDF)) return char32_t{0xFF61 - 0xA1 + byte};
            return in_range(byte, 0x81, 0x9F) || in_range(byte, 0xE0, 0xFC) ? leads_pair : lone_error;
        },
        [](unsigned leading, unsigned byte) {
            if (!in_range(byte, 0x40, 0x7E) && !in_range(byte, 0x80, 0xFC)) return PairCode{};
            const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
            const unsigned leading_offset = leading < 0xA0 ? 0x81 : 0xC1;
            // For example, lead 0x88 and byte 0x9F give (0x88 - 0x81) * 188 + (0x9F - 0x41) = 1316
            // + 94 = 1410.
            const std::uint32_t pointer = (leading - leading_offset) * 188 + byte - offset;
            // Windows' user-defined characters, in the Private Use Area.
            if (pointer >= 8836 && pointer <= 10715) return PairCode{0xE000 - 8836 + pointer};
            // A pointer past the index has no code point, so it is an error.
            return PairCode{pointer < tables::jis0208_size ? tables::jis0208_index[pointer] : char32_t{0}};
        });
}

// A state machine. ascii, roman, katakana and leading_byte are output modes. trailing_byte waits
// for a pair's second byte, and escape_start and escape read an ESC sequence. output_state keeps
// the mode to go back to when an escape fails.
std::string decode_iso_2022_jp(std::string_view bytes)
{
    enum class State { ascii, roman, katakana, leading_byte, trailing_byte, escape_start, escape };
    return decoded(bytes.size(), [&](Utf8Cursor& out) {
        const unsigned char* const in = bytes_of(bytes);
        const std::size_t size = bytes.size();
        State state = State::ascii;
        State output_state = State::ascii;
        unsigned leading = 0;
        // Whether the last thing decoded was an escape sequence: a second one
        // right after it is an error.
        bool output = false;
        std::size_t i = 0;
        // After the last byte the loop runs once more with end set, so a pair or escape still open
        // can report its error. Only the output modes return there.
        while (true) {
            const bool end = i == size;
            const unsigned byte = end ? 0 : in[i++];
            switch (state) {
            case State::ascii:
            case State::roman:
            case State::katakana:
            case State::leading_byte:
                if (end) return;
                if (byte == 0x1B) {
                    state = State::escape_start;
                    break;
                }
                output = false;
                if (state == State::ascii) {
                    // SO and SI (0x0E, 0x0F) and bytes above 0x7F are errors even in ASCII mode.
                    if (byte <= 0x7F && byte != 0x0E && byte != 0x0F) out.ascii(static_cast<unsigned char>(byte));
                    else out.replacement();
                } else if (state == State::roman) {
                    if (byte == 0x5C) out.code_point(0x00A5);
                    else if (byte == 0x7E) out.code_point(0x203E);
                    else if (byte <= 0x7F && byte != 0x0E && byte != 0x0F) out.ascii(static_cast<unsigned char>(byte));
                    else out.replacement();
                } else if (state == State::katakana) {
                    if (in_range(byte, 0x21, 0x5F)) out.code_point(0xFF61 - 0x21 + byte);
                    else out.replacement();
                } else if (in_range(byte, 0x21, 0x7E)) {
                    leading = byte;
                    state = State::trailing_byte;
                } else {
                    out.replacement();
                }
                break;
            case State::trailing_byte:
                // An ESC in place of a trail byte makes the unfinished pair one error, then the
                // escape is read.
                if (byte == 0x1B && !end) {
                    state = State::escape_start;
                    out.replacement();
                    break;
                }
                // A trail byte out of range is one error and is not read again.
                state = State::leading_byte;
                if (!end && in_range(byte, 0x21, 0x7E)) {
                    const char32_t code = tables::jis0208_index[(leading - 0x21) * 94 + byte - 0x21];
                    if (code != 0) out.code_point(code);
                    else out.replacement();
                } else {
                    out.replacement();
                }
                break;
            case State::escape_start:
                if (!end && (byte == 0x24 || byte == 0x28)) {
                    leading = byte;
                    state = State::escape;
                    break;
                }
                // A byte that cannot follow ESC is read again in the mode kept in output_state.
                if (!end) --i;
                output = false;
                state = output_state;
                out.replacement();
                break;
            case State::escape: {
                const unsigned escape_leading = leading;
                leading = 0;
                std::optional<State> next;
                if (!end && escape_leading == 0x28 && byte == 0x42) next = State::ascii;
                if (!end && escape_leading == 0x28 && byte == 0x4A) next = State::roman;
                if (!end && escape_leading == 0x28 && byte == 0x49) next = State::katakana;
                if (!end && escape_leading == 0x24 && (byte == 0x40 || byte == 0x42)) next = State::leading_byte;
                if (next) {
                    state = output_state = *next;
                    // Two escapes in a row with nothing decoded between them give one error.
                    if (output) out.replacement();
                    output = true;
                    break;
                }
                // The escape's second byte is read again, and its third unless the input ended.
                i -= end ? 1 : 2;
                output = false;
                state = output_state;
                out.replacement();
                break;
            }
            }
        }
    });
}

}  // namespace kestrove::encoding
