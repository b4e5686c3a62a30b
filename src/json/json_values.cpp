/*
 * Reader methods that read typed values and containers on top of the scanner's peek_non_blank,
 * parse_number, parse_string_body and expect_ident. Most readers peek past blanks first, so end of
 * input gives the EOF fault and a wrong first byte gives a type fault naming what was expected.
 * Containers go through next_item for commas and closing marks, and through enter_level and
 * leave_level for depth. Their end is read even after a content fault, and first_fault then
 * chooses which fault is returned. Records match object keys to shape fields by name and skip
 * unknown ones.
 */
#include <limits>
#include <vector>

#include "json/json_reader.h"
#include "json/json_text.h"

// Typed values, sequences and records on top of the scanner.
namespace kestrove::json {
namespace {

// Used wherever a value should start but no byte is left.
constexpr std::string_view eof_value = "EOF while parsing a value";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A fault raised while reading a container comes first; otherwise the
// container's own end decides. Content faults are placed after that end.
[[nodiscard]] Result<void> first_fault(Result<void> inner, Result<void> end, const std::function<Fault(Fault)>& place)
{
    // An inner fault goes through place and wins even when the end also failed. Both callers pass
    // the Reader's placed as place. Otherwise end is returned as it is, success or fault.
    if (!inner) return std::unexpected(place(std::move(inner.error())));
    return end;
}

}  // namespace

// Decrements the depth budget before testing it. With remaining_depth_ at 3, two nested entries
// succeed (at 2 and 1) and the third fails at 0. The counter goes down even when the check fails.
bool Reader::enter_level()
{
    return --remaining_depth_ > 0;
}

// A leading minus is consumed and parse_number is told the number is not positive, while start
// stays at the minus.
Result<Number> Reader::read_number_or_type_fault(std::string_view expected)
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    const std::size_t start = index_;
    if (*peek == '-') {
        ++index_;
        return parse_number(false, start);
    }
    if (is_digit(*peek)) return parse_number(true, start);
    // Anything else, such as a quote or bracket, is a type fault naming expected ("u8", "u32" or
    // "f64" from the callers here).
    return std::unexpected(invalid_type_here(expected));
}

Result<std::string> Reader::read_string()
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    if (*peek != '"') return std::unexpected(invalid_type_here("a string"));
    // The opening quote is consumed here; parse_string_body reads the rest of the string.
    ++index_;
    return parse_string_body();
}

Result<bool> Reader::read_bool()
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    if (*peek != 't' && *peek != 'f') return std::unexpected(invalid_type_here("a boolean"));
    ++index_;
    // The first letter is already consumed, so only the rest of the word is matched; peek still
    // holds that letter and decides the result.
    if (auto spelt = expect_ident(*peek == 't' ? "rue" : "alse"); !spelt) return std::unexpected(spelt.error());
    return *peek == 't';
}

namespace {

// Fits a parsed number into an unsigned type, or returns a fault passed through place. For u8, 200
// gives 200, while 300 is above 255 and gives "invalid value: integer `300`, expected u8". Any
// negative integer fails the same way. A float such as 1.5 gives "invalid type: floating point
// `1.5`, expected u8".
template <class Unsigned>
[[nodiscard]] Result<Unsigned> narrow(const Number& number, std::string_view expected,
                                      const std::function<Fault(Fault)>& place)
{
    const std::string tail = ", expected " + std::string(expected);
    switch (number.kind) {
    case Number::Kind::positive:
        if (number.positive <= std::numeric_limits<Unsigned>::max()) return static_cast<Unsigned>(number.positive);
        return std::unexpected(place({"invalid value: integer `" + std::to_string(number.positive) + "`" + tail, {}}));
    case Number::Kind::negative:
        return std::unexpected(place({"invalid value: integer `" + std::to_string(number.negative) + "`" + tail, {}}));
    case Number::Kind::floating: break;
    }
    return std::unexpected(place({"invalid type: floating point `" + format_f64(number.floating) + "`" + tail, {}}));
}

}  // namespace

Result<std::uint8_t> Reader::read_u8()
{
    auto number = read_number_or_type_fault("u8");
    if (!number) return std::unexpected(number.error());
    // The lambda lets narrow attach the Reader's placement to its faults without being a member.
    return narrow<std::uint8_t>(*number, "u8", [this](Fault fault) { return placed(std::move(fault)); });
}

Result<std::uint32_t> Reader::read_u32()
{
    auto number = read_number_or_type_fault("u32");
    if (!number) return std::unexpected(number.error());
    return narrow<std::uint32_t>(*number, "u32", [this](Fault fault) { return placed(std::move(fault)); });
}

