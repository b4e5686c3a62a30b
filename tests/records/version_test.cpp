/*
 * Checks parse_version, which turns dotted text into one unsigned number per part, and
 * is_valid_version_text, which limits version text to ASCII letters, digits, dots and hyphens.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "records/version.h"

namespace kestrove {
namespace {

// Each dot starts a part, so "1..2" and "1.2." yield a 0 part. Leading lowercase v's are dropped
// but not V, nor a v after a space. Whitespace around a part, Unicode spaces included, is ignored,
// and one leading plus is allowed. A part with no digits, or above 4294967295, gives 0.
TEST(ParseVersion, GivesOneNumberPerDottedPart)
{
    struct Case {
        const char* text;
        std::vector<std::uint32_t> parts;
    };
    const Case cases[] = {
        {"1.1.0", {1, 1, 0}},
        {"v2.0.x", {2, 0, 0}},
        {"1..2", {1, 0, 2}},
        {"", {0}},
        {"V1.2", {0, 2}},
        {"1.2.0-beta", {1, 2, 0}},
        {"vvv3", {3}},
        {"v", {0}},
        {" v1", {0}},
        {" 1 . 2 ", {1, 2}},
        {"\t7\n", {7}},
        {"\u00a01.\u30002", {1, 2}},
        {"+4.5", {4, 5}},
        {"++4", {0}},
        {"-1.2", {0, 2}},
        {"1.2.", {1, 2, 0}},
        {".", {0, 0}},
        {"4294967295.4294967296", {4294967295, 0}},
        {"007.010", {7, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parts) << c.text;
}

TEST(VersionText, AllowsOnlyAsciiLettersDigitsDotsAndHyphens)
{
    // The empty text counts as valid; any space, slash, quote, underscore or non-ASCII byte makes
    // it invalid.
    for (const char* good : {"1.2.0-beta", "", "ABCxyz09.-", "1.1.0"}) EXPECT_TRUE(is_valid_version_text(good)) << good;
    for (const char* bad : {"1.2 ", " 1", "1/2", "1\\2", "1\"2", "1&2", "1é", "1_2", "1%2", "1\n"})
        EXPECT_FALSE(is_valid_version_text(bad)) << bad;
}

}  // namespace
}  // namespace kestrove
