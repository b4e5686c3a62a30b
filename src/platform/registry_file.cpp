/*
 * Parses a Registry Editor 5.00 export into keys, each found by an id built from its hive prefix
 * and lower-cased path, and answers lookups on them. parse decodes the text, skips blank lines to
 * the header, joins continued lines, and then reads each line either as a key header, which
 * chooses the current key, or as a value line, which sets or deletes a value in that key. Values
 * are kept as a type plus the bytes the registry would hold (UTF-16LE for text), so
 * registry_value_text and registry_value_dword decode parsed and stored data alike. Value lines
 * with no valid current key are dropped.
 */
#include "platform/registry_file.h"

#include <array>
#include <optional>
#include <utility>

#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove::platform {
namespace {

constexpr std::string_view header_line = "Windows Registry Editor Version 5.00";

struct HiveName {
    std::string_view name;
    RegistryHive hive;
};

// Only these long hive names are recognised, after ASCII lower-casing; a header with any other
// hive defines nothing.
constexpr std::array<HiveName, 3> hive_names{{
    {"hkey_local_machine", RegistryHive::local_machine},
    {"hkey_current_user", RegistryHive::current_user},
    {"hkey_classes_root", RegistryHive::classes_root},
}};

// These prefixes exist only inside ids; parse and key both build ids through key_id, so they
// agree.
std::string_view hive_prefix(RegistryHive hive)
{
    switch (hive) {
    case RegistryHive::local_machine: return "hklm";
    case RegistryHive::current_user: return "hkcu";
    case RegistryHive::classes_root: return "hkcr";
    }
    return "";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The file as UTF-8 text, whatever encoding regedit or a person used; only
// UTF-16 needs a converted copy, kept in `storage`.
std::string_view decode_file(std::string_view bytes, std::string& storage)
{
    // A UTF-16 byte order mark means the whole file is converted, without the mark.
    if (bytes.starts_with("\xFF\xFE")) {
        storage = utf16_to_utf8(utf16_units(bytes.substr(2)));
        return storage;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

// The lines one by one (a line feed, a carriage return or both end one), so
// that a file of millions of empty lines costs no list of them.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> next()
    {
        if (rest_.empty()) return std::nullopt;
        const std::size_t end = rest_.find_first_of("\r\n");
        if (end == std::string_view::npos) return std::exchange(rest_, std::string_view{});
        const std::string_view line = rest_.substr(0, end);
        // "\r\n" ends one line, but "\n\r" ends two, with an empty line between them, which parse
        // skips.
        const std::size_t after = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n' ? end + 2 : end + 1;
        rest_.remove_prefix(after);
        return line;
    }

private:
    std::string_view rest_;
};

// Where the line's last character other than a blank stands, if any. Only
// the blanks at the end are looked at, so a long line that goes on over
// many others is not read again for each of them.
std::optional<std::size_t> last_non_blank(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && is_blank(text[end - 1])) --end;
    if (end == 0) return std::nullopt;
    return end - 1;
}

// A key path as stored and looked up: hive, backslash, lower-cased path
// without a trailing backslash.
std::string key_id(RegistryHive hive, std::string_view path)
{
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // For example, current_user with "Software\X\" gives "hkcu\software\x"; an empty path gives
    // "hkcu", the hive itself.
    std::string id(hive_prefix(hive));
    if (!path.empty()) {
        id += '\\';
        id += to_lower_full(path);
    }
    return id;
}

std::optional<std::string> parse_key_header(std::string_view line)
{
    // "[HIVE\path]"; a "[-...]" header deletes a key, so defines nothing.
    const std::size_t close = line.rfind(']');
    // rfind keeps any ']' inside the name; text after the last ']' is ignored.
    if (close == std::string_view::npos || close < 1) return std::nullopt;
    std::string_view name = line.substr(1, close - 1);
    if (name.starts_with('-')) return std::nullopt;
    const std::size_t slash = name.find('\\');
    const std::string hive = ascii_lower(name.substr(0, slash));
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    for (const auto& known : hive_names)
        if (hive == known.name) return key_id(known.hive, path);
    return std::nullopt;
}

// A quoted text with regedit's two escapes, \\ and \"; `text` starts after
// the opening quote and is advanced past the closing one.
std::optional<std::string> parse_quoted(std::string_view& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return out;
        }
        // Only these two are escapes; a backslash before any other character is kept, so a\nb
        // stays four characters.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
            continue;
        }
        out += c;
    }
    // With no closing quote, the whole line is dropped.
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    text = trim_blanks(text);
    // An empty list is a value with no bytes.
    if (text.empty()) return bytes;
    if (text.back() == ',') text.remove_suffix(1);
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view token = trim_blanks(text.substr(0, comma));
        // Each token holds one or two hex digits; "01, ab,ff," gives 01 ab ff, while an empty
        // token (",,") or a longer one makes the whole value malformed.
        if (token.empty() || token.size() > 2) return std::nullopt;
        int value = 0;
        for (char c : token) {
            const int digit = hex_value(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        if (comma == std::string_view::npos) return bytes;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::uint32_t> parse_hex_number(std::string_view text, std::size_t max_digits)
{
    // At most 8 digits keeps the value within 32 bits, so it cannot overflow.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hex_value(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Quoted text is stored as the registry stores REG_SZ data: UTF-16LE with a closing NUL unit,
// which registry_value_text strips again.
std::vector<std::uint8_t> utf16le_with_nul(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : utf8_to_utf16(text)) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

enum class DataKind { value, deletion, malformed };

struct ParsedData {
    DataKind kind = DataKind::malformed;
    RegistryValue value;
};

ParsedData parse_data(std::string_view text)
{
    ParsedData parsed;
    text = trim_blanks(text);
    if (text == "-") {
        parsed.kind = DataKind::deletion;
        return parsed;
    }
    if (text.starts_with('"')) {
        text.remove_prefix(1);
        auto content = parse_quoted(text);
        if (!content || !trim_blanks(text).empty()) return parsed;
        parsed.value = {reg_sz, utf16le_with_nul(*content)};
        parsed.kind = DataKind::value;
        return parsed;
    }
    // Lower-casing only the first 16 characters is enough to match the prefixes; the data itself
    // is read from the unchanged text.
    const std::string lowered = ascii_lower(text.substr(0, std::min<std::size_t>(text.size(), 16)));
    if (lowered.starts_with("dword:")) {
        const auto number = parse_hex_number(text.substr(6), 8);
        if (!number) return parsed;
        // Stored little-endian: dword:0000002a gives the bytes 2a 00 00 00.
        parsed.value = {reg_dword, {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                                    static_cast<std::uint8_t>(*number >> 16), static_cast<std::uint8_t>(*number >> 24)}};
        parsed.kind = DataKind::value;
        return parsed;
    }
    // "hex:" means REG_BINARY; "hex(N):" takes N, read as hex, as the type, so hex(7): gives type
    // 7.
    std::uint32_t type = reg_binary;
    std::size_t data_start = 0;
    if (lowered.starts_with("hex:")) {
        data_start = 4;
    } else if (lowered.starts_with("hex(")) {
        const std::size_t close = text.find("):");
        if (close == std::string_view::npos) return parsed;
        const auto number = parse_hex_number(text.substr(4, close - 4), 8);
        if (!number) return parsed;
        type = *number;
        data_start = close + 2;
    } else {
        return parsed;
    }
    auto bytes = parse_hex_bytes(text.substr(data_start));
    if (!bytes) return parsed;
    parsed.value = {type, std::move(*bytes)};
    parsed.kind = DataKind::value;
    return parsed;
}

void parse_value_line(std::string_view line, RegistryValues& values)
{
    std::string name;
    // '@' is the default value, stored under the empty name, which read_text's empty name finds.
    if (line.starts_with('@')) {
        line.remove_prefix(1);
    } else {
        line.remove_prefix(1);  // the opening quote
        auto quoted = parse_quoted(line);
        if (!quoted) return;
        // Names are lower-cased here, as find_value lower-cases the name it looks up.
        name = to_lower_full(*quoted);
    }
    line = trim_blanks(line);
    if (!line.starts_with('=')) return;
    ParsedData data = parse_data(line.substr(1));
    // A malformed line changes nothing; a later line for the same name replaces the earlier value.
    if (data.kind == DataKind::deletion) values.erase(name);
    else if (data.kind == DataKind::value) values[name] = std::move(data.value);
}

}  // namespace

RegistryFile RegistryFile::parse(std::string_view bytes)
{
    RegistryFile file;
    std::string storage;
    Lines lines(decode_file(bytes, storage));

    std::optional<std::string_view> header;
    // Any first non-blank line other than the exact header, such as an older REGEDIT4 one, gives
    // an empty registry.
    while ((header = lines.next()) && trim_blanks(*header).empty()) {}
    if (!header || trim_blanks(*header) != header_line) return file;

    RegistryValues* current = nullptr;
    std::string logical;
    while (const auto first = lines.next()) {
        std::string_view line = *first;
        // Long hex values go on over lines that end with a backslash.
        std::optional<std::size_t> last = last_non_blank(line);
        if (last && line[*last] == '\\') {
            logical.assign(line);
            std::optional<std::string_view> next;
            // Each line whose last non-blank character is a backslash is joined to the next: the
            // backslash and the blanks after it are cut, and the next line's leading blanks are
            // dropped, so "hex:01,\" then "  02" become "hex:01,02". If the file ends first, the
            // backslash stays and the hex value fails.
            while (last && logical[*last] == '\\' && (next = lines.next())) {
                logical.resize(*last);
                std::string_view rest = *next;
                while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
                logical += rest;
                last = last_non_blank(logical);
            }
            line = logical;
        }
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        // Comment lines start with ';' after any leading blanks.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto id = parse_key_header(line);
            // A deletion or unknown header sets no current key, so its values do not fall into the
            // previous one. Indexing creates the key even when it has no values, and a repeated
            // header reopens the same key.
            current = id ? &file.keys_[*id] : nullptr;
            continue;
        }
        if (current != nullptr && (line.front() == '@' || line.front() == '"')) parse_value_line(line, *current);
    }
    return file;
}

std::optional<RegistryValues> RegistryFile::key(RegistryHive hive, std::string_view path) const
{
    const std::string id = key_id(hive, path);
    if (auto found = keys_.find(id); found != keys_.end()) return found->second;
    // A key named only as the parent of others exists too, without values;
    // the hive itself always exists.
    if (id.find('\\') == std::string::npos) return RegistryValues{};
    const std::string prefix = id + '\\';
    // In sorted order the first id at or after "id\" starts with it whenever any descendant
    // exists; asking for "hkcu\software" when only "hkcu\software\x" is defined gives an empty
    // key.
    if (auto next = keys_.lower_bound(prefix); next != keys_.end() && next->first.starts_with(prefix))
        return RegistryValues{};
    return std::nullopt;
}

std::optional<std::string> registry_value_text(const RegistryValue& value)
{
    if (value.type != reg_sz && value.type != reg_expand_sz && value.type != reg_multi_sz) return std::nullopt;
    std::u16string units = utf16_units({reinterpret_cast<const char*>(value.data.data()), value.data.size()});
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    if (value.type == reg_multi_sz)
        for (char16_t& unit : units)
            if (unit == u'\0') unit = u'\n';
    return utf16_to_utf8(units);
}

std::optional<std::uint32_t> registry_value_dword(const RegistryValue& value)
{
    // Exactly four bytes are needed; 2a 00 00 00 gives 42.
    if (value.type != reg_dword || value.data.size() != 4) return std::nullopt;
    return std::uint32_t{value.data[0]} | std::uint32_t{value.data[1]} << 8 | std::uint32_t{value.data[2]} << 16 |
           std::uint32_t{value.data[3]} << 24;
}

}  // namespace kestrove::platform