// Integers are accepted and converted to double; integers beyond 2^53 round to the nearest
// representable double.
Result<double> Reader::read_f64()
{
    auto number = read_number_or_type_fault("f64");
    if (!number) return std::unexpected(number.error());
    switch (number->kind) {
    case Number::Kind::positive: return static_cast<double>(number->positive);
    case Number::Kind::negative: return static_cast<double>(number->negative);
    case Number::Kind::floating: break;
    }
    return number->floating;
}

// Returns false without consuming anything at end of input or when the next byte is not n, leaving
// the value for the caller's own reader. Returns true only after the whole word null is consumed.
Result<bool> Reader::read_null()
{
    auto peek = peek_non_blank();
    if (!peek || *peek != 'n') return false;
    ++index_;
    if (auto spelt = expect_ident("ull"); !spelt) return std::unexpected(spelt.error());
    return true;
}

// Reads any value for its kind only. A container's contents are read recursively and checked but
// not kept, and the result records just whether it was a sequence or a map.
Result<AnyValue> Reader::read_any()
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    AnyValue value;
    switch (*peek) {
    case 'n': case 't': case 'f': {
        ++index_;
        if (auto spelt = expect_ident(*peek == 'n' ? "ull" : *peek == 't' ? "rue" : "alse"); !spelt)
            return std::unexpected(spelt.error());
        // For null, boolean ends up false because the peeked letter is n.
        value.kind = *peek == 'n' ? AnyValue::Kind::null : AnyValue::Kind::boolean;
        value.boolean = *peek == 't';
        return value;
    }
    case '"': {
        ++index_;
        auto text = parse_string_body();
        if (!text) return std::unexpected(text.error());
        value.kind = AnyValue::Kind::string;
        value.text = std::move(*text);
        return value;
    }
    case '[': case '{': {
        const bool list = *peek == '[';
        auto items = read_container(list, [this]() -> Result<void> {
            auto item = read_any();
            if (!item) return std::unexpected(std::move(item.error()));
            return {};
        });
        if (!items) return std::unexpected(std::move(items.error()));
        value.kind = list ? AnyValue::Kind::sequence : AnyValue::Kind::map;
        return value;
    }
    default: break;
    }
    // Same sign handling as read_number_or_type_fault, done inline because the peeked byte has
    // already decided this is a number.
    if (*peek == '-' || is_digit(*peek)) {
        const std::size_t start = index_;
        if (*peek == '-') ++index_;
        auto number = parse_number(*peek != '-', start);
        if (!number) return std::unexpected(number.error());
        value.kind = AnyValue::Kind::number;
        value.number = *number;
        return value;
    }
    return std::unexpected(peek_error("expected value"));
}

// Past the comma before the next element or member: its first byte, or none
// when `close` ends the container.
Result<std::optional<unsigned char>> Reader::next_item(bool& first, char close)
{
    // The first call sees either the closing mark (an empty container) or the first item. Later
    // calls need a comma before each item, so [1 2] faults with expected `,` or `]`, and [1,] with
    // trailing comma. The closing mark is peeked, never consumed, so end_sequence or end_map can
    // consume it.
    const bool list = close == ']';
    auto peek = peek_non_blank();
    if (peek == close) return std::nullopt;
    if (peek == ',' && !first) {
        ++index_;
        peek = peek_non_blank();
    } else if (peek) {
        if (!first) return std::unexpected(peek_error(list ? "expected `,` or `]`" : "expected `,` or `}`"));
        first = false;
    } else {
        return std::unexpected(peek_error(list ? "EOF while parsing a list" : "EOF while parsing an object"));
    }
    // A comma at end of input gives the value EOF fault rather than the container's.
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    if (*peek == close) return std::unexpected(peek_error("trailing comma"));
    return peek;
}

Result<bool> Reader::next_element(bool& first)
{
    auto next = next_item(first, ']');
    if (!next) return std::unexpected(std::move(next.error()));
    // True while another element follows; false at the closing bracket.
    return next->has_value();
}

// Before a member: its key, or none at the closing brace.
Result<std::optional<std::string>> Reader::next_key(bool& first)
{
    auto next = next_item(first, '}');
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return std::nullopt;
    // A member must begin with a quote; the quote is then consumed and the key is read as a string
    // body.
    if (**next != '"') return std::unexpected(peek_error("key must be a string"));
    ++index_;
    auto key = parse_string_body();
    if (!key) return std::unexpected(key.error());
    return std::optional<std::string>(std::move(*key));
}

Result<void> Reader::parse_colon()
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*peek != ':') return std::unexpected(peek_error("expected `:`"));
    ++index_;
    return {};
}

// Expects the closing bracket where the contents stopped. A comma there followed by ] is a
// trailing comma. Any other byte is trailing characters, for example when an array-form record has
// more elements than fields.
Result<void> Reader::end_sequence()
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error("EOF while parsing a list"));
    if (*peek == ']') {
        ++index_;
        return {};
    }
    if (*peek == ',') {
        ++index_;
        if (peek_non_blank() == ']') return std::unexpected(peek_error("trailing comma"));
    }
    return std::unexpected(peek_error("trailing characters"));
}

