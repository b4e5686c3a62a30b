// The strict JSON reader behind every record the launcher reads. One cursor
// over the whole document; the first fault stops everything and is described
// with the line and column where the reader was when it found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrove::json {

struct Fault {
    std::string message;
    // Byte offset whose line and column are reported. A fault of a record's
    // content has none until the record ends (see Reader::read_record).
    std::optional<std::size_t> at;
};

template <class T>
using Result = std::expected<T, Fault>;

struct Number {
    enum class Kind { positive, negative, floating };
    Kind kind = Kind::positive;
    std::uint64_t positive = 0;  // a whole number without sign
    std::int64_t negative = 0;   // a whole number below zero that fits 64 bits
    double floating = 0;         // everything else: fraction, exponent, -0, huge integers
};

// A value read whole whatever its type; only a scalar's content is kept.
struct AnyValue {
    enum class Kind { null, boolean, number, string, sequence, map };
    Kind kind = Kind::null;
    bool boolean = false;
    Number number;
    std::string text;
};

struct FieldSpec {
    std::string_view key;
    bool required = false;
};

struct RecordShape {
    std::string_view name;         // "struct ServerDynamic"
    std::string_view length_text;  // "struct ServerDynamic with 3 elements"
    std::span<const FieldSpec> fields;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Values of the plain types at the reader's place.
    [[nodiscard]] Result<std::string> read_string();
    [[nodiscard]] Result<bool> read_bool();
    [[nodiscard]] Result<std::uint8_t> read_u8();
    [[nodiscard]] Result<std::uint32_t> read_u32();
    [[nodiscard]] Result<double> read_f64();
    // Any well-formed value; arrays and objects count against the depth limit.
    [[nodiscard]] Result<AnyValue> read_any();
    // A value that may be null: true (and the null consumed) when it is.
    [[nodiscard]] Result<bool> read_null();

    // A JSON array; read_element is called once per element, at its start.
    [[nodiscard]] Result<void> read_sequence(std::string_view expected,
                                             const std::function<Result<void>()>& read_element);

    // A record in object or array form; read_field(i) reads field i's value.
    // Unknown keys are skipped, a repeated known key, a missing required
    // field or a short array is a fault.
    [[nodiscard]] Result<void> read_record(const RecordShape& shape,
                                           const std::function<Result<void>(std::size_t)>& read_field);

    // Skips one well-formed value of any depth without recursion.
    [[nodiscard]] Result<void> skip_value();

    // Only blanks may follow the document.
    [[nodiscard]] Result<void> end_of_document();

    // A fault in a record's content; it is placed when the record ends.
    static Fault content_fault(std::string message) { return Fault{std::move(message), std::nullopt}; }

    // The message, then " at line L column C".
    std::string describe(const Fault& fault) const;

private:
    std::optional<unsigned char> peek_non_blank();
    bool at_end() const { return index_ >= text_.size(); }
    unsigned char current() const { return static_cast<unsigned char>(text_[index_]); }
    Fault error(std::string message) const { return Fault{std::move(message), index_}; }
    Fault peek_error(std::string message) const;
    Fault placed(Fault fault) const;
    Fault invalid_type_here(std::string_view expected);
    [[nodiscard]] Result<void> expect_ident(std::string_view rest);

    [[nodiscard]] Result<std::string> parse_string_body();
    [[nodiscard]] Result<void> parse_escape(std::string& out);
    [[nodiscard]] Result<std::uint16_t> decode_hex_escape();
    [[nodiscard]] Result<void> skip_string_body();

    [[nodiscard]] Result<Number> parse_number(bool positive, std::size_t start);
    [[nodiscard]] Result<Number> parse_number_tail(bool positive, std::uint64_t significand, std::size_t start);
    [[nodiscard]] Result<Number> parse_fraction(std::size_t start);
    [[nodiscard]] Result<Number> parse_exponent(std::size_t start);
    [[nodiscard]] Result<Number> finish_floating(std::size_t start);
    [[nodiscard]] Result<Number> read_number_or_type_fault(std::string_view expected);

    bool enter_level();
    void leave_level() { ++remaining_depth_; }
    [[nodiscard]] Result<std::optional<unsigned char>> next_item(bool& first, char close);
    [[nodiscard]] Result<bool> next_element(bool& first);
    [[nodiscard]] Result<std::optional<std::string>> next_key(bool& first);
    [[nodiscard]] Result<void> parse_colon();
    [[nodiscard]] Result<void> read_container(bool list, const std::function<Result<void>()>& read_item);
    [[nodiscard]] Result<void> end_sequence();
    [[nodiscard]] Result<void> end_map();
    [[nodiscard]] Result<void> read_record_elements(const RecordShape& shape,
                                                    const std::function<Result<void>(std::size_t)>& read_field);
    [[nodiscard]] Result<void> read_record_members(const RecordShape& shape,
                                                   const std::function<Result<void>(std::size_t)>& read_field);

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = 128;
};

// Moves a value read into a record's field, or passes the fault on.
template <class Field, class Value>
[[nodiscard]] Result<void> assign(Field& field, Result<Value> value)
{
    if (!value) return std::unexpected(std::move(value.error()));
    field = std::move(*value);
    return {};
}

// Reads a record of type Record: read_field(record, i) reads field i.
template <class Record, class ReadField>
[[nodiscard]] Result<Record> read_record_into(Reader& reader, const RecordShape& shape, ReadField&& read_field)
{
    Record record{};
    auto done = reader.read_record(shape, [&](std::size_t field) { return read_field(record, field); });
    if (!done) return std::unexpected(std::move(done.error()));
    return record;
}

// Reads one whole document: the value, then nothing but blanks.
template <class T, class ReadValue>
[[nodiscard]] std::expected<T, std::string> read_document(std::string_view text, ReadValue&& read_value)
{
    Reader reader(text);
    Result<T> value = read_value(reader);
    if (!value) return std::unexpected(reader.describe(value.error()));
    if (auto end = reader.end_of_document(); !end) return std::unexpected(reader.describe(end.error()));
    return std::move(*value);
}

}  // namespace kestrove::json
