/*
 * Checks the JSON record readers against exact outcomes. Each test feeds text to
 * read_server_dynamic, read_news_feed, read_scoreboard_totals, read_scoreboard_response or
 * read_version_manifest, then compares either the decoded record or the reader's full error
 * description, position included. Most tests are tables of cases run through one loop, with
 * SCOPED_TRACE naming the input of a failing row and outcome() folding success and failure into
 * one comparable string. Every reader accepts a record either as an object keyed by field name or
 * as an array of fields in order. Positions are a line and a 1-based column; an empty text reports
 * column 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "records/records.h"

namespace kestrove {
namespace {

// "ok" for a record read, else the reader's whole description.
template <class T>
std::string outcome(const std::expected<T, std::string>& result)
{
    // Returning the error text itself means a mismatch prints the reader's whole description,
    // position and all, in the test failure.
    return result ? "ok" : result.error();
}

// Wraps inner in levels opening and levels closing brackets: nested(2, "1") is "[[1]]", and levels
// of 0 gives inner alone.
std::string nested(std::size_t levels, std::string_view inner = "")
{
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// One table row: the input text, the expected outcome() string, and the record compared only when
// the read succeeds.
struct DynamicCase {
    std::string text;
    std::string expected;  // "ok" or the description
    // Value-initialised so rows that expect a failure can leave it out; it is never compared for
    // them.
    ServerDynamic value{};
};

// sv_maxclients is lenient. A JSON integer keeps its low 32 bits, so 18446744073709551615, with
// all 64 bits set, gives 4294967295. A string is parsed strictly as a u32 that takes an optional
// plus sign and no spaces, so "4294967296" is refused as too large. clients stays strict:
// negatives, values above 4294967295 and strings are refused. So is any number with a fraction or
// exponent, even 64.0, and so is -0.
TEST(ServerDynamicReader, AcceptsBothFormsAndDescribesEveryFault)
{
    // 29 bytes, so an appended value starts at column 30; with this prefix, each lenient fault
    // lands on the closing brace, as "64.0}" puts it at column 34 (29 + 5).
    const std::string prefix = R"({"clients":3,"sv_maxclients":)";
    // Array rows hold clients, sv_maxclients and an optional hostname in that order: two or three
    // elements pass, fewer give an invalid length and a fourth gives trailing characters. Unknown
    // object keys are skipped whatever they hold, and names match case-sensitively. A repeated
    // known key is refused at the byte just before its colon: column 40 for the closing quote of
    // the second "clients", and 41 when a space follows it. A known field given null, such as
    // hostname, is refused.
    const DynamicCase cases[] = {
        {R"({"clients":3,"sv_maxclients":64})", "ok", {3, 64}},
        {R"({"clients":3,"sv_maxclients":"64"})", "ok", {3, 64}},
        {R"({"clients":3,"sv_maxclients":"+64"})", "ok", {3, 64}},
        {R"({"clients":3,"sv_maxclients":4294967360})", "ok", {3, 64}},            // 2^32 + 64: low 32 bits
        {R"({"clients":3,"sv_maxclients":18446744073709551615})", "ok", {3, 4294967295}},
        {R"({"clients":3,"sv_maxclients":"4294967295"})", "ok", {3, 4294967295}},
        {R"({"sv_maxclients":5,"hostname":"Kestrove","clients":4294967295})", "ok", {4294967295, 5}},
        {R"({"clients":0,"sv_maxclients":0,"unknown":{"deep":[1,{"x":null}]}})", "ok", {0, 0}},
        {"[1,2]", "ok", {1, 2}},
        {R"([1,"2","host"])", "ok", {1, 2}},
        {" \t\r\n{\"clients\":1,\"sv_maxclients\":2} \n\t\r\n", "ok", {1, 2}},
        {"{}", "missing field `clients` at line 1 column 2"},
        {R"({"clients":1})", "missing field `sv_maxclients` at line 1 column 13"},
        {"[1]", "invalid length 1, expected struct ServerDynamic with 3 elements at line 1 column 3"},
        {"[]", "invalid length 0, expected struct ServerDynamic with 3 elements at line 1 column 2"},
        {R"([1,2,"h",4])", "trailing characters at line 1 column 10"},
        {R"([1,2,"h",])", "trailing comma at line 1 column 10"},
        {R"({"clients":-1,"sv_maxclients":1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        // -2^63 is the last whole number that stays an integer; one below it is floating point.
        {R"({"clients":-9223372036854775808})",
         "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 31"},
        {R"({"clients":-9223372036854775809})",
         "invalid type: floating point `-9.223372036854776e18`, expected u32 at line 1 column 31"},
        {R"({"clients":4294967296,"sv_maxclients":1})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"clients":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 31"},
        {R"({"clients":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 14"},
        {R"({"clients":64.0})", "invalid type: floating point `64.0`, expected u32 at line 1 column 15"},
        {R"({"clients":1e20})", "invalid type: floating point `1e20`, expected u32 at line 1 column 15"},
        {R"({"clients":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 13"},
        {R"({"clients":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 14"},
        {R"({"clients":true})", "invalid type: boolean `true`, expected u32 at line 1 column 15"},
        {R"({"clients":[1]})", "invalid type: sequence, expected u32 at line 1 column 11"},
        {R"({"clients":{}})", "invalid type: map, expected u32 at line 1 column 11"},
        {R"({"clients":1,"sv_maxclients":2,"hostname":null})",
         "invalid type: null, expected a string at line 1 column 46"},
        // The lenient number's own faults are placed where the record ends.
        {prefix + "64.0}", "número inválido at line 1 column 34"},
        {prefix + "-5}", "número inválido at line 1 column 32"},
        {prefix + "18446744073709551616}", "número inválido at line 1 column 50"},
        {R"({"sv_maxclients":64.0,"clients":1})", "número inválido at line 1 column 21"},
        {prefix + "null}", "tipo inesperado at line 1 column 34"},
        {prefix + "true}", "tipo inesperado at line 1 column 34"},
        {prefix + "[64]}", "tipo inesperado at line 1 column 34"},
        {prefix + R"({"a":64}})", "tipo inesperado at line 1 column 38"},
        {prefix + R"(" 64"})", "invalid digit found in string at line 1 column 35"},
        {prefix + R"(""})", "cannot parse integer from empty string at line 1 column 32"},
        {prefix + R"("+"})", "invalid digit found in string at line 1 column 33"},
        {prefix + R"("-1"})", "invalid digit found in string at line 1 column 34"},
        {prefix + R"("6.0"})", "invalid digit found in string at line 1 column 35"},
        {prefix + R"("4294967296"})", "number too large to fit in target type at line 1 column 42"},
        {"[1,64.5]", "número inválido at line 1 column 8"},
        // A nested value under sv_maxclients is read whole, so it must be well-formed.
        {prefix + "[1,]}", "trailing comma at line 1 column 33"},
        {prefix + R"({"a" 1}})", "expected `:` at line 1 column 35"},
        {prefix + "1e400}", "number out of range at line 1 column 34"},
        {R"({"clients":1,"sv_maxclients":2,"clients":1})", "duplicate field `clients` at line 1 column 40"},
        {R"({"clients":1,"sv_maxclients":2,"clients" :1})", "duplicate field `clients` at line 1 column 41"},
        {R"({"clients":1,"sv_maxclients":1,"hostname":"a","hostname":"a"})",
         "duplicate field `hostname` at line 1 column 56"},
        {"{\"clients\":1,\"sv_maxclients\":2}\n{\"clients\":1,\"sv_maxclients\":2}",
         "trailing characters at line 2 column 1"},
        {R"({"Clients":1,"sv_maxclients":2})", "missing field `clients` at line 1 column 31"},
    };
    // EXPECT rather than ASSERT lets one failing row report without hiding the rows after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = read_server_dynamic(c.text);
        EXPECT_EQ(outcome(result), c.expected);
        // Only a successful read has a record to compare; failure rows are judged by their
        // description alone.
        if (result) {
            EXPECT_EQ(*result, c.value);
        }
    }
}

// Values read under sv_maxclients are limited in depth, and the limit is found while descending
// rather than after the whole value is read.
TEST(ServerDynamicReader, LimitsTheDepthOfValuesItReads)
{
    // The same 29-byte prefix as above, so the n-th opening bracket sits at column 29 + n;
    // nested(126) passes the depth check and is only refused as a type at its closing brace, 29 +
    // 126 + 126 + 1 = 282.
    const std::string prefix = R"({"clients":1,"sv_maxclients":)";
    // The record is the first level, so 126 arrays inside it reach the 127th.
    EXPECT_EQ(outcome(read_server_dynamic(prefix + nested(126) + "}")), "tipo inesperado at line 1 column 282");
    // The 127th bracket, at column 156 (29 + 127), is the first one over the limit.
    EXPECT_EQ(outcome(read_server_dynamic(prefix + nested(127) + "}")),
              "recursion limit exceeded at line 1 column 156");
    // A hundred thousand unclosed brackets still fail at column 156: the reader stops at the limit
    // and never reaches the end of the text.
    EXPECT_EQ(outcome(read_server_dynamic(prefix + std::string(100000, '['))),
              "recursion limit exceeded at line 1 column 156");
}

// A value under an unknown key is skipped with no depth limit, unlike one read under
// sv_maxclients, so a million nested arrays or 200000 nested objects still end in ok.
TEST(ServerDynamicReader, SkipsAnUnknownValueOfAnyDepth)
{
    const std::string tail = R"(,"clients":7,"sv_maxclients":8})";
    const std::string deep = nested(1'000'000);
    EXPECT_EQ(outcome(read_server_dynamic(R"({"x":)" + deep + tail)), "ok");

    std::string objects;
    // Opens 200000 objects with the five bytes {"a": each, puts 1 at the core, then closes them
    // all with one brace apiece.
    for (int i = 0; i < 200'000; ++i) objects += R"({"a":)";
    objects += "1";
    objects.append(200'000, '}');
    EXPECT_EQ(outcome(read_server_dynamic(R"({"x":)" + objects + tail)), "ok");

    // Five bytes of {"x": plus a million brackets end at column 1000005, where the text runs out.
    const std::string open = R"({"x":)" + std::string(1'000'000, '[');
    EXPECT_EQ(outcome(read_server_dynamic(open)), "EOF while parsing a list at line 1 column 1000005");
    // nested(500000, "1,") leaves a trailing comma in the innermost array: after 5 + 500000
    // brackets, 1 and the comma take columns 500006 and 500007, so the ] at 500008 is where a
    // value was expected.
    EXPECT_EQ(outcome(read_server_dynamic(R"({"x":)" + nested(500'000, "1,") + tail)),
              "expected value at line 1 column 500008");
}

// Skipping still checks syntax. Bad separators, non-string keys and words that JSON lacks (NaN,
// Infinity, quoted with single quotes, comments) all fail. So do malformed numbers, raw control
// characters and bad escapes. For "[1,]", the ] at column 9 is where a value was expected.
TEST(ServerDynamicReader, ChecksTheFormOfSkippedValues)
{
    struct Case {
        std::string skipped;
        std::string expected;
    };
    // Each value stands under an unknown key right after {"x": (five bytes).
    const Case cases[] = {
        {"[1,]", "expected value at line 1 column 9"},
        {"[,1]", "expected value at line 1 column 7"},
        {"[1 2]", "expected `,` or `]` at line 1 column 9"},
        {R"({"a":1,})", "key must be a string at line 1 column 13"},
        {R"({"a" 1})", "expected `:` at line 1 column 11"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 13"},
        {"{1:2}", "key must be a string at line 1 column 7"},
        {"{]", "key must be a string at line 1 column 7"},
        {"[}", "expected value at line 1 column 7"},
        {"nul}", "expected ident at line 1 column 9"},
        {"NaN", "expected value at line 1 column 6"},
        {"Infinity", "expected value at line 1 column 6"},
        {"'a'", "expected value at line 1 column 6"},
        {"01", "invalid number at line 1 column 7"},
        {"-}", "invalid number at line 1 column 7"},
        {"1.}", "invalid number at line 1 column 8"},
        {"1e}", "invalid number at line 1 column 8"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
        {R"("\q")", "invalid escape at line 1 column 8"},
        {R"("\u12G4")", "invalid escape at line 1 column 12"},
        {"/* note */ 1", "expected value at line 1 column 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skipped);
        // The tail after the skipped value is always valid, so any error comes from the skipped
        // value alone.
        EXPECT_EQ(outcome(read_server_dynamic(R"({"x":)" + c.skipped + R"(,"clients":1,"sv_maxclients":2})")),
                  c.expected);
    }
    // Skipped values need only be well-formed: numbers of any size, lone surrogates.
    EXPECT_EQ(outcome(read_server_dynamic(R"({"x":[1e999999,-0.5E-7,"\udc00\ud800"],"clients":1,"sv_maxclients":2})")),
              "ok");
}

