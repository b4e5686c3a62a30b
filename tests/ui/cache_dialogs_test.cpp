// The cache button and its confirmation in the live window offscreen: the
// button's rows, the confirmation's row widths, and the flag they switch,
// with "Sim, limpar" firing the clean once per click, in a column that
// stands still while one takes the other's place.
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "dialog_fixture.h"

namespace kestrove {
namespace {

using namespace testing;

// The fixture for the cache button and its question; confirmation() sets the question's flag and
// settles so that the slot makes its instance, then returns it.
class CacheDialogs : public DialogWindow {
protected:
    QQuickItem* confirmation()
    {
        set_cache_confirm_visible(true);
        w.settle();
        return in_slot("cache_confirm_slot");
    }
};

TEST_F(CacheDialogs, TheCacheButtonShowsTheBathtubAndItsLabelAcrossTheColumn)
{
    const QQuickItem* button = in_slot("cache_button_slot");
    ASSERT_NE(button, nullptr);
    // The button fills its slot exactly within the left column.
    EXPECT_EQ(place_of(button, w.item("left_column")), w.place("cache_button_slot", "left_column"));
    EXPECT_EQ(place_of(button).size(), QSizeF(390, 48));
    const QQuickItem* icon = child_named(button, "icon_slot");
    // The 26 icon sits 14 from the left and (48 − 26) / 2 = 11 from the top.
    EXPECT_EQ(place_of(icon, button), QRectF(14, 11, 26, 26));
    EXPECT_EQ(icon->property("item").value<QObject*>()->property("source").toUrl(),
              QUrl("qrc:/assets/pictures/cache-clean.png"));
    // This button shows an icon, so its glyph slot holds nothing.
    EXPECT_EQ(child_named(button, "glyph_slot")->property("item").value<QObject*>(), nullptr);
    const QQuickItem* label = child_named(button, "label");
    // The label starts after 14 + 26 + 12 = 52 and leaves 14 on the right: 390 − 52 − 14 = 324.
    EXPECT_EQ(place_of(label, button), QRectF(52, 0, 324, 48));
    EXPECT_EQ(label->property("text").toString(), QString("Limpar cache do RedM"));
    EXPECT_TRUE(frame_is(button, box_colour, line_colour));
}

TEST_F(CacheDialogs, ACacheButtonClickOnlyAsksForTheConfirmationInItsPlace)
{
    int cleans = 0;
    // The handler counts cleans, so the test can show that the button's click fires none.
    w.model().clean_redm_cache.set_handler([&] { ++cleans; });
    w.model().set_status_text("Pronto. Bom jogo, parceiro!");
    w.settle();
    // The places are taken before the click, so the question and the dash button can be checked
    // against them.
    const QRectF place = w.place("cache_button_slot", "left_column");
    const QRectF dash = w.place("dash_button", "left_column");

    click(w.quick(), centre_of(in_slot("cache_button_slot")));
    // The click sets the flag at once; the swap of instances waits for the settle.
    EXPECT_TRUE(cache_confirm_visible());
    w.settle();
    EXPECT_EQ(in_slot("cache_button_slot"), nullptr);
    const QQuickItem* question = in_slot("cache_confirm_slot");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(place_of(question, w.item("left_column")), place);
    // The dash button does not move, so the swap changes nothing else in the column.
    EXPECT_EQ(w.place("dash_button", "left_column"), dash);
    EXPECT_EQ(cleans, 0);
    EXPECT_EQ(w.model().status_text(), "Pronto. Bom jogo, parceiro!");
}

TEST_F(CacheDialogs, TheQuestionKeepsItsWidthAndTheButtonsShareTheRest)
{
    const QQuickItem* row = confirmation();
    ASSERT_NE(row, nullptr);
    const QQuickItem* question = w.item("cache_question");
    const QQuickItem* yes = w.item("confirm_button");
    const QQuickItem* no = w.item("cancel_button");
    EXPECT_EQ(question->property("text").toString(), QString("Apagar o cache?"));
    EXPECT_EQ(colour_of(question), red_colour);
    EXPECT_EQ(question->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(question->property("font").value<QFont>().weight(), QFont::DemiBold);

    // Each button prefers 14 + glyph + 12 + label + 14 and gains the same share.
    const auto glyph_of = [](const QQuickItem* button) { return child_named(button, "glyph_slot"); };
    // The 40 is the two 14 margins and the 12 between glyph and label.
    const auto preferred = [&](const QQuickItem* button) {
        return 40 + natural_width(glyph_of(button)) + natural_width(child_named(button, "label"));
    };
    const double q = natural_width(question);
    // The 16 is two spacings of 8, after the question and between the buttons; whatever remains
    // over the preferences is split equally between the two buttons.
    const double share = (390 - 16 - q - preferred(yes) - preferred(no)) / 2;
    ASSERT_GT(share, 0);
    const double yes_w = preferred(yes) + share;
    const double no_w = preferred(no) + share;
    EXPECT_EQ(place_of(row).size(), QSizeF(390, 48));
    EXPECT_EQ(place_of(question, row), QRectF(0, 0, q, 48));
    EXPECT_EQ(place_of(yes, row), QRectF(q + 8, 0, yes_w, 48));
    EXPECT_EQ(place_of(no, row), QRectF(q + 16 + yes_w, 0, no_w, 48));
    // Equal shares leave the two widths differing only by their preferences.
    EXPECT_EQ(yes_w - no_w, preferred(yes) - preferred(no));

    struct Button {
        const QQuickItem* item;
        QString glyph;
        QString label;
    };
    for (const Button& b : {Button{yes, "◆", "Sim, limpar"}, Button{no, "×", "Cancelar"}}) {
        const QQuickItem* glyph = glyph_of(b.item);
        const double g = natural_width(glyph);
        EXPECT_EQ(glyph->property("item").value<QObject*>()->property("text").toString(), b.glyph);
        // The glyph starts 14 in and spans the button's full 48 height.
        EXPECT_EQ(place_of(glyph, b.item), QRectF(14, 0, g, 48));
        EXPECT_EQ(child_named(b.item, "icon_slot")->property("item").value<QObject*>(), nullptr);
        const QQuickItem* label = child_named(b.item, "label");
        EXPECT_EQ(label->property("text").toString(), b.label);
        // The label starts 12 after the glyph, at 14 + g + 12 = 26 + g, and stops 14 short of the
        // button's edge.
        EXPECT_EQ(place_of(label, b.item), QRectF(26 + g, 0, b.item->width() - 40 - g, 48));
        EXPECT_TRUE(frame_is(b.item, box_colour, line_colour));
    }
}

TEST_F(CacheDialogs, SimLimparClearsTheFlagThenFiresTheCleanOnceAndAFreshButtonReturns)
{
    std::vector<bool> flag_when_fired;
    w.model().clean_redm_cache.set_handler([&] {
        // Records the flag as the clean fires; a false shows that the flag was cleared before the
        // clean ran.
        flag_when_fired.push_back(cache_confirm_visible());
        w.model().set_busy(true);  // as the launcher's handler does
    });
    QPointer<QQuickItem> old_button = in_slot("cache_button_slot");
    ASSERT_NE(confirmation(), nullptr);
    // Showing the question destroyed the old button instance.
    EXPECT_TRUE(old_button.isNull());
    hover(w.quick(), centre_of(w.item("confirm_button")));
    ASSERT_TRUE(frame_is(w.item("confirm_button"), hover_colour, bronze_colour));

    click(w.quick(), centre_of(w.item("confirm_button")));
    // Exactly one fire, with the flag already false.
    EXPECT_EQ(flag_when_fired, std::vector<bool>{false});
    w.settle();
    EXPECT_EQ(in_slot("cache_confirm_slot"), nullptr);
    const QQuickItem* fresh = in_slot("cache_button_slot");
    ASSERT_NE(fresh, nullptr);
    // A new instance, idle and half transparent while the clean runs.
    EXPECT_EQ(colour_of(child_named(fresh, "frame")), box_colour);
    EXPECT_EQ(colour_of(child_named(fresh, "frame"), "border.color"), line_colour);
    // While busy, the fresh button is drawn at half opacity.
    EXPECT_EQ(fresh->opacity(), 0.5);
    click(w.quick(), centre_of(fresh));
    // A click on the button while busy does not ask the question again.
    EXPECT_FALSE(cache_confirm_visible());

    w.model().set_busy(false);
    w.settle();
    EXPECT_EQ(fresh->opacity(), 1);
    // The clean fired once for the one confirmation.
    EXPECT_EQ(flag_when_fired.size(), 1u);
}

TEST_F(CacheDialogs, CancelarClosesTheQuestionAndFiresNothing)
{
    int cleans = 0;
    w.model().clean_redm_cache.set_handler([&] { ++cleans; });
    // Cancelar must behave the same whether the launcher is idle or busy.
    for (bool busy : {false, true}) {
        w.model().set_busy(busy);
        ASSERT_NE(confirmation(), nullptr);
        click(w.quick(), centre_of(w.item("cancel_button")));
        EXPECT_FALSE(cache_confirm_visible()) << "busy " << busy;
        w.settle();
        EXPECT_EQ(in_slot("cache_confirm_slot"), nullptr);
        const QQuickItem* fresh = in_slot("cache_button_slot");
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(colour_of(child_named(fresh, "frame")), box_colour) << "busy " << busy;
    }
    // No pass fired the clean.
    EXPECT_EQ(cleans, 0);
}

TEST_F(CacheDialogs, AtTheEndOfAScrolledColumnEachTakesTheOthersPlaceAndTheColumnStandsStill)
{
    w.model().clean_redm_cache.set_handler([] {});
    w.model().set_redm_missing(true);  // the RedM dialog makes the column overflow
    w.settle();
    QQuickItem* scroll = w.item("left_scroll");
    auto* content = scroll->property("contentItem").value<QQuickItem*>();
    const double height = content->height();
    const double end = height - scroll->height();
    ASSERT_GT(end, 57);
    // Scrolls to the very end, where any shrink of the content would pull contentY back.
    scroll->setProperty("contentY", end);
    w.settle();
    ASSERT_EQ(scroll->property("contentY").toDouble(), end);

    // What the column goes through between two frames: a content that shrank
    // for a moment pulls the view back from the end for good.
    double lowest = 0;
    int moves = 0;
    const QObject watching;  // ends the watch before `lowest` and `moves` go
    QObject::connect(content, &QQuickItem::heightChanged, &watching,
                     [&] { lowest = std::min(lowest, content->height()); });
    QObject::connect(content, &QQuickItem::yChanged, &watching, [&] { ++moves; });

    struct Step {
        const char* click;  // in the instance that the slot holds
        const char* from;
        const char* to;
    };
    // Four clicks cycle through both swaps, closing the question once with Cancelar and once with
    // Sim, limpar.
    for (const Step& step : {Step{"cache_button", "cache_button_slot", "cache_confirm_slot"},
                             Step{"cancel_button", "cache_confirm_slot", "cache_button_slot"},
                             Step{"cache_button", "cache_button_slot", "cache_confirm_slot"},
                             Step{"confirm_button", "cache_confirm_slot", "cache_button_slot"}}) {
        const QQuickItem* from = in_slot(step.from);
        ASSERT_NE(from, nullptr) << step.click;
        // The old instance's place in root coordinates, for the new one to match.
        const QRectF place = place_of(from, w.root());
        const double y = scroll->property("contentY").toDouble();
        lowest = height;
        moves = 0;
        click(w.quick(), centre_of(w.item(step.click)));
        w.settle();
        // The view keeps its scroll position through the swap.
        EXPECT_EQ(scroll->property("contentY").toDouble(), y) << step.click;
        EXPECT_EQ(moves, 0) << step.click;
        // The content height never dipped while one instance replaced the other.
        EXPECT_EQ(lowest, height) << step.click;
        EXPECT_EQ(content->height(), height) << step.click;
        const QQuickItem* to = in_slot(step.to);
        ASSERT_NE(to, nullptr) << step.click;
        EXPECT_EQ(place_of(to, w.root()), place) << step.click;
        EXPECT_EQ(in_slot(step.from), nullptr) << step.click;
    }
}

}  // namespace
}  // namespace kestrove
