// The statistics panel above the news, from the live item tree offscreen:
// its three rows, the four cards whose widths follow their figures and
// captions, figures cut before captions, and the card's own column.
#include <QQmlProperty>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <string>

#include "box_layout.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using testing::place_of;
using testing::Scene;

// Rounds up to whole pixels, the 1e-4 keeping a value a hair above a whole number, such as
// 52.00003, at 52 rather than 53.
double natural_width(const QQuickItem* text) { return std::ceil(text->implicitWidth() - 1e-4); }
double natural_height(const QQuickItem* text) { return std::ceil(text->implicitHeight() - 1e-4); }

QQuickItem* child(const QQuickItem* parent, const char* name) { return parent->findChild<QQuickItem*>(name); }
// Reads a slot's item property, so this gives what the slot holds, or null when it holds nothing.
QObject* held_by(const QQuickItem* slot) { return slot->property("item").value<QObject*>(); }

// In row order, left to right, as the tests below lay the cards out by index.
const std::array<const char*, 4> card_names{"play_time_card", "stories_card", "missions_card", "money_spent_card"};

// What a card asks of its row: 20 plus the wider of its figure and caption.
double preferred_width(const QQuickItem* card)
{
    // Example: a figure 52 wide and a caption 70 wide ask for 20 + 70 = 90.
    return 20 + std::max(natural_width(child(card, "value")), natural_width(child(card, "label")));
}

class StatsPanel : public ::testing::Test {
protected:
    void load(const char* play_time, const char* stories, const char* missions, const char* money_spent)
    {
        w.model().set_stat_play_time(play_time);
        w.model().set_stat_stories(stories);
        w.model().set_stat_missions(missions);
        w.model().set_stat_money_spent(money_spent);
        w.model().set_stats_loaded(true);
        w.settle();
        // The panel is looked up only after settle, from whatever stats_slot holds then.
        panel = qobject_cast<QQuickItem*>(held_by(w.item("stats_slot")));
        // An ASSERT in a void helper returns only from load, so the tests wrap load in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_NE(panel, nullptr);
    }
    // Valid only after load has set panel.
    QQuickItem* card(int k) const { return child(panel, card_names[std::size_t(k)]); }

    LiveWindow w;
    QQuickItem* panel = nullptr;
};

TEST_F(StatsPanel, TitleCardsAndDividerStandInTheirRows)
{
    ASSERT_NO_FATAL_FAILURE(load("120.905", "1.893", "40.177", "2.487.311"));
    EXPECT_EQ(w.place("stats_slot", "news_panel"), QRectF(18, 18, 488, 190));
    EXPECT_EQ(place_of(child(panel, "title_row"), panel), QRectF(0, 0, 488, 28));
    EXPECT_EQ(place_of(child(panel, "card_row"), panel), QRectF(0, 40, 488, 118));
    EXPECT_EQ(place_of(child(panel, "divider"), panel), QRectF(0, 170, 488, 20));

    // The heading between two equal lines, 12 from each.
    const QQuickItem* heading = child(panel, "heading");
    const double t = natural_width(heading);
    // Each line takes half of what the heading and its two 12-pixel gaps leave. Example: a
    // 200-wide heading gives (488 − 24 − 200) / 2 = 132.
    const double l = (488 - 24 - t) / 2;
    EXPECT_EQ(heading->property("text").toString(), QString("ESTATÍSTICAS DO CONDADO"));
    // At 13.5, the 1-pixel line has its middle at 14, the middle of the 28-high title row.
    EXPECT_EQ(place_of(child(panel, "left_line")), QRectF(0, 13.5, l, 1));
    EXPECT_EQ(place_of(heading), QRectF(l + 12, 0, t, 28));
    EXPECT_EQ(place_of(child(panel, "right_line")), QRectF(l + 24 + t, 13.5, l, 1));

    const struct {
        const char* value;
        const char* label;
    } expected[] = {{"120.905", "horas de RP"}, {"1.893", "histórias"}, {"40.177", "missões"}, {"$2.487.311", "gastos"}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(child(card(k), "value")->property("text").toString(), QString(expected[k].value)) << k;
        EXPECT_EQ(child(card(k), "label")->property("text").toString(), QString(expected[k].label)) << k;
        // With figures loaded, each card shows its picture and no ring.
        EXPECT_EQ(held_by(child(card(k), "ring_slot")), nullptr) << k;
        EXPECT_NE(held_by(child(card(k), "icon_slot")), nullptr) << k;
    }
}

