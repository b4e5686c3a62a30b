// The label table: every label of encodings.json names its encoding, with
// ASCII whitespace around it and in any ASCII letter case; nothing else does.
#include <gtest/gtest.h>

#include <string>

#include "encoding/encoding.h"
#include "index_files.h"

namespace kestrove {
namespace {

std::string ascii_upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST(EncodingLabels, EveryLabelOfTheStandardNamesItsEncoding)
{
    const auto encodings = testing::read_encodings_json();
    ASSERT_EQ(encodings.size(), static_cast<std::size_t>(encoding::encoding_count));
    std::size_t labels = 0;
    for (int i = 0; i < encoding::encoding_count; ++i) {
        const auto& expected = encodings[static_cast<std::size_t>(i)];
        EXPECT_EQ(encoding::encoding_name(static_cast<encoding::Encoding>(i)), expected.name);
        for (const std::string& label : expected.labels) {
            ++labels;
            for (const std::string& spelling : {label, ascii_upper(label), " \t\n\f\r" + label + "\r\f\n\t "}) {
                const auto found = encoding::encoding_for_label(spelling);
                ASSERT_TRUE(found) << "\"" << spelling << "\"";
                EXPECT_EQ(encoding::encoding_name(*found), expected.name) << "\"" << spelling << "\"";
            }
        }
    }
    EXPECT_EQ(labels, 228u);
}

TEST(EncodingLabels, AnythingElseNamesNoEncoding)
{
    const char* const others[] = {
        "",
        " \t",
        "utf-7",
        "utf 8",
        "utf-8 x",
        "\vutf-8",             // a vertical tab is no ASCII whitespace
        "\xC2\xA0utf-8",       // nor is a no-break space
        "\xE2\x84\xAAoi8-r",   // a Kelvin sign is no ASCII K
        "\xC4\xB1so-8859-2",   // nor a dotless i an i
        "iso-8859-1-",
        "x-user-defined2",
        "gb18030 gb18030",
        "unicode-1-1-utf-8\"",
    };
    for (const char* label : others) EXPECT_FALSE(encoding::encoding_for_label(label)) << "\"" << label << "\"";
    EXPECT_FALSE(encoding::encoding_for_label(std::string_view("utf-8\0", 6)));
}

}  // namespace
}  // namespace kestrove
