// The window's hover fades, timed by a clock that only the test moves: the
// frame colours of every ActionButton, the window's and the dialogs', over
// 120 ms, and PLAY's colours and glow blur over 150 ms, read as soon as a fade
// starts, at a quarter, half and three quarters of its run and at its end,
// against the straight line from where it started to where it ends. A delay
// shows as a fade that has not moved, another easing or duration as a value
// off the line, a missing animation as the end value at once. PLAY's glow
// colour switches at once while its blur grows.
#include <QQmlProperty>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "animation_clock.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using namespace testing;

const QColor box("#1c1610"), hover_colour("#261e14"), line("#3e3223"), bronze("#8a6a33"), gold("#e0a93e"),
    gold_light("#f2c05c"), gold_glow("#88e0a93e"), dark_border("#2a1f10"), transparent(Qt::transparent);

using Values = std::vector<double>;

Values channels(const QColor& c) { return {c.redF() * 255, c.greenF() * 255, c.blueF() * 255, c.alphaF() * 255}; }

// One animated property of a live item: what it reads now, and the run it
// should take from `from` to `to`.
struct Fade {
    std::string what;
    std::function<Values()> read;
    Values from;
    Values to;
    double tolerance;  // one step of 8-bit colour, or the error of a real
};

Fade colour_fade(const QQuickItem* item, const char* property, const std::string& what, const QColor& from,
                 const QColor& to)
{
    return {what, [=] { return channels(colour_of(item, property)); }, channels(from), channels(to), 1.0};
}

Fade real_fade(const QQuickItem* item, const char* property, const std::string& what, double from, double to)
{
    return {what, [=] { return Values{item->property(property).toDouble()}; }, {from}, {to}, 1e-9};
}

void expect_near(const Values& actual, const Values& expected, double tolerance, const std::string& where)
{
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << where << ", value " << i;
}

// Reads `fades`, all started by the step just taken, through `duration` ms of
// the clock: unmoved at once, on the line part-way, at the end from then on.
void expect_linear_fades(AnimationClock& clock, const std::vector<Fade>& fades, int duration, const std::string& state)
{
    for (const Fade& f : fades) expect_near(f.read(), f.from, f.tolerance, state + ": " + f.what + " as it starts");
    int now = 0;
    for (const double share : {0.25, 0.5, 0.75, 1.0}) {
        const int at = int(std::lround(duration * share));
        clock.advance_by(at - now);
        now = at;
        const double t = double(at) / duration;
        for (const Fade& f : fades) {
            Values expected;
            for (std::size_t i = 0; i < f.from.size(); ++i) expected.push_back(f.from[i] + (f.to[i] - f.from[i]) * t);
            expect_near(f.read(), expected, f.tolerance,
                        state + ": " + f.what + " after " + std::to_string(at) + " of " + std::to_string(duration) + " ms");
        }
    }
    clock.advance_by(duration);
    for (const Fade& f : fades) expect_near(f.read(), f.to, f.tolerance, state + ": " + f.what + " long after");
}

class HoverTiming : public ::testing::Test {
protected:
    // A move to where the pointer already is reaches nothing, so every case
    // starts with the pointer at a known place, away from every control.
    HoverTiming() { pointer_away(); }

    void pointer_to(QPointF at)
    {
        hover(w.quick(), at);
        w.settle();
    }
    void pointer_away() { pointer_to({700, 400}); }  // over the news panel, away from every control
    // Draws one frame, as the window does before it shows a change; false
    // when none came.
    bool draw_frame()
    {
        bool swapped = false;
        const QObject watching;
        QObject::connect(w.quick(), &QQuickWindow::frameSwapped, &watching, [&] { swapped = true; });
        w.quick()->update();
        return settle_until(w.quick(), [&] { return swapped; });
    }

    AnimationClock clock;  // made first, so that it drives the window from its start
    LiveWindow w;
};

struct ButtonCase {
    const char* button;
    bool follows_busy;
    // Brings the window into the state that shows the button.
    std::function<void(LiveWindow&)> show;
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.button; }

const auto in_the_window = [](LiveWindow&) {};
const auto with_the_cache_question = [](LiveWindow& w) { QQmlProperty(w.quick(), "cache_confirm_visible").write(true); };
const auto with_the_redm_dialog = [](LiveWindow& w) { w.model().set_redm_missing(true); };
const auto with_the_update_prompt = [](LiveWindow& w) { w.model().set_update_available(true); };

const ButtonCase buttons[] = {
    {"voice_button", true, in_the_window},
    {"teamspeak_button", true, in_the_window},
    {"cache_button", true, in_the_window},
    {"dash_button", false, in_the_window},
    {"site_button", false, in_the_window},
    {"confirm_button", true, with_the_cache_question},
    {"cancel_button", false, with_the_cache_question},
    {"save_button", false, with_the_redm_dialog},
    {"download_button", false, with_the_redm_dialog},
    {"install_button", true, with_the_update_prompt},
    {"later_button", false, with_the_update_prompt},
};

class ButtonHoverTiming : public HoverTiming, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonHoverTiming, TheFrameFadesOnTheLineOver120msWithNoDelay)
{
    const ButtonCase& c = GetParam();
    c.show(w);
    w.settle();
    const QQuickItem* button = w.item(c.button);
    ASSERT_NE(button, nullptr);
    const QQuickItem* frame = button->findChild<QQuickItem*>("frame");
    const auto frame_fades = [&](const QColor& from_background, const QColor& from_border,
                                 const QColor& to_background, const QColor& to_border) {
        return std::vector<Fade>{colour_fade(frame, "color", "background", from_background, to_background),
                                 colour_fade(frame, "border.color", "border", from_border, to_border)};
    };
    EXPECT_EQ(colour_of(frame), box);
    EXPECT_EQ(colour_of(frame, "border.color"), line);

