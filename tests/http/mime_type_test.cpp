#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http.h"
#include "http/mime_type.h"
#include "process_runner.h"
#include "text/ascii.h"
#include "temp_dir.h"

namespace kestrove::http {

void PrintTo(const MimeType& mime, std::ostream* out)
{
    *out << mime.type << "/" << mime.subtype;
    for (const auto& [name, value] : mime.parameters) *out << " [" << name << "=" << value << "]";
}

}  // namespace kestrove::http

namespace kestrove {
namespace {

using http::MimeType;

using Parameters = std::vector<std::pair<std::string, std::string>>;

std::optional<MimeType> mime(std::string type, std::string subtype, Parameters parameters = {})
{
    return MimeType{.type = std::move(type), .subtype = std::move(subtype), .parameters = std::move(parameters)};
}

const std::optional<MimeType> failure = std::nullopt;

struct MimeCase {
    std::string text;
    std::optional<MimeType> mime;
};

TEST(ParseMimeType, ReadsTypeSubtypeAndParametersAsBrowsersDo)
{
    const MimeCase cases[] = {
        {"text/plain", mime("text", "plain")},
        {"Text/HTML;Charset=\"UTF-8\"", mime("text", "html", {{"charset", "UTF-8"}})},
        {"TEXT/PLAIN;CHARSET=ISO-8859-1", mime("text", "plain", {{"charset", "ISO-8859-1"}})},
        {"text/plain;charset=utf-8", mime("text", "plain", {{"charset", "utf-8"}})},
        {" \t\r\ntext/plain ;  charset=utf-8 \t\r\n", mime("text", "plain", {{"charset", "utf-8"}})},
        {"text/plain; charset=utf-8 ; a=b", mime("text", "plain", {{"charset", "utf-8"}, {"a", "b"}})},
        {"text/plain; charset= iso-8859-15 ", mime("text", "plain", {{"charset", " iso-8859-15"}})},
        {"text/html;a=b;charset=gbk;c=d", mime("text", "html", {{"a", "b"}, {"charset", "gbk"}, {"c", "d"}})},
        // a parameter given again keeps its first value, whatever the letter case of its name
        {"text/plain;charset=gbk;charset=utf-8", mime("text", "plain", {{"charset", "gbk"}})},
        {"text/plain;CHARSET=gbk;charset=utf-8", mime("text", "plain", {{"charset", "gbk"}})},
        // ... unless the first was dropped
        {"text/plain;charset=;charset=utf-8", mime("text", "plain", {{"charset", "utf-8"}})},
        {"text/plain;charset=a\x7F" "b;charset=utf-8", mime("text", "plain", {{"charset", "utf-8"}})},
        {"text/plain;charset=\"\";charset=utf-8", mime("text", "plain", {{"charset", ""}})},
        {"text/plain;charset= ;a=b", mime("text", "plain", {{"a", "b"}})},
        {"text/plain;charset=\t;charset=gbk", mime("text", "plain", {{"charset", "gbk"}})},
        // a blank before '=' makes another name, which is no token
        {"text/plain; charset =iso-8859-1", mime("text", "plain")},
        {"text/plain; charset = iso-8859-1", mime("text", "plain")},
        // a form feed is no blank here, and no byte of a value
        {"text/plain; charset=\fiso-8859-1", mime("text", "plain")},
        {"text/plain;\fcharset=iso-8859-1", mime("text", "plain")},
        {"\ftext/plain; charset=iso-8859-1", failure},
        {"text/plain; charset=\"\fiso-8859-1\"", mime("text", "plain")},
        // no type, no subtype, or one that is not a token
        {"; charset=iso-8859-1", failure},
        {"text; charset=iso-8859-1", failure},
        {"text/pl ain; charset=iso-8859-1", failure},
        {"text /plain", failure},
        {"text/ plain", failure},
        {"/plain", failure},
        {"text/", failure},
        {"text/;charset=utf-8", failure},
        {"text/pl\xE9in", failure},
        {"a=\"x; charset=iso-8859-1; y\"", failure},
        {"text/html, */*;charset=gbk", failure},
        {"", failure},
        {" \t", failure},
        {"*/*", mime("*", "*")},
        // quoted values: the ';' inside belongs to them, escapes are taken out,
        // an unclosed one runs to the end, what follows the closing quote is dropped
        {"text/plain; a=\"x; charset=iso-8859-1; y\"", mime("text", "plain", {{"a", "x; charset=iso-8859-1; y"}})},
        {"text/plain; charset=\"iso-8859-1", mime("text", "plain", {{"charset", "iso-8859-1"}})},
        {"text/plain; charset=\"iso-8859-1\"x", mime("text", "plain", {{"charset", "iso-8859-1"}})},
        {"text/html;charset=\"shift_jis\"iso-2022-jp", mime("text", "html", {{"charset", "shift_jis"}})},
        {"text/plain; charset=\"iso\\-8859-1\"", mime("text", "plain", {{"charset", "iso-8859-1"}})},
        {"text/plain; a=\"b\\\"c\";charset=x", mime("text", "plain", {{"a", "b\"c"}, {"charset", "x"}})},
        {"text/plain; a=\"b\\", mime("text", "plain", {{"a", "b\\"}})},
        {"text/plain; a=\"b \r\n", mime("text", "plain", {{"a", "b"}})},
        {"*/*;charset=\"\r", mime("*", "*", {{"charset", ""}})},
        {"text/plain; a=\"x\ty \"", mime("text", "plain", {{"a", "x\ty "}})},
        // names: lower-cased tokens; a name without '=' or without a value is skipped
        {"text/plain;charset;a=b", mime("text", "plain", {{"a", "b"}})},
        {"text/plain;charset", mime("text", "plain")},
        {"text/plain;charset=", mime("text", "plain")},
        {"text/plain;", mime("text", "plain")},
        {"text/plain;=x;ch@rset=y;A=z", mime("text", "plain", {{"a", "z"}})},
        // bytes 0x80..0xFF stand for U+0080..U+00FF, which a value may hold
        {"text/plain;charset=\xE9\xFF", mime("text", "plain", {{"charset", "\xE9\xFF"}})},
        {"text/plain;a=\x01;b=c", mime("text", "plain", {{"b", "c"}})},
        // every token byte, '+' of the structured suffixes among them
        {"application/xhtml+xml; charset=iso-8859-1", mime("application", "xhtml+xml", {{"charset", "iso-8859-1"}})},
        {"!#$%&'*+-.^_`|~09AZaz/!#$%&'*+-.^_`|~09AZaz;!#$%&'*+-.^_`|~09AZaz=x",
         mime("!#$%&'*+-.^_`|~09azaz", "!#$%&'*+-.^_`|~09azaz", {{"!#$%&'*+-.^_`|~09azaz", "x"}})},
    };
    for (const MimeCase& c : cases) EXPECT_EQ(http::parse_mime_type(c.text), c.mime) << "\"" << c.text << "\"";
}

TEST(ExtractMimeType, PicksOneMimeTypeFromEveryValue)
{
    const MimeCase cases[] = {
        {"text/plain;charset=gbk, text/html", mime("text", "html")},
        {"text/html;charset=gbk;a=b, text/html;x=y", mime("text", "html", {{"x", "y"}, {"charset", "gbk"}})},
        {"text/html;charset=gbk, x/x, text/html;x=y", mime("text", "html", {{"x", "y"}})},
        {"text/html, cannot-parse", mime("text", "html")},
        {"text/html, */*", mime("text", "html")},
        {"text/html, ", mime("text", "html")},
        {", text/html", mime("text", "html")},
        // a later value of another essence drops the charset, one of the same keeps it
        {"text/plain; charset=iso-8859-1, text/html", mime("text", "html")},
        {"text/plain; charset=iso-8859-1, text/plain", mime("text", "plain", {{"charset", "iso-8859-1"}})},
        {"text/plain; charset=iso-8859-1, TEXT/Plain", mime("text", "plain", {{"charset", "iso-8859-1"}})},
        {"text/plain; charset=iso-8859-1 ,\ttext/plain", mime("text", "plain", {{"charset", "iso-8859-1"}})},
        {"text/html;charset=gbk, text/html;charset=utf-8", mime("text", "html", {{"charset", "utf-8"}})},
        // the charset kept is the one the essence came with, not the latest
        {"text/html;charset=gbk, text/html;charset=utf-8, text/html", mime("text", "html", {{"charset", "gbk"}})},
        {"text/plain, text/html;charset=gbk, text/plain", mime("text", "plain")},
        {"text/plain;charset=gbk, text/html, text/html", mime("text", "html")},
        // */* and values that do not parse change nothing
        {"text/html, */*;charset=gbk", mime("text", "html")},
        {"a/b;charset=gbk, */*, a/b", mime("a", "b", {{"charset", "gbk"}})},
        {"a/b;charset=gbk, a, a/b", mime("a", "b", {{"charset", "gbk"}})},
        // commas inside quoted strings split nothing, up to the end when none closes
        {"text/html, text/plain;charset=\"a, b\"", mime("text", "plain", {{"charset", "a, b"}})},
        {"text/plain;charset=\"a, b\", text/html", mime("text", "html")},
        {"text/plain;charset=\"gbk, text/html", mime("text", "plain", {{"charset", "gbk, text/html"}})},
        {"text/plain;charset=\"g\\\"bk\", text/plain", mime("text", "plain", {{"charset", "g\"bk"}})},
        {"", failure},
        {", ,", failure},
        {"*/*", failure},
        {"*/*;charset=gbk", failure},
        {"text", failure},
    };
    for (const MimeCase& c : cases) EXPECT_EQ(http::extract_mime_type(c.text), c.mime) << "\"" << c.text << "\"";
}

TEST(DecodeBody, TakesTheCharsetOfTheExtractedMimeType)
{
    const std::string latin = "caf\xE9";
    const std::string as_latin = "café";
    const std::string as_utf8 = "caf\xEF\xBF\xBD";
    const struct {
        const char* content_type;
        std::string bytes;
        std::string text;
    } cases[] = {
        // forms that name no charset, so the body is UTF-8
        {"text/plain; charset =iso-8859-1", latin, as_utf8},
        {"; charset=iso-8859-1", latin, as_utf8},
        {"text; charset=iso-8859-1", latin, as_utf8},
        {"text/pl ain; charset=iso-8859-1", latin, as_utf8},
        {"a=\"x; charset=iso-8859-1; y\"", latin, as_utf8},
        {"text/plain; a=\"x; charset=iso-8859-1; y\"", latin, as_utf8},
        {"text/plain; charset=\fiso-8859-1", latin, as_utf8},
        {"text/plain;\fcharset=iso-8859-1", latin, as_utf8},
        {"text/html, */*;charset=gbk", "\xC4\xE3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"text/plain; charset=iso-8859-1, text/html", latin, as_utf8},
        {"", latin, as_utf8},
        {"*/*;charset=iso-8859-1", latin, as_utf8},
        // forms that do
        {"text/plain; charset=\"iso-8859-1", latin, as_latin},
        {"text/plain; charset=\"iso-8859-1\"x", latin, as_latin},
        {"text/plain; charset=\"iso\\-8859-1\"", latin, as_latin},
        {"text/plain; charset=iso-8859-1, text/plain", latin, as_latin},
        {"text/html;charset=gbk", "\xC4\xE3", "你"},
        {"text/plain;charset=\"ISO-8859-1\"", latin, as_latin},
        {"TEXT/PLAIN; CHARSET=Latin1", latin, as_latin},
        {"text/plain ;\tcharset=iso-8859-1 ", latin, as_latin},
        {"text/plain; format=flowed; charset=iso-8859-1; delsp=no", latin, as_latin},
        {"text/plain; charset=iso-8859-1; charset=utf-8", latin, as_latin},
        {"text/plain; charset=utf-8; charset=iso-8859-1", latin, as_utf8},
        {"text/plain; charset=\t; charset=iso-8859-1", latin, as_latin},
        {"text/plain, text/plain; charset=iso-8859-1", latin, as_latin},
        {"text/html, */*, text/plain;charset=iso-8859-1", latin, as_latin},
        // types with a structured suffix
        {"application/xhtml+xml; charset=iso-8859-1", latin, as_latin},
        {"application/vnd.api+json; charset=iso-8859-1", latin, as_latin},
        {"application/rss+xml; charset=iso-8859-1", latin, as_latin},
        {"image/svg+xml; charset=iso-8859-1", latin, as_latin},
        // a charset is kept only while the essence it came with lasts
        {"text/plain;charset=gbk, text/html, text/html", "\xC4\xE3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"text/html;charset=gbk, text/plain, text/html", "\xC4\xE3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(http::decode_body(c.bytes, c.content_type), c.text) << c.content_type;
}

// Node's readers as the other readers of the format: many generated values,
// each read by both (tests/http/fetch_mime_type.js).

// The MIME type written back as text, "" for none.
std::string serialized(const std::optional<MimeType>& mime)
{
    if (!mime) return "";
    std::string text = mime->essence();
    for (const auto& [name, value] : mime->parameters) {
        text += ";" + name + "=";
        const bool token = !value.empty() && value.find_first_not_of("!#$%&'*+-.^_`|~0123456789"
                                                                    "abcdefghijklmnopqrstuvwxyz"
                                                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
        if (token) {
            text += value;
            continue;
        }
        text += '"';
        for (const char c : value) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

// What a blob's type makes of a serialized MIME type.
std::string as_blob_type(std::string text)
{
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) return "";
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string hex(std::string_view bytes)
{
    return hex_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The bytes as the code points U+0000..U+00FF in a JSON string.
std::string json_string(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') out += "\\u00" + hex(bytes.substr(at, 1));
        else out += bytes[at];
    }
    return out + "\"";
}

// A text made of pieces that matter to the parser.
std::string generated_text(std::mt19937& random, bool line_breaks)
{
    static const std::vector<std::string> pieces = {
        "text",    "TEXT", "plain",   "html",       "Html", "a",     "b",     "/",     "/",  ";",   ";",     ";",
        "=",       "=",    ",",       ",",          "\"",   "\"",    "\\",    " ",     " ",  "\t",  "\f",    "\x0B",
        "charset", "CharSet", "gbk",  "utf-8",      "iso-8859-1",    "*",     "*/*",   "text/html", "text/plain",
        ";charset=", "; charset=", "x=y", "\"\\\"", "\xE9", "\xFF",  "\x80",  "\x7F",  "\x01", "@",  "(",   ")",
        "+xml",
    };
    static const std::vector<std::string> breaks = {"\r", "\n", "\r\n", std::string(1, '\0')};
    std::uniform_int_distribution<std::size_t> count(1, 12);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() + (line_breaks ? breaks.size() : 0) - 1);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n) {
        const std::size_t k = pick(random);
        text += k < pieces.size() ? pieces[k] : breaks[k - pieces.size()];
    }
    return text;
}

// One answer of node's per list of values, in order.
std::vector<std::string> node_answers(const char* mode, const std::vector<std::vector<std::string>>& lists)
{
    const char* source = std::getenv("KESTROVE_SOURCE_DIR");
    if (!source) {
        ADD_FAILURE() << "KESTROVE_SOURCE_DIR is not set";
        return {};
    }
    std::string input;
    for (const auto& values : lists) {
        input += "[";
        for (std::size_t k = 0; k < values.size(); ++k) input += (k ? "," : "") + json_string(values[k]);
        input += "]\n";
    }
    testing::TempDir dir;
    testing::write_file(dir / "values.jsonl", input);
    const testing::ProcessResult node =
        testing::run_process({"/usr/bin/node", std::string(source) + "/tests/http/fetch_mime_type.js", mode,
                              (dir / "values.jsonl").string(), (dir / "answers.txt").string()},
                             {}, std::chrono::minutes(2));
    if (node.exit_status != 0) {
        ADD_FAILURE() << "node: " << node.err;
        return {};
    }
    std::vector<std::string> answers;
    const std::string out = testing::read_file(dir / "answers.txt");
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        answers.push_back(out.substr(at, end - at));
    EXPECT_EQ(answers.size(), lists.size());
    return answers;
}

constexpr int generated_count = 100'000;

// Node's util.MIMEType parts from the standard in two known ways, so it is
// handed the text in a form where neither can show and where the standard
// reads the same MIME type:
// - it keeps the blanks after a quoted value that no quote closes, where the
//   standard's first step drops the blanks at both ends of the text: node
//   gets the text without them;
// - after a closing quote it skips one character and reads what follows as
//   a new parameter (x/x;a="b"xcharset=gbk gives a=b;charset=gbk), where the
//   standard drops everything up to the next ';': node gets the text without
//   what the standard drops there.
std::string as_node_reads_it_like_the_standard(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    const std::size_t slash = text.find('/');
    std::size_t at = slash == std::string_view::npos ? text.size() : std::min(text.find(';', slash), text.size());
    std::string out(text.substr(0, at));
    // The walk of the parameters: names up to '=' or ';', quoted values with
    // their escapes, plain values up to ';'.
    while (at < text.size()) {
        out += text[at++];  // the ';'
        const std::size_t name_end = std::min(text.find_first_of(";=", at), text.size());
        out += text.substr(at, name_end - at);
        at = name_end;
        if (at == text.size() || text[at] == ';') continue;
        out += text[at++];  // the '='
        if (at < text.size() && text[at] == '"') {
            const std::size_t open = at++;
            while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
            at = std::min(at + 1, text.size());
            out += text.substr(open, at - open);
            at = std::min(text.find(';', at), text.size());  // what the standard drops
            continue;
        }
        const std::size_t value_end = std::min(text.find(';', at), text.size());
        out += text.substr(at, value_end - at);
        at = value_end;
    }
    return out;
}

TEST(ParseMimeType, NodeIsGivenEachTextInAFormWhereItReadsAsTheStandardDoes)
{
    const struct {
        std::string text;
        std::string for_node;
    } cases[] = {
        {"x/x;a=\"b\"xcharset=gbk", "x/x;a=\"b\""},
        {"text/html;charset=\"\\\"\"ax=y", "text/html;charset=\"\\\"\""},
        {"x/x;a=\"b\"x;charset=gbk", "x/x;a=\"b\";charset=gbk"},
        {"x/x;a=\"b\\\";c\";d=e", "x/x;a=\"b\\\";c\";d=e"},
        {"x/x;a=\"b\\", "x/x;a=\"b\\"},
        {"x/x;a=\"b\t", "x/x;a=\"b"},
        {" \tx/x;a=\"b\"c ", "x/x;a=\"b\""},
        {"x/x;a;b=\"c\"d;e=\"f\"g", "x/x;a;b=\"c\";e=\"f\""},
        {"x/x;a= \"b\"c", "x/x;a= \"b\"c"},
        {"x\"y\"z/x", "x\"y\"z/x"},
        {"x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(as_node_reads_it_like_the_standard(c.text), c.for_node) << c.text;
}

// The seeds of the generated values: "FIRST-LAST" (or one) in
// KESTROVE_MIME_SEEDS, else 1-4; some 20 seeds at a time keep node within
// its two minutes.
std::pair<unsigned, unsigned> generator_seeds()
{
    const char* named = std::getenv("KESTROVE_MIME_SEEDS");
    const std::string_view text = named ? named : "1-4";
    const std::size_t dash = std::min(text.find('-'), text.size());
    unsigned first = 0;
    std::from_chars(text.data(), text.data() + dash, first);
    unsigned last = first;
    if (dash < text.size()) std::from_chars(text.data() + dash + 1, text.data() + text.size(), last);
    return {first, last};
}

TEST(ParseMimeType, AgreesWithNodesMimeTypeOverGeneratedValues)
{
    const auto [first_seed, last_seed] = generator_seeds();
    ASSERT_LE(first_seed, last_seed);
    const int per_seed = generated_count / 4;
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> lists;
    int changed = 0;
    for (unsigned seed = first_seed; seed <= last_seed; ++seed) {
        std::mt19937 random(seed);
        for (int n = 0; n < per_seed; ++n) {
            texts.push_back(generated_text(random, true));
            lists.push_back({as_node_reads_it_like_the_standard(texts.back())});
            if (lists.back()[0] != texts.back()) ++changed;
        }
    }
    // Most texts reach node as they are.
    EXPECT_LT(changed, int(texts.size()) / 2);
    const std::vector<std::string> answers = node_answers("parse", lists);
    int differences = 0;
    for (std::size_t n = 0; n < answers.size() && n < texts.size(); ++n) {
        const std::optional<MimeType> ours = http::parse_mime_type(texts[n]);
        const std::string expected = ours ? hex(serialized(ours)) : "-";
        if (answers[n] != expected && ++differences <= 10)
            ADD_FAILURE() << json_string(texts[n]) << " (seed " << first_seed + n / per_seed << "): ours " << expected
                          << ", node's " << answers[n];
    }
    EXPECT_EQ(differences, 0);
}

TEST(ExtractMimeType, AgreesWithNodesFetchOverGeneratedHeaders)
{
    // Header values hold no CR, LF or NUL and no blanks at their ends. Node
    // 20's fetch keeps one blank of a parameter value made of blanks alone,
    // where the parser leaves an empty value and skips the parameter (the
    // table above pins that), so no value here has one.
    const auto blank_value = [](const std::string& value) {
        for (std::size_t at = value.find('='); at != std::string::npos; at = value.find('=', at + 1)) {
            const std::size_t next = value.find_first_not_of(" \t", at + 1);
            if (next != at + 1 && next != std::string::npos && value[next] == ';') return true;
        }
        return false;
    };
    std::mt19937 random(41);
    std::uniform_int_distribution<int> header_count(1, 3);
    std::vector<std::vector<std::string>> lists;
    while (lists.size() < generated_count) {
        std::vector<std::string> values;
        for (int k = header_count(random); k > 0; --k) {
            std::string value = generated_text(random, false);
            const std::size_t first = value.find_first_not_of(" \t");
            value = first == std::string::npos ? "" : value.substr(first, value.find_last_not_of(" \t") - first + 1);
            values.push_back(std::move(value));
        }
        if (std::ranges::none_of(values, blank_value)) lists.push_back(std::move(values));
    }
    const std::vector<std::string> answers = node_answers("extract", lists);
    int differences = 0;
    for (std::size_t n = 0; n < answers.size() && n < lists.size(); ++n) {
        std::string joined;
        for (std::size_t k = 0; k < lists[n].size(); ++k) joined += (k ? ", " : "") + lists[n][k];
        const std::string ours = as_blob_type(serialized(http::extract_mime_type(joined)));
        if (answers[n] != ours && ++differences <= 10)
            ADD_FAILURE() << json_string(joined) << ": ours " << ours << ", node's " << answers[n];
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace kestrove