TEST_F(StatsPanel, CardsShareTheFreeWidthEquallyOnTopOfWhatEachAsksFor)
{
    ASSERT_NO_FATAL_FAILURE(load("120.905", "1.893", "40.177", "2.487.311"));
    // The figures and captions as shown: each card gains a quarter of what is left.
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += preferred_width(card(k));
    // 458 is the 488-wide row less three 10-pixel gaps; the asks must leave some of it free to
    // share.
    ASSERT_LT(sum, 458);
    double x = 0;
    for (int k = 0; k < 4; ++k) {
        // Example: if the four ask for 400 in all, each gains (458 − 400) / 4 = 14.5.
        const double width = preferred_width(card(k)) + (458 - sum) / 4;
        EXPECT_NEAR(place_of(card(k)).x(), x, 1e-6) << k;
        EXPECT_NEAR(place_of(card(k)).width(), width, 1e-6) << k;
        EXPECT_EQ(place_of(card(k)).height(), 118) << k;
        // The next card starts 10 past this one's right edge.
        x += width + 10;
    }

    // Cards asking for 90, 80, 70 and 60 (and able to take less).
    const double asked[] = {90, 80, 70, 60};
    for (int k = 0; k < 4; ++k) {
        auto* needs = qobject_cast<BoxCell*>(qmlAttachedPropertiesObject<BoxLayout>(card(k)));
        // A minimum of 40, below every ask, so no card here is held at its minimum.
        needs->set_minimum_width(40);
        needs->set_preferred_width(asked[k]);
    }
    // The layout runs again with the new asks before the places are read.
    w.settle();
    // The asks 90 + 80 + 70 + 60 = 300 leave 158, a quarter of it 39.5 each: 129.5, 119.5, 109.5
    // and 99.5. Each card starts 10 past the last, and the fourth ends at 488.
    const QRectF places[] = {{0, 0, 129.5, 118}, {139.5, 0, 119.5, 118}, {269, 0, 109.5, 118}, {388.5, 0, 99.5, 118}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(place_of(card(k)), places[k]) << k;
}

TEST_F(StatsPanel, WideFiguresGiveUpWidthEquallyAndAreCutBeforeTheirCaptions)
{
    // Three figures too wide for the row and a money figure narrower than its caption.
    const std::string wide = "123.456.789.012.345.678";
    ASSERT_NO_FATAL_FAILURE(load(wide.c_str(), wide.c_str(), wide.c_str(), ""));
    // An empty money figure shows a bare $, narrower than its caption.
    EXPECT_EQ(child(card(3), "value")->property("text").toString(), QString("$"));
    double asked = 0;
    for (int k = 0; k < 4; ++k) asked += preferred_width(card(k));
    ASSERT_GT(asked, 458);
    // The money card is at its caption's width already and keeps it.
    EXPECT_EQ(place_of(card(3)).width(), 20 + natural_width(child(card(3), "label")));
    // The overflow is split among the three wide cards only. Example: asks of 560 in all give (560
    // − 458) / 3 = 34 each.
    const double given_up = (asked - 458) / 3;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(place_of(card(k)).width(), preferred_width(card(k)) - given_up, 1e-6) << k;
        // Still wider than their captions after giving up width, so only the figures are cut.
        EXPECT_GT(place_of(card(k)).width(), 20 + natural_width(child(card(k), "label"))) << k;
        EXPECT_TRUE(child(card(k), "value")->property("truncated").toBool()) << k;
    }
    // The four cards fill the row exactly to its right edge.
    EXPECT_NEAR(place_of(card(3)).right(), 488, 1e-6);
}

