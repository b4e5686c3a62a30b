// The places of the launcher's window, read from its live item tree
// offscreen: the default state, then each condition that adds or removes a
// cell (server badge, statistics, RedM dialog, update prompt, cache
// confirmation), and the footer that always stays inside the window.
#include <QQmlProperty>
#include <cmath>
#include <gtest/gtest.h>

#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using testing::place_of;

// Taking 1e-4 off before rounding up keeps a float hair above an integer from adding a pixel:
// 120.00003 gives 120, while 120.4 gives 121.
double natural_width(const QQuickItem* text) { return std::ceil(text->implicitWidth() - 1e-4); }
double natural_height(const QQuickItem* text) { return std::ceil(text->implicitHeight() - 1e-4); }

// One expected placement: the item's objectName, the ancestor named in `in`, and the rectangle it
// should have there.
struct Place {
    const char* item;
    const char* in;  // the ancestor whose coordinates the place is in
    QRectF rect;
};

// Checking x, y, width and height each on its own within 1e-6 makes a failure name the coordinate,
// the item and the state.
void expect_places(const LiveWindow& w, const std::vector<Place>& places, const std::string& state)
{
    for (const Place& place : places) {
        const QRectF actual = w.place(place.item, place.in);
        EXPECT_NEAR(actual.x(), place.rect.x(), 1e-6) << state << ": x of " << place.item;
        EXPECT_NEAR(actual.y(), place.rect.y(), 1e-6) << state << ": y of " << place.item;
        EXPECT_NEAR(actual.width(), place.rect.width(), 1e-6) << state << ": width of " << place.item;
        EXPECT_NEAR(actual.height(), place.rect.height(), 1e-6) << state << ": height of " << place.item;
    }
}

// gtest builds a new fixture for each test, so every test starts from its own LiveWindow in the
// default state.
class WindowLayout : public ::testing::Test {
protected:
    // Line heights of the greeting and the tagline, from the fonts.
    double G() const { return natural_height(w.item("greeting")); }
    // Both heights come from the fonts in use, so every expected place below the tagline is
    // written relative to them.
    double T() const { return natural_height(w.item("tagline")); }

    // The left column from the voice-chat row down, `moved` further down.
    std::vector<Place> lower_left_column(double moved) const
    {
        // The rows below the tagline sit at fixed offsets plus both line heights plus `moved`:
        // with g = 30 and t = 20, voice_row stands at y 222.
        const double gt = G() + T() + moved;
        return {{"voice_row", "left_column", {0, 172 + gt, 390, 44}},
                {"voice_button", "left_column", {0, 225 + gt, 390, 48}},
                {"teamspeak_button", "left_column", {0, 282 + gt, 390, 48}},
                {"dash_button", "left_column", {0, 396 + gt, 390, 48}},
                {"site_button", "left_column", {0, 453 + gt, 390, 48}}};
    }

    // Each test changes this window's model and then settles it before reading places.
    LiveWindow w;
};

