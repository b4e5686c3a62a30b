// The Theme's palette, gradients and animation times, checked against the
// palette written the usual #rrggbb way with a separate alpha, so that a slip
// in QML's #AARRGGBB order shows.
#include <QQmlListReference>
#include <gtest/gtest.h>

#include "qt_app.h"

namespace kestrove {
namespace {

// The hex form gives red, green and blue only; alpha is kept apart as a number from 0 to 255.
struct Rgba {
    const char* rgb;  // "#rrggbb"
    int alpha;
};

// The alpha that QColor parses from "#rrggbb" is ignored and expected.alpha is used instead, so
// {"#0a0806", 0xcc} wants alpha 204, which QML has to write as "#cc0a0806".
void expect_colour(const QColor& actual, Rgba expected, const std::string& where)
{
    const QColor rgb(expected.rgb);
    EXPECT_EQ(actual.red(), rgb.red()) << where;
    EXPECT_EQ(actual.green(), rgb.green()) << where;
    EXPECT_EQ(actual.blue(), rgb.blue()) << where;
    EXPECT_EQ(actual.alpha(), expected.alpha) << where;
}

TEST(Theme, PaletteHoldsEveryRoleColour)
{
    testing::ThemeEngine themed;
    const struct {
        const char* role;
        Rgba colour;
    } palette[] = {
        {"background", {"#0f0c09", 0xff}},  {"bar", {"#0a0806", 0xcc}},
        {"news_panel", {"#16110c", 0xe6}},  {"box", {"#1c1610", 0xff}},
        {"hover", {"#261e14", 0xff}},       {"line", {"#3e3223", 0xff}},
        {"news_separator", {"#3e3223", 0x66}}, {"bronze", {"#8a6a33", 0xff}},
        {"window_frame", {"#8a6a33", 0x55}}, {"play_inner_frame", {"#7a5a1f", 0xaa}},
        {"gold", {"#e0a93e", 0xff}},        {"gold_glow", {"#e0a93e", 0x88}},
        {"gold_light", {"#f2c05c", 0xff}},  {"gold_dark", {"#b8842e", 0xff}},
        {"dark_border", {"#2a1f10", 0xff}}, {"dark_text", {"#2a1d07", 0xff}},
        {"text", {"#f0e4cc", 0xff}},        {"news_body", {"#c0a882", 0xff}},
        {"muted", {"#a79379", 0xff}},       {"red", {"#c8362a", 0xff}},
        {"green", {"#4caf50", 0xff}},
    };
    // Each role is read by name from the Theme singleton, and that name labels any failure.
    for (const auto& entry : palette)
        expect_colour(themed.theme().property(entry.role).value<QColor>(), entry.colour, entry.role);
}

TEST(Theme, GradientsRunInTheirDirectionThroughTheirStops)
{
    testing::ThemeEngine themed;
    // A gradient stop: its position along the gradient, from 0 to 1, and its colour.
    struct Stop {
        double position;
        Rgba colour;
    };
    const struct {
        const char* name;
        Qt::Orientation orientation;
        // Stops are listed in the order that the gradient's stops list must hold them.
        std::vector<Stop> stops;
    } gradients[] = {
        {"background_shade_horizontal", Qt::Horizontal,
         {{0, {"#0f0c09", 0xf5}}, {0.45, {"#0f0c09", 0xde}}, {1, {"#0f0c09", 0xc4}}}},
        {"background_shade_vertical", Qt::Vertical,
         {{0, {"#000000", 0xaa}}, {0.15, {"#000000", 0x00}}, {0.85, {"#000000", 0x00}}, {1, {"#000000", 0xaa}}}},
        {"news_strip_shade", Qt::Vertical,
         {{0, {"#16110c", 0xff}}, {0.55, {"#16110c", 0x99}}, {1, {"#16110c", 0x33}}}},
        {"progress_fill", Qt::Horizontal, {{0, {"#b8842e", 0xff}}, {1, {"#e0a93e", 0xff}}}},
    };
    for (const auto& gradient : gradients) {
        auto* object = themed.theme().property(gradient.name).value<QObject*>();
        ASSERT_NE(object, nullptr) << gradient.name;
        // Orientation is compared as the integer value of Qt::Orientation, where Qt::Horizontal is
        // 1 and Qt::Vertical is 2.
        EXPECT_EQ(object->property("orientation").toInt(), int(gradient.orientation)) << gradient.name;
        // stops is a QML list property, so it is read element by element through
        // QQmlListReference.
        QQmlListReference stops(object, "stops");
        // The count is asserted first so that indexing gradient.stops with i below stays in range.
        ASSERT_EQ(stops.count(), qsizetype(gradient.stops.size())) << gradient.name;
        for (qsizetype i = 0; i < stops.count(); ++i) {
            const std::string where = std::string(gradient.name) + " stop " + std::to_string(i);
            // EXPECT_DOUBLE_EQ allows only a few units in the last place, so a value such as 0.45
            // must parse to the same double in QML as in C++.
            EXPECT_DOUBLE_EQ(stops.at(i)->property("position").toDouble(), gradient.stops[i].position) << where;
            expect_colour(stops.at(i)->property("color").value<QColor>(), gradient.stops[i].colour, where);
        }
    }
}

TEST(Theme, HoverAnimationsLastTheirTimesWithLinearEasing)
{
    testing::ThemeEngine themed;
    // The values are read as plain integers, so the test fixes the numbers, not their unit.
    EXPECT_EQ(themed.theme().property("button_hover_duration").toInt(), 120);
    EXPECT_EQ(themed.theme().property("play_hover_duration").toInt(), 150);
    EXPECT_EQ(themed.theme().property("hover_easing").toInt(), 0);  // Easing.Linear
}

}  // namespace
}  // namespace kestrove
