// The JSON writer of the cache files: numbers in their shortest round-trip
// form, strings with only what JSON needs escaped.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/json_writer.h"

namespace kestrove {
namespace {

// Whole values keep ".0" until 1e16, where they switch to exponent form. Below 1e-5 small values
// use exponents as well: 0.00001 stays plain, while 0.000001 becomes "1e-6". NaN and both
// infinities become null.
TEST(StatsJson, WritesNumbersInTheirShortestRoundTripForm)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1500, "1500.0"},
        {12.5, "12.5"},
        {-12.5, "-12.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1234567890123456.0, "1234567890123456.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.2345678901234568e16, "1.2345678901234568e16"},
        {-1e19, "-1e19"},
        {123456789.5, "123456789.5"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        json::append_number(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST(StatsJson, EscapesOnlyQuotesBackslashesAndControls)
{
    std::string out;
    json::append_string(out, "a\"b\\c\b\t\n\f\r\x01\x1f\x7f é 🤠 /");
    EXPECT_EQ(out, R"("a\"b\\c\b\t\n\f\r\u0001\u001f)" "\x7f" R"( é 🤠 /")");
}

}  // namespace
}  // namespace kestrove