TEST_F(WindowLayout, DefaultStatePlacesEveryItemWhereTheWindowIsDrawn)
{
    const double g = G();
    const double t = T();
    // Together with the check below, this keeps g + t within 40 to 90, the range the expected
    // numbers rely on.
    EXPECT_GE(g + t, 40);  // real display faces, not a fallback of 0 lines
    EXPECT_LE(g + t, 90);  // and the column fits without scrolling
    EXPECT_EQ(w.item("greeting")->property("text").toString(), QString("BEM-VINDO, PARCEIRO!"));

    // The title column is as wide as the wider of its two texts.
    const double title_w = std::max(natural_width(w.item("title")), natural_width(w.item("subtitle")));
    const double title_h = natural_height(w.item("title"));
    const double subtitle_h = natural_height(w.item("subtitle"));
    const double minimize_w = natural_width(w.item("minimize_box")->findChild<QQuickItem*>("glyph"));
    const double star_w = natural_width(w.item("play_button")->findChild<QQuickItem*>("star"));
    const double news_title_w = natural_width(w.item("news_title"));
    const double news_status_w = natural_width(w.item("news_status"));
    const QQuickItem* version = w.item("version_label");

    // The numbers describe a 980x760 window: header 58, content row 58 to 702 (644 tall), footer
    // 702 to 760; filler starts at 510 + g + t and is 90 - g - t tall, so the left column ends
    // exactly at 600.
    std::vector<Place> places{
        {"background", "", {0, 0, 980, 760}},
        {"shade_horizontal", "", {0, 0, 980, 760}},
        {"shade_vertical", "", {0, 0, 980, 760}},
        {"window_frame", "", {0, 0, 980, 760}},
        {"header_bar", "window_stack", {0, 0, 980, 58}},
        {"drag_area", "header_bar", {0, 0, 980, 58}},
        {"bottom_line", "header_bar", {0, 57, 980, 1}},
        {"logo_badge", "header_bar", {14, 9, 40, 40}},
        {"logo", "logo_badge", {5, 5, 30, 30}},
        {"title_column", "header_bar", {66, 0, title_w, 58}},
        {"title", "title_column", {0, (58 - title_h - subtitle_h) / 2, title_w, title_h}},
        {"subtitle", "title_column", {0, (58 - title_h - subtitle_h) / 2 + title_h, title_w, subtitle_h}},
        {"minimize_box", "header_bar", {880, 13, 38, 32}},
        {"close_box", "header_bar", {930, 13, 38, 32}},
        {"content_row", "window_stack", {0, 58, 980, 644}},
        {"left_area", "content_row", {22, 22, 390, 600}},
        {"left_scroll", "content_row", {22, 22, 390, 600}},
        {"left_column", "left_scroll", {0, 0, 390, 600}},
        {"divider", "left_column", {0, 0, 390, 20}},
        {"greeting", "left_column", {0, 29, 390, g}},
        {"tagline", "left_column", {0, 38 + g, 390, t}},
        {"gap_above_play", "left_column", {0, 47 + g + t, 390, 4}},
        {"play_button", "left_column", {0, 60 + g + t, 390, 90}},
        {"gap_below_play", "left_column", {0, 159 + g + t, 390, 4}},
        {"cache_button_slot", "left_column", {0, 339 + g + t, 390, 48}},
        {"filler", "left_column", {0, 510 + g + t, 390, 90 - g - t}},
        {"news_panel", "content_row", {434, 22, 524, 600}},
        {"panel_clip", "news_panel", {0, 0, 524, 600}},
        {"news_strip", "news_panel", {0, 380, 524, 220}},
        {"news_strip_shade", "news_panel", {0, 380, 524, 220}},
        {"news_header", "news_panel", {18, 18, 488, 28}},
        {"news_title", "news_header", {0, 0, news_title_w, 28}},
        {"news_status", "news_header", {488 - news_status_w, 0, news_status_w, 28}},
        {"news_rule", "news_panel", {18, 58, 488, 1}},
        {"news_area", "news_panel", {18, 71, 488, 511}},
        {"news_list", "news_area", {0, 0, 488, 511}},
        {"news_placeholder_slot", "news_list", {0, 0, 488, 88}},
        {"footer", "window_stack", {0, 702, 980, 58}},
        {"top_line", "footer", {0, 0, 980, 1}},
        {"version_label", "footer",
         {980 - version->width() - 16, (58 - version->height()) / 2, version->implicitWidth(), version->implicitHeight()}},
        {"status_row", "footer", {24, 9, 932, 34}},
        {"progress_track", "footer", {24, 49, 932, 9}},
    };
    // In the default state nothing sits between the play button and the voice row, so the lower
    // rows are not moved.
    for (const Place& p : lower_left_column(0)) places.push_back(p);
    expect_places(w, places, "default");

    // Inside the header boxes, the PLAY button, the voice-chat row and a button.
    const auto inside = [&](const char* parent, const char* child) {
        // The child is found by objectName anywhere below the parent and placed in the parent's
        // coordinates.
        return place_of(w.item(parent)->findChild<QQuickItem*>(child), w.item(parent));
    };
    // The glyph is centred horizontally in the 38-wide box.
    EXPECT_EQ(inside("minimize_box", "glyph"), QRectF((38 - minimize_w) / 2, -2, minimize_w, 32));
    EXPECT_EQ(inside("play_button", "touch"), QRectF(0, 0, 390, 90));
    EXPECT_EQ(inside("play_button", "inner_frame"), QRectF(6, 6, 378, 78));
    EXPECT_EQ(inside("play_button", "star"), QRectF(22, 0, star_w, 90));
    // The label fills the space from the end of the star to where the horse begins: 22 + star_w +
    // (294 - star_w) = 316.
    EXPECT_EQ(inside("play_button", "label"), QRectF(22 + star_w, 0, 294 - star_w, 90));
    EXPECT_EQ(inside("play_button", "horse"), QRectF(316, 16, 58, 58));
    EXPECT_EQ(inside("voice_row", "envelope"), QRectF(12, 10, 24, 24));
    EXPECT_EQ(inside("voice_row", "status_text"), QRectF(44, 0, 315, 44));
    // The dot is centred vertically in the 44-pixel row: (44 - 11) / 2 = 16.5.
    EXPECT_EQ(inside("voice_row", "dot"), QRectF(367, 16.5, 11, 11));
    // Every button of the lower column has the same inner layout, and none has an item loaded in
    // its glyph slot.
    for (const char* button : {"voice_button", "teamspeak_button", "dash_button", "site_button"}) {
        const QQuickItem* icon = w.item(button)->findChild<QQuickItem*>("icon_slot");
        EXPECT_EQ(place_of(icon, w.item(button)), QRectF(14, 11, 26, 26)) << button;
        EXPECT_EQ(inside(button, "label"), QRectF(52, 0, 324, 48)) << button;
        EXPECT_EQ(w.item(button)->findChild<QQuickItem*>("glyph_slot")->property("item").value<QObject*>(), nullptr);
        EXPECT_EQ(inside(button, "frame"), QRectF(0, 0, 390, 48)) << button;
    }
    const double ornament = natural_width(w.item("divider")->findChild<QQuickItem*>("ornament"));
    // Each line gets half of what the ornament and its two 10-pixel gaps leave: an ornament of 50
    // gives lines of 160, with the right line from 230 to 390.
    const double line = (390 - 20 - ornament) / 2;
    EXPECT_EQ(inside("divider", "left_line"), QRectF(0, 9.5, line, 1));
    EXPECT_EQ(inside("divider", "ornament"), QRectF(line + 10, 0, ornament, 20));
    EXPECT_EQ(inside("divider", "right_line"), QRectF(line + 20 + ornament, 9.5, line, 1));
    // Nothing scrolls while everything fits: nothing is cut and no indicator shows.
    EXPECT_FALSE(w.item("left_scroll")->property("interactive").toBool());
    EXPECT_FALSE(w.item("left_clip")->clip());
    EXPECT_FALSE(w.item("left_scroll_indicator")->isVisible());
}

