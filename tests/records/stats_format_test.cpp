/*
 * Checks the score formatting helpers. write_stats_json must give exact output, and
 * read_scoreboard_totals must read that output back unchanged. format_thousands and
 * format_play_time_hours are tested on rounding, grouping and out-of-range values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "records/records.h"
#include "records/stats_format.h"

namespace kestrove {
namespace {

// Fields come out in struct order with no spaces, and every number, whole or not, carries a
// fraction, as 1500.0 shows.
TEST(StatsJson, WritesTheSevenFieldsOnOneLine)
{
    const ScoreboardTotals totals{1500, 42, 3999.5, 0, 7, 10, "2024-05-01 12:00"};
    EXPECT_EQ(write_stats_json(totals),
              R"({"total_play_time_minutes":1500.0,"histories_created":42.0,"money_spent":3999.5,"deaths":0.0,)"
              R"("animals_killed":7.0,"missions_completed":10.0,"last_update":"2024-05-01 12:00"})");
    EXPECT_EQ(write_stats_json({}),
              R"({"total_play_time_minutes":0.0,"histories_created":0.0,"money_spent":0.0,"deaths":0.0,)"
              R"("animals_killed":0.0,"missions_completed":0.0,"last_update":""})");
}

TEST(StatsJson, ReadsBackToTheSameTotals)
{
    const ScoreboardTotals cases[] = {
        {},
        {1234567.5, 42, 3999.5, 1e-7, 0.1, 1e300, "quando \"sempre\"\n\t\\ 🤠"},
        {-0.0, 5e-324, -1e19, 1.7976931348623157e308, 2.2250738585072014e-308, 123456789012345678.0, ""},
    };
    // The round trip must keep each double exactly: the smallest subnormal 5e-324, the largest
    // finite double, and a last_update holding quotes, a newline, a tab and a backslash.
    for (const auto& totals : cases) {
        const std::string text = write_stats_json(totals);
        const auto back = read_scoreboard_totals(text);
        ASSERT_TRUE(back) << back.error() << " in " << text;
        EXPECT_EQ(*back, totals) << text;
        // -0.0 == 0.0, so the sign of the minutes is compared on its own.
        EXPECT_EQ(std::signbit(back->total_play_time_minutes), std::signbit(totals.total_play_time_minutes));
    }
}

// Rounds halves away from zero (2.5 to 3, -2.5 to -3) and groups digits in threes with '.'.
// Anything that rounds to zero drops its sign, and NaN gives 0. Values are clamped to the signed
// 64-bit range, so 2^63, 1e19 and infinity all print 9.223.372.036.854.775.807. The largest double
// below 2^63, 9223372036854774784, prints exactly.
TEST(FormatThousands, RoundsSaturatesAndGroupsByThree)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999.4, "999"},
        {999.5, "1.000"},
        {1000, "1.000"},
        {100, "100"},
        {1234567, "1.234.567"},
        {1234567.5, "1.234.568"},
        {3999.5, "4.000"},
        {42, "42"},
        {-1234.5, "-1.235"},
        {2.5, "3"},
        {-2.5, "-3"},
        {-0.4, "0"},
        {-0.0, "0"},
        {123456, "123.456"},
        {-999999.5, "-1.000.000"},
        {9223372036854774784.0, "9.223.372.036.854.774.784"},
        {9223372036854775808.0, "9.223.372.036.854.775.807"},
        {1e19, "9.223.372.036.854.775.807"},
        {-1e19, "-9.223.372.036.854.775.808"},
        {std::numeric_limits<double>::infinity(), "9.223.372.036.854.775.807"},
        {-std::numeric_limits<double>::infinity(), "-9.223.372.036.854.775.808"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_thousands(c.value), c.text) << c.value;
}

TEST(FormatPlayTimeHours, ShowsTheMinutesAsRoundedHours)
{
    // Minutes are divided by 60 and rounded: 90 gives 1.5 hours, shown as 2, and 89 gives about
    // 1.48, shown as 1. 1234567.5 gives 20576.125, shown as 20.576.
    EXPECT_EQ(format_play_time_hours(1234567.5), "20.576");
    EXPECT_EQ(format_play_time_hours(90), "2");
    EXPECT_EQ(format_play_time_hours(89), "1");
    EXPECT_EQ(format_play_time_hours(29), "0");
    EXPECT_EQ(format_play_time_hours(0), "0");
    EXPECT_EQ(format_play_time_hours(-1e300), "-9.223.372.036.854.775.808");
}

}  // namespace
}  // namespace kestrove
