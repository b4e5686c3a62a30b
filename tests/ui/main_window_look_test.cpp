// The launcher's window as the pointer meets it, offscreen: colours in their
// states, hover and busy end states, what each click and drag fires (the
// header's drag moving the window also while busy and from the server badge),
// the pointing hand over the controls, outside
// texts shown as plain text, and the left column that scrolls when its cells
// need more height than it has.
#include <QPointer>
#include <QQmlProperty>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "handlers/handlers.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::centre_of;
using testing::colour_of;
using testing::LiveWindow;

// The palette the window's items are compared against; colour_of results are checked for exact
// equality, so a single channel off in the QML fails the test.
const QColor box("#1c1610"), hover("#261e14"), line("#3e3223"), bronze("#8a6a33"), gold("#e0a93e"),
    gold_light("#f2c05c"), dark_border("#2a1f10"), red("#c8362a"), green("#4caf50"), muted("#a79379");

// findChild searches all descendants by objectName, not just direct children, and gives nullptr
// when none matches.
QQuickItem* child(const QQuickItem* parent, const char* name) { return parent->findChild<QQuickItem*>(name); }
// The item's own rectangle mapped into window coordinates. For example, a 100×40 item whose
// top-left lies at scene point (20, 30) gives (20, 30, 100, 40).
QRectF place_of_in_window(const QQuickItem* item) { return item->mapRectToScene({0, 0, item->width(), item->height()}); }

// gtest builds a new fixture for each test, so every test starts from a fresh LiveWindow. Busy
// state, statuses and handlers set by one test do not reach the next.
class WindowLook : public ::testing::Test {
protected:
    // Parks the pointer over the news panel, away from every control.
    void pointer_away() { testing::hover(w.quick(), {700, 400}); }
    // Animated properties take time to change, so this keeps settling until colour_of reads
    // exactly `colour`. It returns whatever settle_until reports, false when the colour never
    // arrives.
    bool reaches(const QQuickItem* item, const char* property, const QColor& colour)
    {
        return testing::settle_until(w.quick(), [&] { return colour_of(item, property) == colour; });
    }
    bool frame_is(const char* button, const QColor& background, const QColor& border)
    {
        // The button's visible box is its "frame" child, which carries both colours checked here.
        const QQuickItem* frame = child(w.item(button), "frame");
        // The && short-circuits: if the background never arrives, the border is not waited for.
        return reaches(frame, "color", background) && reaches(frame, "border.color", border);
    }