TEST_F(WindowLayout, TheServerBadgeTakesHalfTheFreeWidthAndTheBoxesStay)
{
    // The title width is read before the badge appears, because the badge's places are computed
    // from it.
    const double title_w = w.place("title_column").width();
    w.model().set_server_status("37 / 64 jogadores online");
    w.settle();
    const QQuickItem* badge = w.item("server_badge_slot");
    const QQuickItem* text = badge->findChild<QQuickItem*>("status_text");
    const double content = 14 + natural_width(text);
    // The spacer gets half the free width and the badge gets its content plus the other half, so
    // the badge always ends at 868: with title_w = 200 and content = 114, free is 464, the badge
    // starts at 522, is 346 wide and ends at 868.
    const double free = 894 - (40 + title_w + 76 + content);
    expect_places(w,
                  {{"spacer", "header_bar", {78 + title_w, 0, free / 2, 58}},
                   {"server_badge_slot", "header_bar", {90 + title_w + free / 2, 0, content + free / 2, 58}},
                   {"minimize_box", "header_bar", {880, 13, 38, 32}},
                   {"close_box", "header_bar", {930, 13, 38, 32}}},
                  "badge");
    // The dot is centred vertically: (58 - 8) / 2 = 25.
    EXPECT_EQ(place_of(badge->findChild<QQuickItem*>("dot"), badge), QRectF(0, 25, 8, 8));
    EXPECT_EQ(place_of(text, badge), QRectF(14, 0, content + free / 2 - 14, 58));

    // A longer text widens the badge's minimum; the boxes still do not move.
    w.model().set_server_status("servidor offline, tentando de novo mais tarde");
    w.settle();
    EXPECT_EQ(w.place("minimize_box").x(), 880);
    // The free width is never less than zero here, so the badge's right edge stays at 868 even
    // with long text.
    EXPECT_NEAR(w.place("server_badge_slot").right(), 868, 1e-6);

    w.model().set_server_status("");
    w.settle();
    // An empty status unloads the badge, and the spacer then reaches 868 on its own: 78 + title_w
    // + 790 - title_w.
    EXPECT_EQ(w.item("server_badge_slot")->property("item").value<QObject*>(), nullptr);
    expect_places(w, {{"spacer", "header_bar", {78 + title_w, 0, 790 - title_w, 58}}}, "badge gone");
}

TEST_F(WindowLayout, StatisticsPushTheNewsHeaderDownAndShortenTheList)
{
    w.model().set_stats_loaded(true);
    w.settle();
    // The news header follows the 190-tall statistics after a 12-pixel gap (18 + 190 + 12 = 220),
    // and the news area shrinks so that it still ends at 582; the strip does not move.
    expect_places(w,
                  {{"stats_slot", "news_panel", {18, 18, 488, 190}},
                   {"news_header", "news_panel", {18, 220, 488, 28}},
                   {"news_rule", "news_panel", {18, 260, 488, 1}},
                   {"news_area", "news_panel", {18, 273, 488, 309}},
                   {"news_strip", "news_panel", {0, 380, 524, 220}}},
                  "statistics");
}

