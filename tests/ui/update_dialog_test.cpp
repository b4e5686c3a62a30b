// The update prompt in the live window offscreen: its place in the window's
// stack, the banner built from the version as plain text and never cut, and
// the buttons hanging 7 below the bar's top.
#include <QPointer>
#include <gtest/gtest.h>
#include <string>

#include "dialog_fixture.h"

namespace kestrove {
namespace {

using namespace testing;

// Each test starts with the update condition off, so the slot is empty until `show_prompt` is
// called.
class UpdatePrompt : public DialogWindow {
protected:
    // Sets the version before the flag, so the prompt's first text already holds it, then settles
    // the window and returns what fills `update_slot`.
    QQuickItem* show_prompt(const std::string& version)
    {
        w.model().set_latest_version(version);
        w.model().set_update_available(true);
        w.settle();
        return in_slot("update_slot");
    }
};

TEST_F(UpdatePrompt, StandsBetweenTheContentAndTheFooterAndGoesWithItsCondition)
{
    // With no update available, nothing fills the slot.
    EXPECT_EQ(in_slot("update_slot"), nullptr);
    const QQuickItem* bar = show_prompt("1.2.0");
    ASSERT_NE(bar, nullptr);
    // The bar starts where the content ends (58 + 598 = 656), and its 46 rows end at 702, where
    // the footer begins.
    EXPECT_EQ(place_of(bar, w.item("window_stack")), QRectF(0, 656, 980, 46));
    EXPECT_EQ(w.place("content_row", "window_stack"), QRectF(0, 58, 980, 598));
    EXPECT_EQ(w.place("footer", "window_stack"), QRectF(0, 702, 980, 58));
    EXPECT_EQ(colour_of(bar), box_colour);
    EXPECT_EQ(colour_of(bar, "border.color"), gold_colour);
    EXPECT_EQ(bar->property("radius").toDouble(), 0);

    w.model().set_update_available(false);
    w.settle();
    EXPECT_EQ(in_slot("update_slot"), nullptr);
    // Without the bar, the content takes back its 46 rows: 598 + 46 = 644, again ending at the
    // footer's 702.
    EXPECT_EQ(w.place("content_row", "window_stack"), QRectF(0, 58, 980, 644));
}

TEST_F(UpdatePrompt, TheButtonsHangSevenBelowTheBarsTopAgainstTheRightPadding)
{
    const QQuickItem* bar = show_prompt("1.2.0");
    ASSERT_NE(bar, nullptr);
    const QQuickItem* banner = w.item("update_banner");
    // The banner is the only item whose width depends on the text, so every x below is written
    // from it.
    const double b = natural_width(banner);
    EXPECT_EQ(place_of(banner, bar), QRectF(24, 7, b, 32));
    // The filler starts 12 after the banner (24 + b + 12) and takes up the rest, ending at 672,
    // which is 12 before the install button.
    EXPECT_EQ(w.place("update_filler", "update_prompt"), QRectF(36 + b, 7, 636 - b, 32));
    EXPECT_EQ(w.place("install_button", "update_prompt"), QRectF(684, 7, 160, 48));
    // 684 + 160 + 12 = 856, and 856 + 100 = 956 leaves 24 before the bar's 980: the same padding
    // as on the left.
    EXPECT_EQ(w.place("later_button", "update_prompt"), QRectF(856, 7, 100, 48));
    const QFont font = banner->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(colour_of(banner), gold_colour);

    struct Button {
        const char* name;
        QString glyph;
        QString label;
    };
    // Both buttons are built the same way: a text glyph 14 in from the left, an empty icon slot, a
    // label, and the box's frame.
    for (const Button& b : {Button{"install_button", "★", "Atualizar agora"}, Button{"later_button", "×", "Depois"}}) {
        const QQuickItem* button = w.item(b.name);
        const QQuickItem* glyph = child_named(button, "glyph_slot");
        EXPECT_EQ(glyph->property("item").value<QObject*>()->property("text").toString(), b.glyph) << b.name;
        EXPECT_EQ(place_of(glyph, button).x(), 14) << b.name;
        EXPECT_EQ(child_named(button, "icon_slot")->property("item").value<QObject*>(), nullptr) << b.name;
        EXPECT_EQ(child_named(button, "label")->property("text").toString(), b.label) << b.name;
        EXPECT_TRUE(frame_is(button, box_colour, line_colour)) << b.name;
    }
}

TEST_F(UpdatePrompt, TheBannerShowsTheVersionAsItCameAndFollowsItsChanges)
{
    // The empty version leaves two spaces between the words, and the markup comes through as
    // typed, because the banner is plain text.
    const struct {
        std::string version;
        const char* banner;
    } cases[] = {
        {"1.2.0", "★  Nova versão 1.2.0 disponível!"},
        {"", "★  Nova versão  disponível!"},
        {"2.0.0-beta", "★  Nova versão 2.0.0-beta disponível!"},
        {"<b>9</b><img src=\"http://127.0.0.1:9/a.png\">",
         "★  Nova versão <b>9</b><img src=\"http://127.0.0.1:9/a.png\"> disponível!"},
    };
    // QPointer becomes null if the prompt is destroyed, so the comparison below fails if a version
    // change rebuilds the bar instead of updating it.
    QPointer<QQuickItem> bar = show_prompt("0");
    const QQuickItem* banner = w.item("update_banner");
    EXPECT_EQ(banner->property("textFormat").toInt(), Qt::PlainText);
    for (const auto& c : cases) {
        w.model().set_latest_version(c.version);
        w.settle();
        EXPECT_EQ(in_slot("update_slot"), bar.data()) << "the prompt was made again for " << c.version;
        EXPECT_EQ(banner->property("text").toString(), QString(c.banner));
        // A width equal to the natural width means no case, the markup included, is cut or elided.
        EXPECT_EQ(banner->width(), natural_width(banner)) << c.version;
    }
}

TEST_F(UpdatePrompt, ALongVersionKeepsTheBannerWholeAndPushesTheButtonsPastTheEdge)
{
    // A 120-digit version makes the banner wider than the 636 the filler can give up.
    const QQuickItem* bar = show_prompt(std::string(120, '9'));
    ASSERT_NE(bar, nullptr);
    const QQuickItem* banner = w.item("update_banner");
    // Shrunk to its minimum, the text's own width, not rounded up.
    const double b = banner->implicitWidth();
    ASSERT_GT(b, 636);
    EXPECT_EQ(place_of(banner, bar), QRectF(24, 7, b, 32));
    EXPECT_EQ(banner->property("lineCount").toInt(), 1);
    EXPECT_FALSE(banner->property("truncated").toBool());
    EXPECT_EQ(w.place("update_filler", "update_prompt").width(), 0);
    // With the filler at zero, the install button sits at 24 + b + 12 + 0 + 12 = 48 + b, and
    // "later" follows at 48 + b + 160 + 12.
    EXPECT_EQ(w.place("install_button", "update_prompt"), QRectF(48 + b, 7, 160, 48));
    EXPECT_EQ(w.place("later_button", "update_prompt"), QRectF(220 + b, 7, 100, 48));
    // The bar keeps its size; the buttons go past its right edge instead of pushing the window
    // wider.
    EXPECT_EQ(place_of(bar).size(), QSizeF(980, 46));
}

// Counts the calls on each handler, to show that one click makes exactly one call and never
// reaches the other button.
TEST_F(UpdatePrompt, EachButtonFiresItsCallbackOncePerClick)
{
    int installs = 0;
    int dismissals = 0;
    w.model().install_update.set_handler([&] { ++installs; });
    w.model().dismiss_update.set_handler([&] { ++dismissals; });
    ASSERT_NE(show_prompt("1.2.0"), nullptr);
    click(w.quick(), centre_of(w.item("install_button")));
    EXPECT_EQ(installs, 1);
    click(w.quick(), centre_of(w.item("later_button")));
    click(w.quick(), centre_of(w.item("later_button")));
    EXPECT_EQ(dismissals, 2);
    EXPECT_EQ(installs, 1);
    // The prompt itself changes nothing: closing it is the handlers' work.
    EXPECT_TRUE(w.model().update_available());
}

}  // namespace
}  // namespace kestrove