    pointer_to(centre_of(button));
    expect_linear_fades(clock, frame_fades(box, line, hover_colour, bronze), 120, "pointer on");
    pointer_away();
    expect_linear_fades(clock, frame_fades(hover_colour, bronze, box, line), 120, "pointer off");

    if (!c.follows_busy) return;
    // Busy while the pointer rests on it: back to idle along the same line.
    pointer_to(centre_of(button));
    clock.advance_by(120);
    ASSERT_EQ(colour_of(frame), hover_colour);
    w.model().set_busy(true);
    w.settle();
    expect_linear_fades(clock, frame_fades(hover_colour, bronze, box, line), 120, "busy under the pointer");
}

INSTANTIATE_TEST_SUITE_P(EveryActionButton, ButtonHoverTiming, ::testing::ValuesIn(buttons),
                         [](const auto& info) { return std::string(info.param.button); });

// A button that takes the place of the one just clicked comes up under the
// pointer, which has not moved: it is new, so it shows its idle colours,
// through drawn frames and past the time a fade would take, until the pointer
// moves, when it fades to its hover colours as any button does.
TEST_F(HoverTiming, AButtonMadeUnderTheRestingPointerStaysIdleUntilThePointerMoves)
{
    w.model().clean_redm_cache.set_handler([] {});
    const auto held_by = [&](const char* slot) {
        return qobject_cast<QQuickItem*>(w.item(slot)->property("item").value<QObject*>());
    };
    struct Step {
        const char* clicked;
        const char* comes_up;  // the button that comes up under the pointer
        const char* in_slot;
    };
    for (const Step& step : {Step{"cache_button", "confirm_button", "cache_confirm_slot"},
                             Step{"cancel_button", "cache_button", "cache_button_slot"},
                             Step{"cache_button", "confirm_button", "cache_confirm_slot"},
                             Step{"confirm_button", "cache_button", "cache_button_slot"}}) {
        const QPointF at = centre_of(w.item(step.clicked));
        pointer_to(at);
        clock.advance_by(120);
        click(w.quick(), at.toPoint());
        w.settle();
        QQuickItem* fresh = held_by(step.in_slot);
        ASSERT_NE(fresh, nullptr) << step.clicked;
        if (QString(step.comes_up) != fresh->objectName()) fresh = w.item(step.comes_up);
        ASSERT_TRUE(place_of(fresh, w.root()).contains(at)) << step.comes_up << " is not under the pointer";
        const QQuickItem* frame = fresh->findChild<QQuickItem*>("frame");
        for (int frames = 0; frames < 3; ++frames) {
            ASSERT_TRUE(draw_frame()) << step.clicked;
            clock.advance_by(120);
        }
        w.settle();
        EXPECT_EQ(colour_of(frame), box) << step.comes_up << " after " << step.clicked;
        EXPECT_EQ(colour_of(frame, "border.color"), line) << step.comes_up << " after " << step.clicked;

        pointer_to(at + QPointF(1, 0));
        expect_linear_fades(clock,
                            {colour_fade(frame, "color", "background", box, hover_colour),
                             colour_fade(frame, "border.color", "border", line, bronze)},
                            120, std::string(step.comes_up) + " once the pointer moves");
    }
}

TEST_F(HoverTiming, PlayFadesItsColoursAndBlurOver150msAndSwitchesItsGlowColourAtOnce)
{
    const QQuickItem* play = w.item("play_button");
    const QQuickItem* box_item = play->findChild<QQuickItem*>("box");
    const QQuickItem* glow = play->findChild<QQuickItem*>("glow");
    // The glow's colour stands still at its new value through the whole run.
    const auto play_fades = [&](QColor from_background, QColor from_border, double from_blur, QColor to_background,
                                QColor to_border, double to_blur, QColor glow_colour) {
        return std::vector<Fade>{colour_fade(box_item, "color", "background", from_background, to_background),
                                 colour_fade(box_item, "border.color", "border", from_border, to_border),
                                 real_fade(glow, "radius", "glow blur", from_blur, to_blur),
                                 colour_fade(glow, "color", "glow colour", glow_colour, glow_colour)};
    };
    EXPECT_EQ(colour_of(box_item), gold);
    EXPECT_EQ(colour_of(box_item, "border.color"), dark_border);
    EXPECT_EQ(colour_of(glow).alpha(), 0);

    pointer_to(centre_of(play));
    expect_linear_fades(clock, play_fades(gold, dark_border, 0, gold_light, gold, 12, gold_glow), 150, "pointer on");
    pointer_away();
    expect_linear_fades(clock, play_fades(gold_light, gold, 12, gold, dark_border, 0, transparent), 150, "pointer off");

    // Busy under the pointer: bronze, and the glow gone at once; gold again once it clears.
    pointer_to(centre_of(play));
    clock.advance_by(150);
    w.model().set_busy(true);
    w.settle();
    expect_linear_fades(clock, play_fades(gold_light, gold, 12, bronze, dark_border, 0, transparent), 150,
                        "busy under the pointer");
    pointer_away();
    w.model().set_busy(false);
    w.settle();
    expect_linear_fades(clock, play_fades(bronze, dark_border, 0, gold, dark_border, 0, transparent), 150,
                        "busy cleared");
}

}  // namespace
}  // namespace kestrove