TEST_F(WindowLayout, TheRedmDialogMovesTheLowerColumnAndTheColumnScrollsInsteadOfPushingTheFooter)
{
    w.model().set_redm_missing(true);
    w.settle();
    const QQuickItem* slot = w.item("redm_dialog_slot");
    // The dialog's height comes from its content, so the expected places are derived from it and
    // not fixed.
    const double d = slot->height();
    EXPECT_GT(d, 0);
    const double gt = G() + T();
    expect_places(w, {{"redm_dialog_slot", "left_column", {0, 172 + gt, 390, d}}}, "RedM dialog");
    // The dialog takes voice_row's old y, and the lower rows move down by its height plus the
    // 9-pixel spacing.
    expect_places(w, lower_left_column(d + 9), "RedM dialog");
    // `needed` is the column's content height once the filler has shrunk to zero.
    const double needed = 510 + gt + d + 9;
    // The assertion is fatal, because the scrolling checks below only make sense when the content
    // is taller than 600.
    ASSERT_GT(needed, 600);  // more than the column has
    expect_places(w,
                  {{"left_scroll", "content_row", {22, 22, 390, 600}},
                   {"left_column", "left_scroll", {0, 0, 390, needed}},
                   {"filler", "left_column", {0, needed, 390, 0}},
                   {"content_row", "window_stack", {0, 58, 980, 644}},
                   {"footer", "window_stack", {0, 702, 980, 58}}},
                  "RedM dialog");
    EXPECT_TRUE(w.item("left_scroll")->property("interactive").toBool());
    // The scrollable height is the content height, while the visible part stays 600.
    EXPECT_EQ(w.item("left_scroll")->property("contentHeight").toDouble(), needed);
    // What scrolls past the column's top and bottom is cut; at its sides the
    // cut lies as far out as PLAY's glow reaches. In the gap beside the
    // column the indicator's handle shows the share in view, at the top.
    EXPECT_TRUE(w.item("left_clip")->clip());
    EXPECT_TRUE(w.item("left_scroll_indicator")->isVisible());
    // The clip reaches 12 pixels beyond each side of the column (22 - 12 = 10, and 390 + 24 =
    // 414); the indicator at 421 lies in the gap before the news panel at 434.
    expect_places(w,
                  {{"left_clip", "content_row", {10, 22, 414, 600}},
                   {"left_scroll_indicator", "content_row", {421, 22, 4, 600}},
                   {"scroll_handle", "left_scroll_indicator", {0, 0, 4, 600 * 600 / needed}}},
                  "RedM dialog");

    // Hiding the dialog again restores every row and turns scrolling, clipping and the indicator
    // off.
    w.model().set_redm_missing(false);
    w.settle();
    expect_places(w, lower_left_column(0), "RedM dialog gone");
    EXPECT_FALSE(w.item("left_scroll")->property("interactive").toBool());
    EXPECT_FALSE(w.item("left_clip")->clip());
    EXPECT_FALSE(w.item("left_scroll_indicator")->isVisible());
}

TEST_F(WindowLayout, TheUpdatePromptTakesItsHeightFromTheContentRowAndTheFooterStaysInside)
{
    w.model().set_update_available(true);
    w.settle();
    const double gt = G() + T();
    // The prompt takes 46 pixels from the content row (58 + 598 = 656, 656 + 46 = 702), so the
    // footer keeps its place; the scroll area, news area and strip all lose the same 46 (554, 465,
    // 334).
    expect_places(w,
                  {{"content_row", "window_stack", {0, 58, 980, 598}},
                   {"update_slot", "window_stack", {0, 656, 980, 46}},
                   {"footer", "window_stack", {0, 702, 980, 58}},
                   {"progress_track", "window_stack", {24, 751, 932, 9}},
                   {"left_scroll", "content_row", {22, 22, 390, 554}},
                   {"left_column", "left_scroll", {0, 0, 390, std::max(554.0, 510 + gt)}},
                   {"news_panel", "content_row", {434, 22, 524, 554}},
                   {"news_area", "news_panel", {18, 71, 488, 465}},
                   {"news_strip", "news_panel", {0, 334, 524, 220}}},
                  "update prompt");
    expect_places(w, lower_left_column(0), "update prompt");
    // Scrolling depends on the fonts: with g + t = 50 the content is 560, more than 554, so the
    // column scrolls; with 40 it does not.
    EXPECT_EQ(w.item("left_scroll")->property("interactive").toBool(), 510 + gt > 554);
    EXPECT_EQ(w.item("left_scroll_indicator")->isVisible(), 510 + gt > 554);

    w.model().set_update_available(false);
    w.settle();
    // Hiding the prompt unloads its slot and gives the 46 pixels back to the content row.
    EXPECT_EQ(w.item("update_slot")->property("item").value<QObject*>(), nullptr);
    expect_places(w, {{"content_row", "window_stack", {0, 58, 980, 644}}, {"footer", "window_stack", {0, 702, 980, 58}}},
                  "update prompt gone");
}

