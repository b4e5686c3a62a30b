#include "http/mime_type.h"

#include <algorithm>

#include "text/ascii.h"

namespace kestrove::http {
namespace {

constexpr std::size_t end_of_text = std::string_view::npos;

// Not ASCII whitespace: a form feed is no blank here.
bool is_http_whitespace(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }
bool is_tab_or_space(char c) { return c == '\t' || c == ' '; }

bool is_token_byte(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != end_of_text;
}

bool is_quoted_string_byte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Tab, space, visible ASCII and every byte from 0x80 up pass; other control bytes and DEL
    // fail, so a value holding one is dropped.
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

// Empty text is no token, so "text/" and "/html" are refused.
bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_byte); }

std::string_view trim_end(std::string_view text, bool (*blank)(char))
{
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim(std::string_view text, bool (*blank)(char))
{
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    return trim_end(text, blank);
}

// `at` is on the opening quote; it ends past the closing one, or at the end
// of the text when none closes it. Gives the text between the quotes with
// its escapes taken out, or else the quoted string as it was written.
std::string collect_quoted_string(std::string_view text, std::size_t& at, bool extract_value)
{
    // start stays on the opening quote, so the unextracted form returned below keeps both quotes.
    const std::size_t start = at++;
    std::string value;
    while (at < text.size()) {
        const std::size_t stop = std::min(text.find_first_of("\"\\", at), text.size());
        value.append(text.substr(at, stop - at));
        at = stop;
        if (at == text.size()) break;
        const char quote_or_backslash = text[at++];
        if (quote_or_backslash == '"') break;
        // A backslash that ends the text is kept as a literal backslash.
        if (at == text.size()) {
            value += '\\';
            break;
        }
        value += text[at++];
    }
    if (extract_value) return value;
    return std::string(text.substr(start, at - start));
}

// The values of a header, split at the commas outside quoted strings.
std::vector<std::string> split_header_value(std::string_view text)
{
    std::vector<std::string> values;
    std::string value;
    std::size_t at = 0;
    for (;;) {
        // For `text/html;charset="a,b", text/plain` the comma inside the quotes stays in the first
        // value, so this gives two values, not three.
        const std::size_t stop = std::min(text.find_first_of("\",", at), text.size());
        value.append(text.substr(at, stop - at));
        at = stop;
        if (at < text.size() && text[at] == '"') {
            value += collect_quoted_string(text, at, false);
            // A quoted string that closes before the end goes back to scanning for the next comma
            // or quote.
            if (at < text.size()) continue;
        }
        // Empty input still gives one empty value, which parse_mime_type then refuses.
        values.emplace_back(trim(value, is_tab_or_space));
        value.clear();
        if (at == text.size()) return values;
        ++at;  // the comma
    }
}

}  // namespace

const std::string* MimeType::parameter(std::string_view name) const
{
    // Names compare exactly; stored names are lower-case, so callers pass lower-case names.
    for (const auto& [key, value] : parameters)
        if (key == name) return &value;
    return nullptr;
}

std::optional<MimeType> parse_mime_type(std::string_view text)
{
    text = trim(text, is_http_whitespace);
    std::size_t at = std::min(text.find('/'), text.size());
    const std::string_view type = text.substr(0, at);
    // Text with no '/' leaves at equal to the size and is refused.
    if (!is_token(type) || at == text.size()) return std::nullopt;
    ++at;
    const std::size_t subtype_end = std::min(text.find(';', at), text.size());
    // Only the end is trimmed, so "text/ html" fails the token check.
    const std::string_view subtype = trim_end(text.substr(at, subtype_end - at), is_http_whitespace);
    if (!is_token(subtype)) return std::nullopt;
    MimeType mime{.type = ascii_lower(type), .subtype = ascii_lower(subtype), .parameters = {}};

    at = subtype_end;
    while (at < text.size()) {
        ++at;  // the ';'
        while (at < text.size() && is_http_whitespace(text[at])) ++at;
        const std::size_t name_end = std::min(text.find_first_of(";=", at), text.size());
        std::string name = ascii_lower(text.substr(at, name_end - at));
        at = name_end;
        if (at < text.size()) {
            // A name with no '=' before the next ';' is dropped.
            if (text[at] == ';') continue;
            ++at;  // the '='
        }
        // A trailing name, or a name whose '=' ends the text, ends the parameters.
        if (at == text.size()) break;

        std::string value;
        if (text[at] == '"') {
            value = collect_quoted_string(text, at, true);
            // Whatever follows the closing quote up to the next ';' is dropped.
            at = std::min(text.find(';', at), text.size());
        } else {
            const std::size_t value_end = std::min(text.find(';', at), text.size());
            value = trim_end(text.substr(at, value_end - at), is_http_whitespace);
            at = value_end;
            // An empty unquoted value is skipped, while a quoted "" is kept.
            if (value.empty()) continue;
        }
        // Because of this duplicate check the first charset in `charset=a;charset=b` wins.
        if (is_token(name) && std::ranges::all_of(value, is_quoted_string_byte) && !mime.parameter(name))
            mime.parameters.emplace_back(std::move(name), std::move(value));
    }
    return mime;
}

std::optional<MimeType> extract_mime_type(std::string_view content_type)
{
    std::optional<MimeType> mime;
    // The charset of the first value of the current essence, which later
    // values of that essence without a charset of their own take over.
    std::optional<std::string> charset;
    std::string essence;
    for (const std::string& value : split_header_value(content_type)) {
        std::optional<MimeType> parsed = parse_mime_type(value);
        if (!parsed || parsed->essence() == "*/*") continue;
        mime = std::move(parsed);
        // `text/html;charset=gbk, text/html` ends with charset gbk, while `text/html;charset=gbk,
        // text/plain` ends with none.
        if (mime->essence() != essence) {
            charset.reset();
            if (const std::string* own = mime->parameter("charset")) charset = *own;
            essence = mime->essence();
        } else if (charset && !mime->parameter("charset")) {
            mime->parameters.emplace_back("charset", *charset);
        }
    }
    return mime;
}

std::optional<std::string> content_type_charset(std::string_view content_type)
{
    const std::optional<MimeType> mime = extract_mime_type(content_type);
    if (!mime) return std::nullopt;
    if (const std::string* charset = mime->parameter("charset")) return *charset;
    return std::nullopt;
}

}  // namespace kestrove::http