Result<void> Reader::end_map()
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error("EOF while parsing an object"));
    if (*peek == '}') {
        ++index_;
        return {};
    }
    // Any comma here counts as a trailing comma, whatever follows it.
    return std::unexpected(peek_error(*peek == ',' ? "trailing comma" : "trailing characters"));
}

// At the opening bracket or brace; read_item reads each element, or each
// member's value after its key and colon.
Result<void> Reader::read_container(bool list, const std::function<Result<void>()>& read_item)
{
    // Depth is checked before the opening bracket or brace is consumed.
    if (!enter_level()) return std::unexpected(peek_error("recursion limit exceeded"));
    ++index_;
    Result<void> items;
    // first tracks whether a comma is due; items keeps the first fault, and the loop stops on it.
    for (bool first = true;;) {
        if (list) {
            auto more = next_element(first);
            if (!more) { items = std::unexpected(std::move(more.error())); break; }
            if (!*more) break;
        } else {
            auto key = next_key(first);
            if (!key) { items = std::unexpected(std::move(key.error())); break; }
            if (!*key) break;
            if (items = parse_colon(); !items) break;
        }
        if (items = read_item(); !items) break;
    }
    // Depth is restored before the end is read, pairing the successful enter_level.
    leave_level();
    // The end is read even after an item fault; first_fault then prefers the item fault.
    auto end = list ? end_sequence() : end_map();
    return first_fault(std::move(items), std::move(end), [this](Fault fault) { return placed(std::move(fault)); });
}

Result<void> Reader::read_sequence(std::string_view expected, const std::function<Result<void>()>& read_element)
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    if (*peek != '[') return std::unexpected(invalid_type_here(expected));
    return read_container(true, read_element);
}

Result<void> Reader::read_record(const RecordShape& shape, const std::function<Result<void>(std::size_t)>& read_field)
{
    auto peek = peek_non_blank();
    if (!peek) return std::unexpected(peek_error(std::string(eof_value)));
    // A record may be an array of its fields in shape order or an object keyed by field names;
    // anything else is a type fault naming the record.
    if (*peek != '[' && *peek != '{') return std::unexpected(invalid_type_here(shape.name));
    if (!enter_level()) return std::unexpected(peek_error("recursion limit exceeded"));
    ++index_;
    const bool array_form = *peek == '[';
    auto fields = array_form ? read_record_elements(shape, read_field) : read_record_members(shape, read_field);
    leave_level();
    // The end is read even after a fault: a content fault is reported where
    // the record ends (just past its closing bracket or brace).
    auto end = array_form ? end_sequence() : end_map();
    return first_fault(std::move(fields), std::move(end), [this](Fault fault) { return placed(std::move(fault)); });
}

// Reads fields in shape order. At the closing bracket, a missing required field faults with the
// count read so far: [1] for two required fields gives invalid length 1. A missing optional field
// is passed over, and later next_element calls keep seeing the bracket without consuming it.
// Elements beyond the fields are left for end_sequence.
Result<void> Reader::read_record_elements(const RecordShape& shape,
                                          const std::function<Result<void>(std::size_t)>& read_field)
{
    bool first = true;
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        auto more = next_element(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) {
            if (shape.fields[i].required)
                return std::unexpected(content_fault("invalid length " + std::to_string(i) + ", expected " +
                                                     std::string(shape.length_text)));
            continue;
        }
        if (auto field = read_field(i); !field) return field;
    }
    return {};
}

Result<void> Reader::read_record_members(const RecordShape& shape,
                                         const std::function<Result<void>(std::size_t)>& read_field)
{
    // seen marks the fields given so far, for duplicate keys and for the required check at the
    // end.
    std::vector<bool> seen(shape.fields.size(), false);
    for (bool first = true;;) {
        auto key = next_key(first);
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        std::size_t i = 0;
        while (i < shape.fields.size() && shape.fields[i].key != **key) ++i;
        if (i == shape.fields.size()) {
            if (auto colon = parse_colon(); !colon) return colon;
            if (auto skipped = skip_value(); !skipped) return skipped;
            continue;
        }
        // A duplicate key faults before its value is read.
        if (seen[i]) return std::unexpected(content_fault("duplicate field `" + **key + "`"));
        seen[i] = true;
        if (auto colon = parse_colon(); !colon) return colon;
        if (auto field = read_field(i); !field) return field;
    }
    // Runs at the closing brace, which is not yet consumed; the first required field in shape
    // order that never appeared is named.
    for (std::size_t i = 0; i < shape.fields.size(); ++i)
        if (shape.fields[i].required && !seen[i])
            return std::unexpected(content_fault("missing field `" + std::string(shape.fields[i].key) + "`"));
    return {};
}

}  // namespace kestrove::json