TEST_F(WindowLayout, TheCacheConfirmationTakesTheCacheButtonsPlaceAndNothingMoves)
{
    // The button's place is read before the confirmation replaces it, so the two can be compared.
    const QRectF button = w.place("cache_button_slot", "left_column");
    // The confirmation is switched through a property of the root QML object, not through the
    // model.
    QQmlProperty(w.quick(), "cache_confirm_visible").write(true);
    w.settle();
    EXPECT_EQ(w.item("cache_button_slot")->property("item").value<QObject*>(), nullptr);
    EXPECT_EQ(w.place("cache_confirm_slot", "left_column"), button);
    expect_places(w, lower_left_column(0), "cache confirmation");
}

TEST_F(WindowLayout, TheProgressFillIsTheTrackTimesTheClampedPercent)
{
    const struct {
        float progress;
        double width;
    } cases[] = {{-5, 0}, {0, 0}, {37.5, 349.5}, {50, 466}, {100, 932}, {250, 932}, {std::nanf(""), 0},
                 {-INFINITY, 0}, {INFINITY, 932}};
    // The bar is made visible once before the loop, and each case only changes the percent.
    w.model().set_progress_visible(true);
    for (const auto& c : cases) {
        w.model().set_progress(c.progress);
        w.settle();
        EXPECT_EQ(w.place("progress_fill", "progress_track"), QRectF(0, 0, c.width, 9)) << "progress " << c.progress;
    }
}

TEST_F(WindowLayout, TheProgressBarShowsThroughAZeroSizeClipAndMovesNothing)
{
    const QQuickItem* clip = w.item("progress_clip");
    const QRectF status = w.place("status_row", "footer");
    // While the bar is hidden, its clip is an empty rectangle with clipping on, so the track draws
    // nothing.
    EXPECT_EQ(place_of(clip), QRectF(0, 0, 0, 0));
    EXPECT_TRUE(clip->clip());
    w.model().set_progress_visible(true);
    w.settle();
    EXPECT_FALSE(clip->clip());
    // Showing the bar turns only the clipping off; the status row and the track keep their places.
    EXPECT_EQ(w.place("status_row", "footer"), status);
    EXPECT_EQ(w.place("progress_track", "footer"), QRectF(24, 49, 932, 9));
}

TEST_F(WindowLayout, TheStatusRowCentresItsTextThenElidesItFromTheLeftEdge)
{
    const QQuickItem* left = w.item("left_star");
    const QQuickItem* text = w.item("status_line");
    const QQuickItem* right = w.item("right_star");
    // Without status text neither star shows a character.
    EXPECT_EQ(left->property("text").toString(), QString());
    EXPECT_EQ(right->property("text").toString(), QString());

    w.model().set_status_text("Pronto. Bom jogo, parceiro!");
    w.settle();
    const double star = natural_width(left);
    const double shown = natural_width(text);
    EXPECT_EQ(left->property("text").toString(), QString("★"));
    // The star, text and star group, with 8-pixel gaps, is centred in the 932-pixel row: stars of
    // 12 and text of 200 start at (932 - 16 - 24 - 200) / 2 = 346.
    const double start = (932 - 16 - 2 * star - shown) / 2;
    EXPECT_EQ(place_of(left), QRectF(start, 0, star, 34));
    EXPECT_EQ(place_of(text), QRectF(start + star + 8, 0, shown, 34));
    EXPECT_EQ(place_of(right), QRectF(start + star + 16 + shown, 0, star, 34));

    // Text far wider than the row is elided; the stars then sit at the row's two ends and the text
    // reports itself truncated.
    w.model().set_status_text(std::string(300, 'x') + " fim");
    w.settle();
    EXPECT_NEAR(place_of(left).x(), 0, 1);
    EXPECT_NEAR(place_of(right).right(), 932, 1e-6);
    EXPECT_TRUE(text->property("truncated").toBool());
}

}  // namespace
}  // namespace kestrove
