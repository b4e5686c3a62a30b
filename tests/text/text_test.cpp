// The text layer's small helpers: UTF-8 and UTF-16 decoding, ASCII case and
// hexadecimal digits. Expected texts are written out byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/ascii.h"
#include "text/unicode.h"

namespace kestrove {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

// Concatenates `times` copies; zero or a negative count gives an empty string.
std::string repeat(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(Utf8Step, WellFormedSequencesGiveTheirCodePointAndIllFormedOnesTheirMaximalPart)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<char32_t> code;
        std::size_t length;
    };
    // length counts the bytes one step consumes: the whole sequence when well formed, else the
    // longest prefix that could still begin a valid one, but at least 1. In "bad second
    // continuation" the lead and first continuation fit and the third byte is no continuation,
    // hence 2.
    const Case cases[] = {
        {"ASCII", "A", U'A', 1},
        {"two bytes", "\xC3\xA7x", U'ç', 2},
        {"three bytes", "\xE2\x82\xAC", U'€', 3},
        {"four bytes", "\xF0\x9F\xA4\xA0", U'🤠', 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", char32_t{0x10FFFF}, 4},
        {"lone continuation byte", "\x80", std::nullopt, 1},
        {"overlong lead C0", "\xC0\x80", std::nullopt, 1},
        {"lead past F4", "\xF5\x80\x80\x80", std::nullopt, 1},
        {"overlong three bytes", "\xE0\x80\x80", std::nullopt, 1},
        {"surrogate", "\xED\xA0\x80", std::nullopt, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 1},
        {"cut after the lead", "\xE2", std::nullopt, 1},
        {"cut after a continuation", "\xE2\x82", std::nullopt, 2},
        {"bad second continuation", "\xF0\x9F\x41", std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Utf8Step step = decode_utf8_step(c.bytes);
        EXPECT_EQ(step.code, c.code);
        EXPECT_EQ(step.length, c.length);
        // The prefix a step consumes is valid UTF-8 exactly when that step gave a code point.
        EXPECT_EQ(is_valid_utf8(c.bytes.substr(0, step.length)), c.code.has_value());
    }
}

TEST(Utf8Lossy, OneReplacementPerIllFormedPart)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // One replacement per maximal ill-formed part: a lead that could only start an overlong form
    // or a surrogate stands alone, so three bytes give three; a cut four-byte sequence is one
    // part.
    const Case cases[] = {
        {"ação 🤠", "ação 🤠"},
        {"a\xFF" "b", "a" + std::string(fffd) + "b"},
        {"\xE0\x80\x80", repeat(fffd, 3)},
        {"\xED\xA0\x80", repeat(fffd, 3)},
        {"\xF0\x9F\xA4", std::string(fffd)},
        {"\xE2\x82" "A", std::string(fffd) + "A"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
        // Input is valid exactly when lossy decoding returns it unchanged.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text);
    }
}

TEST(Utf16, UnitsInEitherByteOrderAndUnpairedSurrogatesReplaced)
{
    // The bool selects big-endian order; false reads the low byte first. The explicit length keeps
    // the embedded zero bytes in the string.
    EXPECT_EQ(utf16_units(std::string("a\0\xE7\0", 4), false), u"aç");
    EXPECT_EQ(utf16_units(std::string("\0a\0\xE7", 4), true), u"aç");
    EXPECT_EQ(utf16_units(std::string("a\0b", 3), false), u"a");  // an odd last byte is left out
    EXPECT_EQ(utf16_to_utf8(u"ação 🤠"), "ação 🤠");
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'z'}), "a" + std::string(fffd) + "z");
    // A low surrogate with no high one before it and a high one with nothing after each give one
    // replacement.
    EXPECT_EQ(utf16_to_utf8(std::u16string{char16_t(0xDC00), char16_t(0xD83E)}), repeat(fffd, 2));
    EXPECT_EQ(utf8_to_utf16("ação 🤠"), u"ação 🤠");
}

TEST(AsciiCase, OnlyAsciiLettersChange)
{
    // Only A to Z and a to z change; the UTF-8 bytes of the accented letters stay as they were.
    EXPECT_EQ(ascii_lower("HTTPS://AÇÃO.EXE"), "https://aÇÃo.exe");
    EXPECT_EQ(ascii_upper("https://ação.exe"), "HTTPS://AçãO.EXE");
    EXPECT_EQ(ascii_lower(u'Q'), u'q');
    EXPECT_EQ(ascii_lower(char16_t(0xC9)), char16_t(0xC9));
    EXPECT_TRUE(equals_ignoring_ascii_case("RedM.EXE", "redm.exe"));
    EXPECT_FALSE(equals_ignoring_ascii_case("redm.exe", "redm.ex"));
    EXPECT_FALSE(equals_ignoring_ascii_case("AÇÃO", "ação"));
    EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // 0x5B and 0x7B are no letters
}

TEST(Hex, DigitsOfAFixedWidthAndValuesOfEitherCase)
{
    EXPECT_EQ(hex_digits(0x2F, 4), "002f");
    EXPECT_EQ(hex_digits(0x80070005u, 8, HexCase::upper), "80070005");
    EXPECT_EQ(hex_digits(0xABCDEFu, 6, HexCase::upper), "ABCDEF");
    EXPECT_EQ(hex_digits(0x123456789abcdef0u, 16), "123456789abcdef0");
    EXPECT_EQ(hex_digits(0x1FF, 2), "ff");  // only the last digits
    EXPECT_EQ(hex_bytes(std::vector<std::uint8_t>{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
    for (const char c : std::string_view("0123456789abcdefABCDEF")) EXPECT_GE(hex_value(c), 0) << c;
    EXPECT_EQ(hex_value('7'), 7);
    EXPECT_EQ(hex_value('c'), 12);
    EXPECT_EQ(hex_value('F'), 15);
    // Characters just outside the accepted ranges: g and G after f and F, / and : around the
    // digits, @ and ` just below A and a.
    for (const char c : std::string_view("gG/:@`\xFF ")) EXPECT_EQ(hex_value(c), -1) << c;
}

}  // namespace
}  // namespace kestrove