// Row for the news feed table; value is compared only when expected is "ok".
struct FeedCase {
    std::string text;
    std::string expected;
    NewsFeed value{};
};

// Every NewsFeed field is optional: {} and [] both give an empty feed, and an item missing title
// or other fields leaves them empty. An item may be an object or an array of strings in field
// order, as ["d"] shows. Unknown keys are skipped, even when repeated inside an item. Known keys
// may not repeat and may not be null, and news must be a sequence.
TEST(NewsFeedReader, AcceptsBothFormsAndDescribesEveryFault)
{
    // The EOF rows show where reading stops: {"news":[ ends at column 9, its last byte, while
    // three spaces alone give column 3. Comments, single-quoted keys and bytes other than
    // whitespace before the value are not skipped.
    const FeedCase cases[] = {
        {"{}", "ok", {}},
        {"[]", "ok", {}},
        {R"(["ontem",[["1/2","Título","Corpo"]]])", "ok", {"ontem", {{"1/2", "Título", "Corpo"}}}},
        {R"({"news":[{"title":"A"},["d"],{}],"updatedAt":"hoje"})", "ok",
         {"hoje", {{"", "A", ""}, {"d", "", ""}, {}}}},
        {R"({"comment":{"a":{"b":{"c":[1,2,{"d":null}]}}},"news":[]})", "ok", {}},
        {R"({"news":[{"title":"a","extra":[1,2],"extra":3}]})", "ok", {"", {{"", "a", ""}}}},
        {R"({"news":null})", "invalid type: null, expected a sequence at line 1 column 12"},
        {R"({"news":{}})", "invalid type: map, expected a sequence at line 1 column 8"},
        {R"({"news":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 11"},
        {R"({"news":[{"title":null}]})", "invalid type: null, expected a string at line 1 column 22"},
        {R"({"news":[1]})", "invalid type: integer `1`, expected struct NewsItem at line 1 column 10"},
        {R"({"news":[{},]})", "trailing comma at line 1 column 13"},
        {R"({"news":[{} {}]})", "expected `,` or `]` at line 1 column 13"},
        {R"({"news":[{"title":"a","title":"a"}]})", "duplicate field `title` at line 1 column 29"},
        {R"({"updatedAt":"a","updatedAt":"b"})", "duplicate field `updatedAt` at line 1 column 28"},
        {R"({"comment":{"a":[1,2}})", "expected `,` or `]` at line 1 column 21"},
        {R"({"news":[],})", "trailing comma at line 1 column 12"},
        {R"({"news":[] "x":1})", "expected `,` or `}` at line 1 column 12"},
        {R"({"news" [])", "expected `:` at line 1 column 9"},
        {R"({"news":)", "EOF while parsing a value at line 1 column 8"},
        {R"({"news":[)", "EOF while parsing a list at line 1 column 9"},
        {R"({"news":[],)", "EOF while parsing a value at line 1 column 11"},
        {R"({"news":[])", "EOF while parsing an object at line 1 column 10"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {R"({"upd)", "EOF while parsing a string at line 1 column 5"},
        {R"(["a",[],3])", "trailing characters at line 1 column 9"},
        {R"(["a",[],])", "trailing comma at line 1 column 9"},
        {"[1]", "invalid type: integer `1`, expected a string at line 1 column 2"},
        {R"("text")", "invalid type: string \"text\", expected struct NewsFeed at line 1 column 6"},
        {"null", "invalid type: null, expected struct NewsFeed at line 1 column 4"},
        {"12.5", "invalid type: floating point `12.5`, expected struct NewsFeed at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"{}\n\n  x", "trailing characters at line 3 column 3"},
        {"{/* c */}", "key must be a string at line 1 column 2"},
        {"{'news':[]}", "key must be a string at line 1 column 2"},
        {"{\"news\":[\n  {\"title\": 5}\n]}", "invalid type: integer `5`, expected a string at line 2 column 13"},
        {"{\"updatedAt\":\"a\r\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 16"},
        {"{\"updatedAt\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{\"updatedAt\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 16"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = read_news_feed(c.text);
        EXPECT_EQ(outcome(result), c.expected);
        if (result) {
            EXPECT_EQ(*result, c.value);
        }
    }
}

// Only the first 1000 items are kept in news; the rest are still parsed and checked but only
// counted in dropped_news. The last check compares only the first 45 characters, the message
// without its position.
TEST(NewsFeedReader, KeepsTheFirstThousandItemsAndCountsTheRest)
{
    // Builds items entries: items - 1 titled "0", "1" and so on, then last as the final entry,
    // which for the default {} has no title.
    auto feed_of = [](std::size_t items, std::string_view last = "{}") {
        std::string text = R"({"updatedAt":"hoje","news":[)";
        for (std::size_t i = 0; i + 1 < items; ++i) text += R"({"title":")" + std::to_string(i) + R"("},)";
        return text + std::string(last) + "]}";
    };
    // Expected size of news and dropped_news for a feed of items entries: 250000 items keep 1000
    // and drop 249000.
    struct Case {
        std::size_t items;
        std::size_t kept;
        std::uint64_t dropped;
    };
    for (const Case& c : {Case{999, 999, 0}, Case{1000, 1000, 0}, Case{1001, 1000, 1}, Case{250'000, 1000, 249'000}}) {
        SCOPED_TRACE(c.items);
        const auto feed = read_news_feed(feed_of(c.items));
        ASSERT_TRUE(feed) << feed.error();
        EXPECT_EQ(feed->updatedAt, "hoje");
        ASSERT_EQ(feed->news.size(), c.kept);
        EXPECT_EQ(feed->news.front().title, "0");
        // With nothing dropped, the last kept item is the untitled final entry; with 1001 items it
        // is the one titled "999" and the untitled one is dropped.
        EXPECT_EQ(feed->news[c.kept - 1].title, c.items == c.kept ? "" : std::to_string(c.kept - 1));
        EXPECT_EQ(feed->dropped_news, c.dropped);
    }
    // Items past the limit are still read: a bad one makes the feed invalid.
    EXPECT_EQ(outcome(read_news_feed(feed_of(1500, R"({"title":5})"))).substr(0, 45),
              "invalid type: integer `5`, expected a string ");
}

TEST(NewsFeedReader, DecodesEveryEscape)
{
    struct Case {
        std::string literal;  // the JSON string, quotes included
        std::string expected;
    };
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u00e9\u00C9 \u0041")", "éÉ A"},
        {R"("\ud83e\udd20")", "🤠"},
        {R"("\u0000")", std::string(1, '\0')},
        {R"("já é 🤠 — …")", "já é 🤠 — …"},
        {R"("a\u2028b")", "a\u2028b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // With the literal as the only field, updatedAt holds exactly the decoded string.
        const auto feed = read_news_feed(R"({"updatedAt":)" + c.literal + "}");
        ASSERT_TRUE(feed) << feed.error();
        EXPECT_EQ(feed->updatedAt, c.expected);
    }
    // A key may be escaped too: it is compared once decoded.
    const auto escaped_key = read_news_feed(R"({"upd\u0061tedAt":"x"})");
    ASSERT_TRUE(escaped_key);
    EXPECT_EQ(escaped_key->updatedAt, "x");
}

TEST(NewsFeedReader, RefusesBrokenStrings)
{
    struct Case {
        std::string literal;
        std::string expected;
    };
    // Each string starts right after {"updatedAt": (thirteen bytes).
    const Case cases[] = {
        {R"("\x")", "invalid escape at line 1 column 16"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 20"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 21"},
        {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 22"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 26"},
        {R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 26"},
        {R"("\u12")", "invalid escape at line 1 column 20"},
        {R"("\uZZZZ")", "invalid escape at line 1 column 20"},
        {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
        {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 17"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // Each literal is closed by }, so only the string itself can be at fault.
        EXPECT_EQ(outcome(read_news_feed(R"({"updatedAt":)" + c.literal + "}")), c.expected);
    }
    // Strings cut off by the end of the text.
    const Case cut_off[] = {
        {R"("\u12)", "EOF while parsing a string at line 1 column 18"},
        {R"("\)", "EOF while parsing a string at line 1 column 15"},
        {R"("\ud800)", "EOF while parsing a string at line 1 column 20"},
        {R"("\ud800\)", "EOF while parsing a string at line 1 column 21"},
        {"\"abc", "EOF while parsing a string at line 1 column 17"},
    };
    for (const auto& c : cut_off) {
        SCOPED_TRACE(c.literal);
        // No closing brace is added, so the text ends inside the string: "abc with its opening
        // quote ends at column 17, that is 13 + 4.
        EXPECT_EQ(outcome(read_news_feed(R"({"updatedAt":)" + c.literal)), c.expected);
    }
}

// A value for total_play_time_minutes with its expected outcome and number.
struct TotalsCase {
    std::string value;  // of total_play_time_minutes, right after 27 bytes
    std::string expected;
    double minutes = 0;
};

// Every JSON number becomes a double. Integers past 64 bits are rounded, not refused, and results
// too small to represent become 0. Only a finite overflow such as 1e309 or 1.8e308 gives number
// out of range. The grammar is strict JSON: no leading plus or leading zeros, no bare dot, no
// empty fraction or exponent, no hex and no underscores.
TEST(ScoreboardTotalsReader, ReadsEveryJsonNumberAsADouble)
{
    // After the 27-byte prefix, an error at column 28 is the value's first byte: NaN, +1 and .5
    // cannot start a value at all.
    const TotalsCase cases[] = {
        {"1500", "ok", 1500},
        {"1500.0", "ok", 1500},
        {"1.5e3", "ok", 1500},
        {"15E+2", "ok", 1500},
        {"150000e-2", "ok", 1500},
        {"-0", "ok", -0.0},
        {"-12.25", "ok", -12.25},
        {"0.1", "ok", 0.1},
        {"18446744073709551615", "ok", 18446744073709551615.0},
        {"18446744073709551616", "ok", 18446744073709551616.0},
        {"-9223372036854775808", "ok", -9223372036854775808.0},
        {"-9223372036854775809", "ok", -9223372036854775809.0},
        {"123456789012345678901234567890", "ok", 1.2345678901234568e29},
        {"1.7976931348623157e308", "ok", 1.7976931348623157e308},
        {"-1.7976931348623157e308", "ok", -1.7976931348623157e308},
        {"4.9406564584124654e-324", "ok", 4.9406564584124654e-324},
        {"1e-400", "ok", 0},
        {"0e99999999999", "ok", 0},
        {"1e-99999999999", "ok", 0},
        {"1e309", "number out of range at line 1 column 32"},
        {"-1e309", "number out of range at line 1 column 33"},
        {"1.8e308", "number out of range at line 1 column 34"},
        {"1e99999999999", "number out of range at line 1 column 39"},
        {"\"1500\"", "invalid type: string \"1500\", expected f64 at line 1 column 33"},
        {"null", "invalid type: null, expected f64 at line 1 column 31"},
        {"NaN", "expected value at line 1 column 28"},
        {"-Infinity", "invalid number at line 1 column 29"},
        {"+1", "expected value at line 1 column 28"},
        {"01", "invalid number at line 1 column 29"},
        {"-01", "invalid number at line 1 column 30"},
        {".5", "expected value at line 1 column 28"},
        {"1.", "invalid number at line 1 column 30"},
        {"1.e5", "invalid number at line 1 column 30"},
        {"1e", "invalid number at line 1 column 30"},
        {"1e+", "invalid number at line 1 column 31"},
        {"0x10", "expected `,` or `}` at line 1 column 29"},
        {"1_000", "expected `,` or `}` at line 1 column 29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto result = read_scoreboard_totals(R"({"total_play_time_minutes":)" + c.value + "}");
        EXPECT_EQ(outcome(result), c.expected);
        if (result) {
            EXPECT_EQ(result->total_play_time_minutes, c.minutes);
            // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is compared separately to
            // prove that -0 keeps its sign.
            EXPECT_EQ(std::signbit(result->total_play_time_minutes), std::signbit(c.minutes));
        }
    }
    // A number cut off by the end of the text.
    EXPECT_EQ(outcome(read_scoreboard_totals(R"({"deaths":1.)")), "EOF while parsing a value at line 1 column 12");
    // A number cut off by the end of the text is reported as EOF while parsing a value, not as an
    // invalid number, at the text's length: {"deaths":- is 11 bytes.
    EXPECT_EQ(outcome(read_scoreboard_totals(R"({"deaths":-)")), "EOF while parsing a value at line 1 column 11");
    EXPECT_EQ(outcome(read_scoreboard_totals(R"({"deaths":1e)")), "EOF while parsing a value at line 1 column 12");
}

// Absent fields keep the ScoreboardTotals{} defaults. Each brace list follows the struct's order,
// from total_play_time_minutes first to last_update last, whatever order the JSON keys come in.
TEST(ScoreboardTotalsReader, FillsAbsentFieldsWithTheirDefaults)
{
    const auto empty = read_scoreboard_totals("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, ScoreboardTotals{});

    const auto all = read_scoreboard_totals(
        R"({"last_update":"2024-05-01","missions_completed":6,"animals_killed":5,"deaths":4,)"
        R"("money_spent":3,"histories_created":2,"total_play_time_minutes":1})");
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (ScoreboardTotals{1, 2, 3, 4, 5, 6, "2024-05-01"}));

    // An array may hold fewer than the seven fields, unlike ServerDynamic's, and the missing tail
    // takes defaults.
    const auto array = read_scoreboard_totals(R"([1,2,3])");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, (ScoreboardTotals{1, 2, 3, 0, 0, 0, ""}));
    // An eighth element is refused at its own column: seven elements end at 16, the comma is 17
    // and the 8 is 18.
    EXPECT_EQ(outcome(read_scoreboard_totals(R"([1,2,3,4,5,6,"x",8])")), "trailing characters at line 1 column 18");
}

struct ResponseCase {
    std::string text;
    std::string expected;
    ScoreboardResponse value{};
};

// success defaults to false and totals to absent, and totals given as null also means absent.
// success may not be null and must be a JSON boolean, not 1 or a string.
TEST(ScoreboardResponseReader, ReadsTheFlagAndTheOptionalTotals)
{
    // Misspelled literals such as tru and nul are refused at the closing brace just after them,
    // column 15 and 14.
    const ResponseCase cases[] = {
        {"{}", "ok", {false, std::nullopt}},
        {R"({"success":true,"totals":null})", "ok", {true, std::nullopt}},
        {R"({"success":false,"totals":{"deaths":2}})", "ok", {false, ScoreboardTotals{0, 0, 0, 2, 0, 0, ""}}},
        {R"({"success":true,"totals":{"money_spent":-1e19}})", "ok",
         {true, ScoreboardTotals{0, 0, -1e19, 0, 0, 0, ""}}},
        {R"([true,[1,2,3,4,5,6,"x"]])", "ok", {true, ScoreboardTotals{1, 2, 3, 4, 5, 6, "x"}}},
        {"[true]", "ok", {true, std::nullopt}},
        {R"({"success":1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
        {R"({"success":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 17"},
        {R"({"success":null})", "invalid type: null, expected a boolean at line 1 column 15"},
        {R"({"success":tru})", "expected ident at line 1 column 15"},
        {R"({"totals":nul})", "expected ident at line 1 column 14"},
        {R"({"totals":"x"})", "invalid type: string \"x\", expected struct ScoreboardTotals at line 1 column 13"},
        {R"({"totals":{"deaths":"x"}})", "invalid type: string \"x\", expected f64 at line 1 column 23"},
        {R"({"totals":{"deaths":1,"deaths":1}})", "duplicate field `deaths` at line 1 column 30"},
        {R"({"success":true,"success":true})", "duplicate field `success` at line 1 column 25"},
        {R"({"totals":)", "EOF while parsing a value at line 1 column 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = read_scoreboard_response(c.text);
        EXPECT_EQ(outcome(result), c.expected);
        if (result) {
            EXPECT_EQ(*result, c.value);
        }
    }
}

struct ManifestCase {
    std::string text;
    std::string expected;
    VersionManifest value{};
};

// version and downloadUrl are required and sha256 defaults to empty. Key order does not matter,
// while the array form takes version, downloadUrl, sha256 in that order and may omit the last.
TEST(VersionManifestReader, RequiresVersionAndAddress)
{
    const ManifestCase cases[] = {
        {R"({"version":"1.2.0","downloadUrl":"https://x/l.exe","sha256":"ab"})", "ok",
         {"1.2.0", "https://x/l.exe", "ab"}},
        {R"({"downloadUrl":"u","version":"2"})", "ok", {"2", "u", ""}},
        {R"(["2","u"])", "ok", {"2", "u", ""}},
        {"{}", "missing field `version` at line 1 column 2"},
        {R"({"version":"2"})", "missing field `downloadUrl` at line 1 column 15"},
        {R"(["2"])", "invalid length 1, expected struct VersionManifest with 3 elements at line 1 column 5"},
        {R"({"version":"1.2","version":"1.2","downloadUrl":"u"})", "duplicate field `version` at line 1 column 26"},
        {R"({"version":1.2,"downloadUrl":"u"})", "invalid type: floating point `1.2`, expected a string at line 1 column 14"},
        {R"({"version":"2","downloadUrl":"u","sha256":null})", "invalid type: null, expected a string at line 1 column 46"},
        {"{\"version\":\"2\",\"downloadUrl\":\"u\"}\n{}", "trailing characters at line 2 column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = read_version_manifest(c.text);
        EXPECT_EQ(outcome(result), c.expected);
        if (result) {
            EXPECT_EQ(*result, c.value);
        }
    }
}

TEST(ReaderMessages, QuoteTheStringFoundWithItsEscapes)
{
    struct Case {
        std::string literal;
        std::string quoted;
    };
    const Case cases[] = {
        {R"("plain 'single' text")", R"("plain 'single' text")"},
        {R"("a\"b\\c")", R"("a\"b\\c")"},
        {R"("\t\r\n\u0000")", R"("\t\r\n\0")"},
        {R"("\u001b\u007f\u0085")", R"("\u{1b}\u{7f}\u{85}")"},
        {R"("é\u0301 ação 🤠")", R"("é\u{301} ação 🤠")"},
        {R"("\u00a0\u200b\u2028\ue000")", R"("\u{a0}\u{200b}\u{2028}\u{e000}")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        // The literal is the last thing before }, so the reported column, text.size() - 1, is its
        // closing quote.
        const std::string text = R"({"clients":)" + c.literal + "}";
        EXPECT_EQ(outcome(read_server_dynamic(text)),
                  "invalid type: string " + c.quoted + ", expected u32 at line 1 column " +
                      std::to_string(text.size() - 1));
    }
}

}  // namespace
}  // namespace kestrove
