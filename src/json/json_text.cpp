#include "json/json_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "text/unicode.h"

namespace kestrove::json {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// The binary search below needs these ranges sorted by first and not overlapping.
constexpr CodeRange escaped_ranges[] = {
#include "json_escape_ranges.inc"
};

bool needs_unicode_escape(char32_t code)
{
    // upper_bound finds the first range that starts after code, so only the range just before it
    // can contain code.
    const auto* after = std::upper_bound(std::begin(escaped_ranges), std::end(escaped_ranges), code,
                                         [](char32_t value, const CodeRange& range) { return value < range.first; });
    return after != std::begin(escaped_ranges) && code <= std::prev(after)->last;
}

// Decodes one UTF-8 sequence at text[i]; a broken one yields its first byte
// as a code point so nothing is ever lost or read past the end.
char32_t decode_at(std::string_view text, std::size_t& i)
{
    const Utf8Step step = decode_utf8_step(text.substr(i));
    // A broken sequence advances one byte, so the loop in quote_for_message always makes progress.
    if (!step.code) return static_cast<unsigned char>(text[i++]);
    i += step.length;
    return *step.code;
}

void append_hex_escape(std::string& out, char32_t code)
{
    std::array<char, 8> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::uint32_t>(code), 16).ptr;
    out += "\\u{";
    out.append(digits.data(), end);
    out += '}';
}

}  // namespace

std::string format_f64(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out = std::signbit(value) ? "-" : "";
    // Zero keeps its sign, so -0.0 prints as -0.0.
    if (value == 0) return out + "0.0";

    // Shortest digits in scientific form, e.g. "1.25e+01".
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                   std::chars_format::scientific).ptr;
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    // The plus is stripped first because from_chars takes a minus but not a plus.
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    // point counts the digits before the decimal point. 100 has digits 1 and point 3, so it pads
    // to 100.0; 12.5 splits 125 at 2; 0.001 has point -2 and gives 0.001. 1e20 (point 21) and
    // 1.5e-7 (point -6) take the exponent form, giving 1e20 and 1.5e-7.
    if (point >= length && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(exponent);
    }
    return out;
}

std::string quote_for_message(std::string_view utf8)
{
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const char32_t code = decode_at(utf8, i);
        // Common control characters, the backslash and the quote get short escapes. Other code
        // points are looked up in the range table, and those not in it are copied as their
        // original bytes.
        switch (code) {
        case U'\0': out += "\\0"; continue;
        case U'\t': out += "\\t"; continue;
        case U'\r': out += "\\r"; continue;
        case U'\n': out += "\\n"; continue;
        case U'\\': out += "\\\\"; continue;
        case U'"': out += "\\\""; continue;
        default: break;
        }
        if (needs_unicode_escape(code))
            append_hex_escape(out, code);
        else
            out.append(utf8.substr(start, i - start));
    }
    out += '"';
    return out;
}

}  // namespace kestrove::json