    MainWindow& m() { return w.model(); }
    // One turn of the mouse wheel at `at`, by `dy` eighths of a degree. A
    // view drops a turn no later than the one before, as it cannot tell its
    // speed: each turn comes 100 ms after the last.
    void wheel(QPointF at, int dy)
    {
        // A purely vertical turn with no pixel delta and not inverted. The global position is
        // mapped from the same window point, so both positions agree. Negative dy turns toward the
        // user, which raises contentY.
        QWheelEvent event(at, w.quick()->mapToGlobal(at), {}, {0, dy}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        // The counter is advanced before use, so the first turn carries timestamp 100 and later
        // ones 200, 300 and so on.
        event.setTimestamp(wheel_time += 100);
        // Delivered synchronously, but the view may animate its response, so callers wait with
        // stands_still or settle_until.
        QCoreApplication::sendEvent(w.quick(), &event);
    }
    // A fixture member so that timestamps keep rising across every wheel call within one test.
    ulong wheel_time = 0;
    bool stands_still(const QQuickItem* view)
    {
        // The Flickable's "moving" stays true while it is dragged or still flicking; this settles
        // until it turns false.
        return testing::settle_until(w.quick(), [&] { return !view->property("moving").toBool(); });
    }

    LiveWindow w;
};

TEST_F(WindowLook, TheServerBadgeIsGreenAndBronzeOnlineAndRedOffline)
{
    // Only the text is set and set_server_online is never called, so the badge shows its default
    // offline state.
    w.model().set_server_status("servidor offline");
    w.settle();
    // The slot exposes the created badge through its "item" property. Holding it in a QPointer
    // means the pointer becomes null if that object is destroyed, which the comparison at 78 would
    // then catch.
    QPointer<QObject> badge = w.item("server_badge_slot")->property("item").value<QObject*>();
    ASSERT_TRUE(badge);
    auto* root = qobject_cast<QQuickItem*>(badge.data());
    EXPECT_EQ(colour_of(child(root, "dot")), red);
    EXPECT_EQ(colour_of(child(root, "status_text")), red);
    EXPECT_EQ(child(root, "status_text")->property("text").toString(), QString("servidor offline"));

    w.model().set_server_status("37 / 64 jogadores online");
    w.model().set_server_online(true);
    w.settle();
    // Going online must restyle the existing badge rather than recreate it, which is also why
    // `root` stays usable below.
    EXPECT_EQ(w.item("server_badge_slot")->property("item").value<QObject*>(), badge.data());  // the same instance
    EXPECT_EQ(colour_of(child(root, "dot")), green);
    // Online splits the colours: the dot turns green while the text turns bronze.
    EXPECT_EQ(colour_of(child(root, "status_text")), bronze);
}

TEST_F(WindowLook, TheVoiceChatRowAndButtonFollowTheInstallState)
{
    // Before any setter runs, the row shows its checking text, a red dot and the install label.
    EXPECT_EQ(child(w.item("voice_row"), "status_text")->property("text").toString(),
              QString("Chat de voz: verificando..."));
    EXPECT_EQ(colour_of(child(w.item("voice_row"), "dot")), red);
    EXPECT_EQ(child(w.item("voice_button"), "label")->property("text").toString(),
              QString("Instalar chat de voz (TeamSpeak + SaltyChat)"));
    w.model().set_voice_installed(true);
    w.model().set_voice_status("instalado (TeamSpeak 3.6.2, SaltyChat 3.1.2)");
    w.settle();
    // The install flag alone drives both the dot colour and the button label's verb. The status
    // text is prefixed with "Chat de voz: ".
    EXPECT_EQ(colour_of(child(w.item("voice_row"), "dot")), green);
    EXPECT_EQ(child(w.item("voice_button"), "label")->property("text").toString(),
              QString("Reinstalar chat de voz (TeamSpeak + SaltyChat)"));
    EXPECT_EQ(child(w.item("voice_row"), "status_text")->property("text").toString(),
              QString("Chat de voz: instalado (TeamSpeak 3.6.2, SaltyChat 3.1.2)"));
}

TEST_F(WindowLook, TheNewsHeaderSaysOfflineInRedUntilThereAreNews)
{
    w.model().set_news_status("Atualizado às 18:00");
    w.settle();
    // A news status has been set, but with no items the header still shows the fixed offline text
    // in red.
    EXPECT_EQ(w.item("news_status")->property("text").toString(), QString("OFFLINE — SEM NOTÍCIAS"));
    EXPECT_EQ(colour_of(w.item("news_status")), red);
    w.model().set_news_items(std::make_shared<const std::vector<NewsRow>>(
        std::vector<NewsRow>{{"Título", "2026-12-01", "Corpo"}, {"Outro", "2026-12-02", "Mais"}}));
    w.settle();
    // Once items exist, the status that was set earlier replaces the offline text.
    EXPECT_EQ(w.item("news_status")->property("text").toString(), QString("Atualizado às 18:00"));
    EXPECT_EQ(colour_of(w.item("news_status")), muted);
    // The placeholder slot holds no item once there are news.
    EXPECT_EQ(w.item("news_placeholder_slot")->property("item").value<QObject*>(), nullptr);
}

TEST_F(WindowLook, HeaderBoxesTakeTheirHoverColourAtOnce)
{
    const QQuickItem* minimize = w.item("minimize_box");
    const QQuickItem* close = w.item("close_box");
    // At rest both boxes are fully transparent; only their border shows.
    EXPECT_EQ(colour_of(minimize).alpha(), 0);
    EXPECT_EQ(colour_of(close).alpha(), 0);
    EXPECT_EQ(colour_of(minimize, "border.color"), line);
    testing::hover(w.quick(), centre_of(minimize));
    // Only one settle and no settle_until follows, so any animated hover colour would fail here;
    // the change must be immediate.
    w.settle();
    EXPECT_EQ(colour_of(minimize), hover);
    testing::hover(w.quick(), centre_of(close));
    w.settle();
    EXPECT_EQ(colour_of(close), red);
    // Moving onto the close box returns the minimize box to transparent.
    EXPECT_EQ(colour_of(minimize).alpha(), 0);
    EXPECT_EQ(colour_of(close, "border.color"), line);
}

TEST_F(WindowLook, ActionButtonsTakeTheirHoverColoursAndStayIdleWhileBusy)
{
    // Each action button must go idle, then hover, then idle again as the pointer leaves.
    for (const char* button : {"voice_button", "teamspeak_button", "dash_button", "site_button"}) {
        EXPECT_TRUE(frame_is(button, box, line)) << button;
        testing::hover(w.quick(), centre_of(w.item(button)));
        EXPECT_TRUE(frame_is(button, hover, bronze)) << button;
        pointer_away();
        EXPECT_TRUE(frame_is(button, box, line)) << button;
    }

    // Busy while the pointer rests on the voice-chat button: it fades back to idle, half transparent.
    testing::hover(w.quick(), centre_of(w.item("voice_button")));
    // ASSERT so that the busy check below really starts from the hovered look.
    ASSERT_TRUE(frame_is("voice_button", hover, bronze));
    w.model().set_busy(true);
    // Turning busy while hovered drops the frame back to its idle colours.
    EXPECT_TRUE(frame_is("voice_button", box, line));
    for (const char* button : {"voice_button", "teamspeak_button"}) {
        // Only the buttons that follow busy dim to half opacity and disable their "touch" area.
        // Hovering them afterwards leaves the idle colours in place.
        EXPECT_EQ(w.item(button)->opacity(), 0.5) << button;
        EXPECT_FALSE(child(w.item(button), "touch")->property("enabled").toBool()) << button;
        testing::hover(w.quick(), centre_of(w.item(button)));
        EXPECT_TRUE(frame_is(button, box, line)) << button;
    }
    // The dash and site buttons ignore busy: full opacity and normal hover colours.
    for (const char* button : {"dash_button", "site_button"}) {
        EXPECT_EQ(w.item(button)->opacity(), 1) << button;
        testing::hover(w.quick(), centre_of(w.item(button)));
        EXPECT_TRUE(frame_is(button, hover, bronze)) << button;
    }
    w.model().set_busy(false);
    w.settle();
    // After one settle, opacity is back to 1 once busy clears.
    EXPECT_EQ(w.item("voice_button")->opacity(), 1);
}

TEST_F(WindowLook, PlayGlowsGoldOnHoverAndTurnsBronzeAndInertWhileBusy)
{
    const QQuickItem* play = w.item("play_button");
    const QQuickItem* box_item = child(play, "box");
    const QQuickItem* glow = child(play, "glow");
    EXPECT_EQ(colour_of(box_item), gold);
    EXPECT_EQ(colour_of(box_item, "border.color"), dark_border);
    // At rest the glow is fully transparent.
    EXPECT_EQ(colour_of(glow).alpha(), 0);

    testing::hover(w.quick(), centre_of(play));
    EXPECT_TRUE(reaches(box_item, "color", gold_light));
    EXPECT_TRUE(reaches(box_item, "border.color", gold));
    // Checked without waiting, once the box colours have arrived: the gold colour with alpha 0x88.
    EXPECT_EQ(colour_of(glow), QColor::fromRgb(0xe0, 0xa9, 0x3e, 0x88));
    // The glow's radius animates, so it is awaited until it reaches 12.
    EXPECT_TRUE(testing::settle_until(w.quick(), [&] { return glow->property("radius").toDouble() == 12; }));

    w.model().set_busy(true);  // the pointer still rests on it
    EXPECT_TRUE(reaches(box_item, "color", bronze));
    EXPECT_TRUE(reaches(box_item, "border.color", dark_border));
    // While busy, even under the pointer, the glow is transparent and its radius returns to 0.
    EXPECT_EQ(colour_of(glow).alpha(), 0);
    EXPECT_TRUE(testing::settle_until(w.quick(), [&] { return glow->property("radius").toDouble() == 0; }));
    EXPECT_FALSE(child(play, "touch")->property("enabled").toBool());

    w.model().set_busy(false);
    pointer_away();
    // With busy cleared and the pointer gone, the box returns to its resting gold.
    EXPECT_TRUE(reaches(box_item, "color", gold));
}

TEST_F(WindowLook, EveryControlFiresItsCallbackAndBusyOnesFireNothingWhileBusy)
{
    // `callback` refers to the model's own callback member, and `fired` counts that control's
    // calls.
    struct Control {
        const char* item;
        Callback<>& callback;
        bool follows_busy;
        int fired = 0;
    };
    MainWindow& m = w.model();
    Control controls[] = {{"play_button", m.play, true},       {"voice_button", m.install_voice_chat, true},
                          {"teamspeak_button", m.open_teamspeak, true}, {"dash_button", m.open_dash, false},
                          {"site_button", m.open_site, false},  {"minimize_box", m.minimize_window, false},
                          {"close_box", m.close, false}};
    // Each handler captures its Control by reference; the array lives until the end of the test,
    // past every click.
    for (Control& c : controls) c.callback.set_handler([&c] { ++c.fired; });

    for (Control& c : controls) testing::click(w.quick(), centre_of(w.item(c.item)));
    // Idle, every control fires exactly once, including minimize and close, whose handlers here
    // only count.
    for (const Control& c : controls) EXPECT_EQ(c.fired, 1) << c.item;

    m.set_busy(true);
    w.settle();
    for (Control& c : controls) testing::click(w.quick(), centre_of(w.item(c.item)));
    m.set_busy(false);
    w.settle();
    // Busy clicks add nothing to the controls that follow busy, so they stay at 1; the rest reach
    // 2.
    for (const Control& c : controls) EXPECT_EQ(c.fired, c.follows_busy ? 1 : 2) << c.item << " while busy";
}

TEST_F(WindowLook, DraggingTheHeaderReportsTheDistanceFromThePress)
{
    // Collects every dx, dy pair that move_window reports during one drag.
    std::vector<std::pair<float, float>> moves;
    w.model().move_window.set_handler([&](float dx, float dy) { moves.emplace_back(dx, dy); });
    const auto drag = [&](QPointF from, std::vector<QPointF> path) {
        // Cleared for each drag, so every expectation sees only its own drag's reports.
        moves.clear();
        QTest::mousePress(w.quick(), Qt::LeftButton, {}, from.toPoint());
        for (const QPointF& to : path) QTest::mouseMove(w.quick(), to.toPoint());
        QTest::mouseRelease(w.quick(), Qt::LeftButton, {}, path.back().toPoint());
    };

    drag({300, 30}, {{340, 10}, {250, 45}});
    // Each report is measured from the press, not from the previous move. From (300,30), moving to
    // (340,10) gives (40,−20), and moving on to (250,45) gives (−50,15) rather than (−90,35).
    EXPECT_EQ(moves, (std::vector<std::pair<float, float>>{{40, -20}, {-50, 15}}));
    // On the logo and the titles the press goes to the drag area too.
    drag(centre_of(w.item("logo_badge")), {centre_of(w.item("logo_badge")) + QPointF(12, 7)});
    EXPECT_EQ(moves, (std::vector<std::pair<float, float>>{{12, 7}}));
    drag(centre_of(w.item("title")), {centre_of(w.item("title")) + QPointF(-3, 4)});
    EXPECT_EQ(moves, (std::vector<std::pair<float, float>>{{-3, 4}}));
    // A press on a box is the box's.
    drag(centre_of(w.item("minimize_box")), {centre_of(w.item("minimize_box")) + QPointF(-60, 20)});
    // The press belongs to the box, so the drag area reports nothing at all.
    EXPECT_TRUE(moves.empty());
}

// The launcher's own handler moves the window, as the start-up binds it.
TEST_F(WindowLook, TheHeaderMovesTheWindowWhileBusyAndFromTheServerBadge)
{
    // The handler holds the window only weakly, and the surface itself moves here, so
    // surface().position() shows the effect.
    m().move_window.set_handler([weak = w.weak()](float dx, float dy) { on_move_window(weak, dx, dy); });
    m().set_server_status("12 / 64 jogadores online");
    m().set_server_online(true);
    w.settle();
    const QQuickItem* badge = w.item("server_badge_slot");
    const QQuickItem* text = child(badge, "status_text");
    // Half the text's implicitWidth puts the press on the drawn glyphs even when the item is wider
    // than its text.
    const QPointF on_text = text->mapToScene({text->implicitWidth() / 2, text->height() / 2});
    const QPointF on_dot = centre_of(child(badge, "dot"));
    const QPointF free_header(300, 30);
    // Guards that the chosen point really lies inside the text item.
    ASSERT_TRUE(place_of_in_window(text).contains(on_text));

    struct Case {
        const char* where;
        QPointF from;
        bool busy;
    };
    for (const Case& c : {Case{"the badge's text", on_text, false}, Case{"the badge's dot", on_dot, false},
                          Case{"the free header while busy", free_header, true},
                          Case{"the badge's text while busy", on_text, true},
                          Case{"the logo while busy", centre_of(w.item("logo_badge")), true}}) {
        // Each case sets busy on its own, so the order of cases does not matter.
        m().set_busy(c.busy);
        w.settle();
        const WindowPosition before = m().surface().position();
        QTest::mousePress(w.quick(), Qt::LeftButton, {}, c.from.toPoint());
        QTest::mouseMove(w.quick(), (c.from + QPointF(12, 7)).toPoint());
        // The window went with the pointer: where it is let go is the press again, in the window.
        QTest::mouseRelease(w.quick(), Qt::LeftButton, {}, c.from.toPoint());
        const WindowPosition after = m().surface().position();
        // A single (12, 7) move must move the window by exactly (12, 7), in every case: busy or
        // not, and whether the press lands on the badge's text, its dot or the logo.
        EXPECT_EQ(after.x - before.x, 12) << "a drag from " << c.where;
        EXPECT_EQ(after.y - before.y, 7) << "a drag from " << c.where;
    }
}

// The pointing hand shows over every control the player clicks, and the
// plain pointer over the header that drags the window.
TEST_F(WindowLook, PlayTheActionButtonsAndTheHeaderBoxesShowThePointingHand)
{
    struct Control {
        const char* item;
        Qt::CursorShape cursor;
    };
    const Control controls[] = {
        {"play_button", Qt::PointingHandCursor},      {"voice_button", Qt::PointingHandCursor},
        {"teamspeak_button", Qt::PointingHandCursor}, {"cache_button", Qt::PointingHandCursor},
        {"dash_button", Qt::PointingHandCursor},      {"site_button", Qt::PointingHandCursor},
        {"minimize_box", Qt::PointingHandCursor},     {"close_box", Qt::PointingHandCursor},
        {"logo_badge", Qt::ArrowCursor},              {"title", Qt::ArrowCursor},
    };
    for (const Control& c : controls) {
        const QQuickItem* item = w.item(c.item);
        // Only items with a "touch" child have their declared cursorShape checked. Every item is
        // also checked by the cursor the window actually shows.
        if (const QQuickItem* touch = child(item, "touch"))
            EXPECT_EQ(touch->property("cursorShape").toInt(), c.cursor) << c.item;
        testing::hover(w.quick(), centre_of(item));
        w.settle();
        // After hovering, the window's cursor is the one set by the item under the pointer.
        EXPECT_EQ(w.quick()->cursor().shape(), c.cursor) << "over " << c.item;
    }
    // The drag area declares the plain arrow, matching what the free header shows at (300, 30).
    EXPECT_EQ(w.item("drag_area")->property("cursorShape").toInt(), Qt::ArrowCursor);
    testing::hover(w.quick(), {300, 30});
    w.settle();
    EXPECT_EQ(w.quick()->cursor().shape(), Qt::ArrowCursor) << "over the free header";
}

TEST_F(WindowLook, OutsideTextsAreShownAsPlainText)
{
    // The markup holds a tag and an image reference. Shown as plain text, neither is interpreted
    // and the characters stay verbatim.
    const std::string markup = "<b>X</b><img src=\"http://127.0.0.1:9/a.png\">";
    m().set_player_name(markup);
    m().set_status_text(markup);
    m().set_voice_status(markup);
    m().set_app_version(markup);
    m().set_server_status(markup);
    // Every field of the one news row holds the same markup.
    m().set_news_items(std::make_shared<const std::vector<NewsRow>>(std::vector<NewsRow>{{markup, markup, markup}}));
    m().set_news_status(markup);
    w.settle();
    const QString shown = QString::fromStdString(markup);
    // Pairs each text item with the exact string it must show, prefixes and suffixes included.
    const struct {
        QQuickItem* text;
        QString expected;
    } texts[] = {
        {w.item("greeting"), "BEM-VINDO, " + shown + "!"},
        {w.item("status_line"), shown},
        {child(w.item("voice_row"), "status_text"), "Chat de voz: " + shown},
        {w.item("version_label"), "v" + shown},
        {child(w.item("server_badge_slot"), "status_text"), shown},
        {w.item("news_status"), shown},
    };
    for (const auto& t : texts) {
        // ASSERT so that a missing item stops the test before it is dereferenced.
        ASSERT_NE(t.text, nullptr);
        // The textFormat must be plain. Matching text alone would not prove it, since the property
        // holds the raw string in every format.
        EXPECT_EQ(t.text->property("textFormat").toInt(), Qt::PlainText) << t.expected.toStdString();
        EXPECT_EQ(t.text->property("text").toString(), t.expected);
    }
}

TEST_F(WindowLook, AnOverflowingLeftColumnScrollsWithTheWheelAndByDragging)
{
    // With the RedM dialog shown, the column needs more height than it has, which the next
    // assertion requires.
    m().set_redm_missing(true);
    w.settle();
    QQuickItem* scroll = w.item("left_scroll");
    ASSERT_TRUE(scroll->property("interactive").toBool());
    // −240 is two notches of 120 each.
    wheel(centre_of(w.item("voice_row")), -240);
    // The furthest the column can scroll: contentY can go no higher than content height minus view
    // height.
    const double most = scroll->property("contentHeight").toDouble() - scroll->height();
    EXPECT_TRUE(testing::settle_until(w.quick(), [&] { return scroll->property("contentY").toDouble() > 0; }));
    EXPECT_TRUE(stands_still(scroll));
    // The 1e-6 allows for floating-point rounding at the stop.
    EXPECT_LE(scroll->property("contentY").toDouble(), most + 1e-6);

    // Dragging the column down brings its top back.
    const double scrolled = scroll->property("contentY").toDouble();
    const QPoint start = centre_of(w.item("voice_row")).toPoint();
    QTest::mousePress(w.quick(), Qt::LeftButton, {}, start);
    // A 200-pixel drag down in ten 20-pixel steps, 10 ms apart, so the view sees a real drag
    // rather than a jump.
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(w.quick(), start + QPoint(0, step * 20), 10);
    QTest::mouseRelease(w.quick(), Qt::LeftButton, {}, start + QPoint(0, 200), 10);
    EXPECT_TRUE(stands_still(scroll));
    // Dragging down pulls the content toward its top, so contentY falls.
    EXPECT_LT(scroll->property("contentY").toDouble(), scrolled);
    // The footer never moved.
    EXPECT_EQ(w.place("footer", "window_stack"), QRectF(0, 702, 980, 58));
}

TEST_F(WindowLook, EveryCellOfAScrollingColumnScrollsIntoFullViewAndTheIndicatorFollows)
{
    struct State {
        const char* name;
        bool redm_missing;
        bool update_available;
    };
    QQuickItem* scroll = w.item("left_scroll");
    const QQuickItem* area = w.item("left_area");
    const QQuickItem* site = w.item("site_button");
    const QQuickItem* indicator = w.item("left_scroll_indicator");
    const QQuickItem* handle = w.item("scroll_handle");
    // True when the item lies wholly within the area, measured in the area's own coordinates.
    const auto in_view = [&](const QQuickItem* item) {
        const QRectF place = testing::place_of(item, area);
        return place.top() >= 0 && place.bottom() <= area->height();
    };
    for (const State state : {State{"update prompt", false, true}, State{"RedM dialog", true, false},
                              State{"both", true, true}}) {
        m().set_redm_missing(state.redm_missing);
        m().set_update_available(state.update_available);
        w.settle();
        ASSERT_TRUE(scroll->property("interactive").toBool()) << state.name;
        const double view = area->height();
        const double content = scroll->property("contentHeight").toDouble();
        // At the top the lowest button lies partly or wholly below the column's edge.
        EXPECT_FALSE(in_view(site)) << state.name;
        EXPECT_TRUE(indicator->isVisible()) << state.name;
        // The handle starts at the top, 4 wide and scaled to the visible share of the content. For
        // example, a 600 view over 900 of content gives 600·600/900 = 400.
        EXPECT_EQ(testing::place_of(handle), QRectF(0, 0, 4, view * view / content)) << state.name;

        // Turned down as far as it goes, the column shows its lowest button whole.
        const auto scrolled = [&] { return scroll->property("contentY").toDouble(); };
        // One notch at a time, waiting for the view to stop after each, with at most 40 turns so
        // the loop cannot run forever.
        for (int turn = 0; turn < 40 && scrolled() < content - view; ++turn) {
            wheel(centre_of(w.item("voice_row")), -120);
            EXPECT_TRUE(stands_still(scroll));
        }
        EXPECT_NEAR(scrolled(), content - view, 1e-6) << state.name;
        EXPECT_TRUE(in_view(site)) << state.name << ": " << testing::place_of(site, area).bottom() << " of " << view;
        // At the furthest scroll, the handle's bottom meets the view's bottom.
        EXPECT_NEAR(testing::place_of(handle).bottom(), view, 1e-6) << state.name;

        // Once everything fits again the column stands at its top, without an indicator.
        m().set_redm_missing(false);
        m().set_update_available(false);
        w.settle();
        // The column returns to its top as soon as the content fits, with no scroll left over from
        // the state before.
        EXPECT_EQ(scroll->property("contentY").toDouble(), 0) << state.name;
        EXPECT_FALSE(indicator->isVisible()) << state.name;
    }
}

TEST_F(WindowLook, PlaysGlowLooksTheSameWhetherOrNotTheColumnScrolls)
{
    const QQuickItem* play = w.item("play_button");
    const QQuickItem* glow = child(play, "glow");
    // Converting to RGB32 gives every grab the same pixel format, so pixel() values compare
    // directly.
    const auto grab = [&] { return w.quick()->grabWindow().convertToFormat(QImage::Format_RGB32); };
    const QImage without_glow = grab();
    testing::hover(w.quick(), centre_of(play));
    // The hover's glow and box colour both animate; the grab waits until both have finished.
    ASSERT_TRUE(testing::settle_until(w.quick(), [&] {
        return glow->property("radius").toDouble() == 12 && colour_of(child(play, "box")) == gold_light;
    }));
    const QImage fitting = grab();

    // The update prompt alone makes the column scroll, as the next ASSERT checks.
    m().set_update_available(true);
    w.settle();
    ASSERT_TRUE(w.item("left_scroll")->property("interactive").toBool());
    const QImage scrolling = grab();

    // The glow's whole spread: 12 past the button on every side, in the
    // content row's padding left of the column and in the gap right of it,
    // save the indicator's own strip there.
    const QRect spread = play->mapRectToScene(QRectF(-12, -12, 390 + 24, 90 + 24)).toRect();
    // The indicator's 4-pixel strip, which is allowed to differ because it only appears once the
    // column scrolls.
    const QRect strip = w.item("left_scroll_indicator")->mapRectToScene(QRectF(0, 0, 4, 600)).toRect();
    // Compares only x from spread.left up to 21. With spread.left at 10 that is the 12 columns
    // left of the button.
    const auto glows_beside_the_column = [&](const QImage& a, const QImage& b) {
        for (int y = spread.top(); y <= spread.bottom(); ++y)
            for (int x = spread.left(); x < 22; ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return true;
        return false;
    };
    ASSERT_EQ(spread.left(), 10);
    // Proves that the glow really draws left of the column, so the zero count below is not
    // vacuous.
    EXPECT_TRUE(glows_beside_the_column(without_glow, fitting)) << "no glow left of the column to compare";
    int differing = 0;
    for (int y = spread.top(); y <= spread.bottom(); ++y)
        for (int x = spread.left(); x <= spread.right(); ++x)
            if (!strip.contains(x, y) && fitting.pixel(x, y) != scrolling.pixel(x, y)) ++differing;
    // Every pixel of the spread outside the indicator's strip must be unchanged once the column
    // scrolls.
    EXPECT_EQ(differing, 0) << "pixels of the glow that differ once the column scrolls";
}

}  // namespace
}  // namespace kestrove