TEST(StatsPanelAlone, InANarrowRowTheCardsShrinkToTheirCaptionsAndNoFurther)
{
    // A 300-wide panel leaves 270 after the three gaps, and these figures are all far too wide for
    // it; each card stops at its caption plus 20, with its figure cut.
    Scene s("import QtQuick\nimport Kestrove.Ui\nItem { width: 300; height: 190\n"
            " StatsPanel { objectName: \"panel\"; width: 300\n"
            "  play_time: \"987.654.321.987.654\"; stories: \"987.654.321.987.654\"\n"
            "  missions: \"987.654.321.987.654\"; money_spent: \"987.654.321.987\" } }");
    const QQuickItem* panel = s.item("panel");
    double x = 0;
    for (const char* name : card_names) {
        const QQuickItem* card = child(panel, name);
        const QQuickItem* label = child(card, "label");
        EXPECT_NEAR(place_of(card).x(), x, 1e-6) << name;
        EXPECT_EQ(place_of(card).width(), 20 + natural_width(label)) << name;
        EXPECT_TRUE(child(card, "value")->property("truncated").toBool()) << name;
        // The caption is never cut: its whole text fits in its cell.
        EXPECT_GE(label->width(), natural_width(label)) << name;
        // The next card starts 10 past this one.
        x += place_of(card).width() + 10;
    }
}

TEST(StatCardAlone, TheColumnCentresBoxFigureAndCaptionAndTheRingStandsInForAPicture)
{
    Scene s("import QtQuick\nimport Kestrove.Ui\nItem { width: 200; height: 118\n"
            " StatCard { objectName: \"card\"; width: 120 } }");
    QQuickItem* card = s.item("card");
    const QQuickItem* indicator = child(card, "indicator");
    const QQuickItem* value = child(card, "value");
    const QQuickItem* label = child(card, "label");
    // Defaults: the gold ring with nothing in it, no figure, no caption.
    ASSERT_EQ(held_by(child(card, "icon_slot")), nullptr);
    const auto* ring = qobject_cast<QQuickItem*>(held_by(child(card, "ring_slot")));
    ASSERT_NE(ring, nullptr);
    // The indicator is 100 wide (the 120 card less 10 each side), so the 42-wide ring starts at
    // (100 − 42) / 2 = 29, one pixel down in the 44-high box.
    EXPECT_EQ(place_of(ring, indicator), QRectF((100 - 42) / 2.0, 1, 42, 42));
    // A radius of half of 42 makes the ring a circle.
    EXPECT_EQ(ring->property("radius").toDouble(), 21);
    EXPECT_EQ(child(ring, "ring_text")->property("text").toString(), QString());
    EXPECT_EQ(value->property("text").toString(), QString());
    EXPECT_EQ(label->property("text").toString(), QString());

    const auto expect_column = [&](const std::string& state) {
        const double vh = natural_height(value);
        const double lh = natural_height(label);
        // 98 is the 118-high card less 10 above and below. Less the 12 of two 6-pixel gaps, the 44
        // box and both texts, f is free height, half above and half below. Example: vh 24 and lh
        // 14 give f = 4, so the box starts at 12.
        const double f = 98 - 12 - 44 - vh - lh;
        ASSERT_GT(f, 0) << state;
        EXPECT_EQ(place_of(indicator, card), QRectF(10, 10 + f / 2, 100, 44)) << state;
        EXPECT_EQ(place_of(value, card), QRectF(10, 10 + f / 2 + 50, 100, vh)) << state;
        EXPECT_EQ(place_of(label, card), QRectF(10, 10 + f / 2 + 56 + vh, 100, lh)) << state;
    };
    expect_column("ring");

    // The flaming bullet, 128 × 85, keeps its proportions in its square.
    card->setProperty("show_icon", true);
    card->setProperty("icon", QUrl("qrc:/assets/pictures/stat-missions.png"));
    card->setProperty("value", "40.177");
    card->setProperty("label", "missões");
    s.settle();
    EXPECT_EQ(held_by(child(card, "ring_slot")), nullptr);
    const auto* icon = qobject_cast<QQuickItem*>(held_by(child(card, "icon_slot")));
    ASSERT_NE(icon, nullptr);
    // The picture's 44 square is centred in the 100-wide box: x = (100 − 44) / 2 = 28.
    EXPECT_EQ(place_of(icon, indicator), QRectF((100 - 44) / 2.0, 0, 44, 44));
    EXPECT_EQ(icon->property("paintedWidth").toDouble(), 44);
    // Kept proportions: 44 wide gives 85 × 44 / 128 ≈ 29.2 painted high.
    EXPECT_NEAR(icon->property("paintedHeight").toDouble(), 85 * 44 / 128.0, 0.5);
    expect_column("picture");

    // Without a picture the box keeps its 44 and shows nothing.
    card->setProperty("icon", QUrl());
    s.settle();
    EXPECT_EQ(place_of(indicator, card).height(), 44);
    expect_column("no picture");
}

}  // namespace
}  // namespace kestrove
