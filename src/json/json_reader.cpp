/*
 * Scans JSON text with the Reader's single cursor, index_ over text_: each routine starts at a
 * given place, moves index_ past what it consumes and returns a Fault at the first error. Strings
 * are either decoded (parse_string_body with parse_escape) or only checked (skip_string_body).
 * Numbers pass through parse_number, parse_number_tail, parse_fraction and parse_exponent, ending
 * in finish_floating. skip_value walks nested values with an explicit stack rather than recursion.
 * A fault made with error carries index_, one made with peek_error carries index_ + 1, and
 * describe turns either into a line and column.
 */
#include "json/json_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "json/json_text.h"
#include "text/ascii.h"
#include "text/unicode.h"

// Scanning: blanks, literals, strings, numbers, skipped values and the end of
// the document. The typed values and records are in json_values.cpp.
namespace kestrove::json {
namespace {

// Fault messages shared by several scanners; each text becomes the start of what describe returns.
constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view out_of_range = "number out of range";

// Only these four bytes count as blanks; anything else, form feed included, stops peek_non_blank.
bool is_blank(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// UTF-16 code unit ranges: D800–DBFF opens a surrogate pair and DC00–DFFF closes one.
bool is_surrogate_lead(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_surrogate_trail(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

Number floating(double value)
{
    Number number;
    number.kind = Number::Kind::floating;
    number.floating = value;
    return number;
}

// Decimal exponent of the leading digit of a number text that from_chars
// found out of range: at or above zero it overflowed, below it underflowed.
bool overflowed(std::string_view number)
{
    // The sign plays no part in the magnitude. For "1e400" the first digit sits just before the
    // point (lead 0) and the exponent is 400, so 400 >= 0 counts as overflow. For "0.001e-400" the
    // first non-zero digit is third after the point (lead -3), so -403 < 0 counts as underflow.
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    // With no exponent, e and point fall back to the text's length, so a plain integer's point is
    // its end.
    const std::size_t e = std::min(number.find_first_of("eE"), number.size());
    const std::size_t point = std::min(number.find('.'), e);
    const std::size_t first_digit = number.substr(0, e).find_first_of("123456789");
    long long exponent = 0;
    if (e < number.size()) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        // The running exponent is capped at 10^12 so that a very long exponent text cannot
        // overflow long long; the cap lies far beyond any double's range.
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    // lead is the power of ten of the first non-zero digit: point - first_digit - 1 when it stands
    // before the point, for example 2 for "123", and minus its distance past the point otherwise.
    const long long lead = first_digit < point ? static_cast<long long>(point - first_digit) - 1
                                               : -static_cast<long long>(first_digit - point);
    return lead + exponent >= 0;
}

}  // namespace

// Blanks passed over stay consumed; the next byte is returned without consuming it, and nullopt
// means the text has ended.
std::optional<unsigned char> Reader::peek_non_blank()
{
    while (!at_end() && is_blank(current())) ++index_;
    if (at_end()) return std::nullopt;
    return current();
}

Fault Reader::peek_error(std::string message) const
{
    // One past the byte at index_, so describe reports the peeked byte's own 1-based column;
    // clamping keeps an end-of-text fault inside the text.
    return Fault{std::move(message), std::min(text_.size(), index_ + 1)};
}

Fault Reader::placed(Fault fault) const
{
    // Gives a fault with no offset, as made by content_fault or invalid_type_here, the reader's
    // current place; an offset already set is kept.
    if (!fault.at) fault.at = index_;
    return fault;
}

std::string Reader::describe(const Fault& fault) const
{
    // The column is a count of bytes, not characters. For the text "{\n  x" with at 5, the last
    // newline is at 1, so the line starts at 2; the line is 2 and the column is 3, which is x's
    // 1-based column.
    const std::size_t at = std::min(fault.at.value_or(index_), text_.size());
    const std::string_view before = text_.substr(0, at);
    const std::size_t last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    const auto line = 1 + std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    return fault.message + " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

// The rest of true, false or null after its first letter.
Result<void> Reader::expect_ident(std::string_view rest)
{
    // Each byte is consumed before it is compared, so a mismatch is reported at the wrong byte's
    // column; "nul" at the end of the text is an EOF fault, while "nulx" is an ident fault.
    for (char expected : rest) {
        if (at_end()) return std::unexpected(error(std::string(eof_value)));
        if (text_[index_++] != expected) return std::unexpected(error("expected ident"));
    }
    return {};
}

// A fault naming what stands at the reader's place; a scalar is read whole
// first so that it can be described (and its own faults win).
Fault Reader::invalid_type_here(std::string_view expected)
{
    // For a scalar, found names its type and value, for example integer `5`. Containers are named
    // but not consumed, so their fault points at the bracket.
    std::string found;
    const unsigned char c = at_end() ? 0 : current();
    if (c == 'n' || c == 't' || c == 'f') {
        ++index_;
        const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
        if (auto spelt = expect_ident(rest); !spelt) return spelt.error();
        found = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
    } else if (c == '-' || is_digit(c)) {
        const std::size_t start = index_;
        if (c == '-') ++index_;
        // The minus is already consumed, so parsing starts at the first digit, while start keeps
        // the sign inside the number's text.
        auto number = parse_number(c != '-', start);
        if (!number) return number.error();
        switch (number->kind) {
        case Number::Kind::positive: found = "integer `" + std::to_string(number->positive) + "`"; break;
        case Number::Kind::negative: found = "integer `" + std::to_string(number->negative) + "`"; break;
        case Number::Kind::floating: found = "floating point `" + format_f64(number->floating) + "`"; break;
        }
    } else if (c == '"') {
        ++index_;
        auto text = parse_string_body();
        if (!text) return text.error();
        found = "string " + quote_for_message(*text);
    } else if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        return peek_error("expected value");
    }
    // placed sets the offset to where the scalar ended, or to the bracket for a container.
    return placed(Fault{"invalid type: " + found + ", expected " + std::string(expected), std::nullopt});
}

// After the opening quote; the text comes back unescaped and must be UTF-8.
Result<std::string> Reader::parse_string_body()
{
    // Plain runs are copied as slices from start; each escape flushes the run before it, and the
    // run restarts after the escape.
    std::string out;
    std::size_t start = index_;
    for (;;) {
        while (!at_end() && current() != '"' && current() != '\\' && current() >= 0x20) ++index_;
        // Bytes 0x80 and above pass the scan as part of a run; their UTF-8 form is checked only
        // once, at the closing quote.
        if (at_end()) return std::unexpected(error(std::string(eof_string)));
        if (current() == '"') {
            out.append(text_.substr(start, index_ - start));
            ++index_;
            // The check covers the whole decoded text, so a bad byte anywhere in the string faults
            // at the place after the closing quote.
            if (!is_valid_utf8(out)) return std::unexpected(error("invalid unicode code point"));
            return out;
        }
        if (current() == '\\') {
            out.append(text_.substr(start, index_ - start));
            ++index_;
            if (auto escaped = parse_escape(out); !escaped) return std::unexpected(escaped.error());
            start = index_;
            continue;
        }
        // The control byte is consumed first so that the fault shows that byte's own column.
        ++index_;
        return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
}

Result<std::uint16_t> Reader::decode_hex_escape()
{
    // With fewer than four bytes left, the cursor jumps to the end and the fault is an EOF one.
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        return std::unexpected(error(std::string(eof_string)));
    }
    int value = 0;
    bool valid = true;
    // All four bytes are consumed even when one is not a hex digit (a negative hex_value), so an
    // invalid escape is placed after them; the digits 00e9, for example, give 0xE9.
    for (int k = 0; k < 4; ++k) {
        const int digit = hex_value(static_cast<char>(current()));
        ++index_;
        valid = valid && digit >= 0;
        value = value * 16 + std::max(digit, 0);
    }
    if (!valid) return std::unexpected(error("invalid escape"));
    return static_cast<std::uint16_t>(value);
}

// After a backslash inside a string that is kept.
Result<void> Reader::parse_escape(std::string& out)
{
    if (at_end()) return std::unexpected(error(std::string(eof_string)));
    switch (text_[index_++]) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return std::unexpected(error("invalid escape"));
    }
    auto lead = decode_hex_escape();
    if (!lead) return std::unexpected(lead.error());
    if (is_surrogate_trail(*lead)) return std::unexpected(error("lone leading surrogate in hex escape"));
    if (!is_surrogate_lead(*lead)) {
        append_utf8(out, *lead);
        return {};
    }
    for (char expected : {'\\', 'u'}) {
        if (at_end()) return std::unexpected(error(std::string(eof_string)));
        if (text_[index_++] != expected) return std::unexpected(error("unexpected end of hex escape"));
    }
    auto trail = decode_hex_escape();
    if (!trail) return std::unexpected(trail.error());
    if (!is_surrogate_trail(*trail)) return std::unexpected(error("lone leading surrogate in hex escape"));
    // Joins the pair; for example, lead D83D and trail DE00 give 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    append_utf8(out, 0x10000 + ((static_cast<char32_t>(*lead) - 0xD800) << 10) + (*trail - 0xDC00));
    return {};
}

// After the opening quote of a string that is skipped: escapes are checked
// for form only.
Result<void> Reader::skip_string_body()
{
    for (;;) {
        while (!at_end() && current() != '"' && current() != '\\' && current() >= 0x20) ++index_;
        if (at_end()) return std::unexpected(error(std::string(eof_string)));
        if (current() == '"') {
            ++index_;
            return {};
        }
        if (current() != '\\')
            return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
        ++index_;
        if (at_end()) return std::unexpected(error(std::string(eof_string)));
        switch (text_[index_++]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u':
            if (auto unit = decode_hex_escape(); !unit) return std::unexpected(unit.error());
            break;
        default: return std::unexpected(error("invalid escape"));
        }
    }
}

// After the minus sign of a negative number; `start` is where the number's
// text begins (its sign included).
Result<Number> Reader::parse_number(bool positive, std::size_t start)
{
    // invalid_type_here also calls this for a number without a sign, with index_ and start both at
    // the first digit.
    if (at_end()) return std::unexpected(error(std::string(eof_value)));
    const unsigned char first = text_[index_++];
    if (first == '0') {
        // A leading zero may not be followed by another digit: "01" is an invalid number, placed
        // at the second digit.
        if (!at_end() && is_digit(current())) return std::unexpected(peek_error(std::string(invalid_number)));
        return parse_number_tail(positive, 0, start);
    }
    if (first < '1' || first > '9') return std::unexpected(error(std::string(invalid_number)));
    std::uint64_t significand = first - '0';
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (!at_end() && is_digit(current())) {
        const unsigned digit = current() - '0';
        // Tests significand * 10 + digit <= 2^64 - 1 without overflowing. With significand
        // 1844674407370955161, digit 5 still fits and gives the maximum, but digit 6 does not.
        if (significand > (max - digit) / 10) {
            // Past 64 bits a whole number is read as floating point.
            while (!at_end() && is_digit(current())) ++index_;
            if (!at_end() && current() == '.') return parse_fraction(start);
            if (!at_end() && (current() == 'e' || current() == 'E')) return parse_exponent(start);
            return finish_floating(start);
        }
        ++index_;
        significand = significand * 10 + digit;
    }
    return parse_number_tail(positive, significand, start);
}

Result<Number> Reader::parse_number_tail(bool positive, std::uint64_t significand, std::size_t start)
{
    if (!at_end() && current() == '.') return parse_fraction(start);
    if (!at_end() && (current() == 'e' || current() == 'E')) return parse_exponent(start);
    Number number;
    if (positive) {
        number.positive = significand;
        return number;
    }
    // -0 and whole numbers below -2^63 are floating point.
    if (significand == 0 || significand > (std::uint64_t{1} << 63)) return floating(-static_cast<double>(significand));
    number.kind = Number::Kind::negative;
    // Unsigned wrap-around gives the negative value: -5 becomes 2^64 - 5 and converts to -5, and
    // exactly 2^63 converts to the int64 minimum.
    number.negative = static_cast<std::int64_t>(std::uint64_t{0} - significand);
    return number;
}

// At the decimal point.
Result<Number> Reader::parse_fraction(std::size_t start)
{
    ++index_;
    const std::size_t first_digit = index_;
    while (!at_end() && is_digit(current())) ++index_;
    // A point needs at least one digit after it: "1." followed by other text is an invalid number,
    // and at the end of the text it is an EOF fault.
    if (index_ == first_digit) {
        if (!at_end()) return std::unexpected(peek_error(std::string(invalid_number)));
        return std::unexpected(peek_error(std::string(eof_value)));
    }
    if (!at_end() && (current() == 'e' || current() == 'E')) return parse_exponent(start);
    return finish_floating(start);
}

// At the e or E.
Result<Number> Reader::parse_exponent(std::size_t start)
{
    const std::size_t e = index_;
    ++index_;
    bool positive_exponent = true;
    // The sign is optional; the exponent then needs at least one digit.
    if (!at_end() && (current() == '+' || current() == '-')) positive_exponent = text_[index_++] == '+';
    if (at_end()) return std::unexpected(error(std::string(eof_value)));
    const unsigned char first = text_[index_++];
    if (!is_digit(first)) return std::unexpected(error(std::string(invalid_number)));
    std::int64_t exponent = first - '0';
    while (!at_end() && is_digit(current())) {
        exponent = exponent * 10 + (text_[index_++] - '0');
        // Past the int32 maximum the value is settled without from_chars. A non-zero significand
        // with a positive exponent is out of range. Anything else skips the remaining digits and
        // becomes zero with the number's sign, so 1e-9999999999 gives 0.0 and -0e9999999999 gives
        // -0.0.
        if (exponent > std::numeric_limits<std::int32_t>::max()) {
            // Looks for a non-zero digit in the text before the e, sign and point included.
            const bool zero = text_.substr(start, e - start).find_first_of("123456789") == std::string_view::npos;
            if (!zero && positive_exponent) return std::unexpected(error(std::string(out_of_range)));
            while (!at_end() && is_digit(current())) ++index_;
            return floating(text_[start] == '-' ? -0.0 : 0.0);
        }
    }
    return finish_floating(start);
}

// The value of the number text read so far, rounded to the nearest double.
Result<Number> Reader::finish_floating(std::size_t start)
{
    const std::string_view number = text_.substr(start, index_ - start);
    double value = 0;
    // from_chars reads the whole slice, minus sign included. overflowed splits an out-of-range
    // result into a fault when the value is too large and a signed zero when it is too small.
    const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (status == std::errc::result_out_of_range) {
        if (overflowed(number)) return std::unexpected(error(std::string(out_of_range)));
        value = number.front() == '-' ? -0.0 : 0.0;
    }
    return floating(value);
}

Result<void> Reader::skip_value()
{
    // The open containers, innermost last: a byte each, so any depth fits in
    // memory proportional to the document.
    std::string open;
    // Each pass reads one value. A scalar completes it; an opening bracket is pushed onto open,
    // and the next pass reads the first item or finds the close.
    for (;;) {
        auto peek = peek_non_blank();
        if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
        bool opened = false;
        switch (*peek) {
        case 'n': case 't': case 'f': {
            ++index_;
            const std::string_view rest = *peek == 'n' ? "ull" : *peek == 't' ? "rue" : "alse";
            if (auto spelt = expect_ident(rest); !spelt) return spelt;
            break;
        }
        case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            if (*peek == '-') ++index_;
            // After a lone minus at the end of the text, first is 0 and the number is invalid.
            const unsigned char first = at_end() ? 0 : current();
            if (!at_end()) ++index_;
            if (first == '0') {
                if (!at_end() && is_digit(current())) return std::unexpected(peek_error(std::string(invalid_number)));
            } else if (first >= '1' && first <= '9') {
                while (!at_end() && is_digit(current())) ++index_;
            } else {
                return std::unexpected(error(std::string(invalid_number)));
            }
            // Numbers are only checked for form here, so a skipped number is never out of range.
            if (!at_end() && current() == '.') {
                ++index_;
                const std::size_t first_digit = index_;
                while (!at_end() && is_digit(current())) ++index_;
                if (index_ == first_digit) return std::unexpected(peek_error(std::string(invalid_number)));
            }
            if (!at_end() && (current() == 'e' || current() == 'E')) {
                ++index_;
                if (!at_end() && (current() == '+' || current() == '-')) ++index_;
                const unsigned char digit = at_end() ? 0 : current();
                if (!at_end()) ++index_;
                if (!is_digit(digit)) return std::unexpected(error(std::string(invalid_number)));
                while (!at_end() && is_digit(current())) ++index_;
            }
            break;
        }
        case '"':
            ++index_;
            if (auto skipped = skip_string_body(); !skipped) return skipped;
            break;
        case '[': case '{':
            ++index_;
            open += static_cast<char>(*peek);
            opened = true;
            break;
        default: return std::unexpected(peek_error("expected value"));
        }
        if (open.empty()) return {};

        // After a value, close what ends here; then step to the next value.
        bool accept_comma = !opened;
        for (;;) {
            const char frame = open.back();
            auto next = peek_non_blank();
            if (!next) return std::unexpected(peek_error(std::string(frame == '[' ? eof_list : eof_object)));
            // A comma leads to the next item; "[1,]" then meets the bracket at the top of the
            // outer loop and fails with expected value.
            if (*next == ',' && accept_comma) {
                ++index_;
                break;
            }
            // A matching close pops one level and counts as a finished value of the level below,
            // so the loop repeats there.
            if ((*next == ']' && frame == '[') || (*next == '}' && frame == '{')) {
                ++index_;
                open.pop_back();
                if (open.empty()) return {};
                accept_comma = true;
                continue;
            }
            if (accept_comma)
                return std::unexpected(peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
            // Reached only right after an opening bracket when no close follows: what comes next
            // is the first item.
            break;
        }
        // In an object each item, the first as well as each one after a comma, is a string key and
        // a colon before its value. For {"a":[1]}, the key is read here, [ is pushed on the next
        // pass, 1 is read, and then ] and } close both levels.
        if (open.back() == '{') {
            auto quote = peek_non_blank();
            if (!quote) return std::unexpected(peek_error(std::string(eof_object)));
            if (*quote != '"') return std::unexpected(peek_error("key must be a string"));
            ++index_;
            if (auto key = skip_string_body(); !key) return key;
            auto colon = peek_non_blank();
            if (!colon) return std::unexpected(peek_error(std::string(eof_object)));
            if (*colon != ':') return std::unexpected(peek_error("expected `:`"));
            ++index_;
        }
    }
}

Result<void> Reader::end_of_document()
{
    // The trailing blanks are consumed, and any other byte is reported at its own column.
    if (peek_non_blank()) return std::unexpected(peek_error("trailing characters"));
    return {};
}

}  // namespace kestrove::json
