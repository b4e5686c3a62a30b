// Which buttons of the dialogs follow `busy`: those that start a long action
// are half transparent, inert and idle under the pointer while it is set, and
// come back when it clears; the others never notice it.
#include <QQmlProperty>
#include <functional>
#include <ostream>
#include <string>
#include <gtest/gtest.h>

#include "dialog_fixture.h"

namespace kestrove {
namespace {

using namespace testing;

class DialogButtonsWhileBusy : public DialogWindow {
protected:
    DialogButtonsWhileBusy()
    {
        MainWindow& m = w.model();
        m.save_redm_path.set_handler([this](std::string) { ++fired; });
        m.open_redm_download.set_handler([this] { ++fired; });
        m.clean_redm_cache.set_handler([this] { ++fired; });
        m.install_update.set_handler([this] { ++fired; });
        m.dismiss_update.set_handler([this] { ++fired; });
    }

    // Callbacks fired; the cache button and "Cancelar" fire none, they only switch the flag.
    int fired = 0;
};

struct Case {
    const char* button;
    bool follows_busy;
    // Brings the window into the state that shows the button.
    std::function<void(MainWindow&, QQmlProperty&)> show;
    // Whether a click reached the button, read from the window.
    std::function<bool(const MainWindow&, bool flag, int fired)> clicked;
};

const Case cases[] = {
    {"save_button", false, [](MainWindow& m, QQmlProperty&) { m.set_redm_missing(true); },
     [](const MainWindow&, bool, int fired) { return fired == 1; }},
    {"download_button", false, [](MainWindow& m, QQmlProperty&) { m.set_redm_missing(true); },
     [](const MainWindow&, bool, int fired) { return fired == 1; }},
    {"cache_button", true, [](MainWindow&, QQmlProperty&) {},
     [](const MainWindow&, bool flag, int) { return flag; }},
    {"confirm_button", true, [](MainWindow&, QQmlProperty& flag) { flag.write(true); },
     [](const MainWindow&, bool flag, int fired) { return fired == 1 && !flag; }},
    {"cancel_button", false, [](MainWindow&, QQmlProperty& flag) { flag.write(true); },
     [](const MainWindow&, bool flag, int fired) { return fired == 0 && !flag; }},
    {"install_button", true, [](MainWindow& m, QQmlProperty&) { m.set_update_available(true); },
     [](const MainWindow&, bool, int fired) { return fired == 1; }},
    {"later_button", false, [](MainWindow& m, QQmlProperty&) { m.set_update_available(true); },
     [](const MainWindow&, bool, int fired) { return fired == 1; }},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.button; }

class EveryDialogButton : public DialogButtonsWhileBusy, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryDialogButton, FollowsBusyExactlyWhenItStartsALongAction)
{
    const Case& c = GetParam();
    QQmlProperty flag(w.quick(), "cache_confirm_visible");
    c.show(w.model(), flag);
    w.settle();
    QQuickItem* button = w.item(c.button);
    ASSERT_NE(button, nullptr);
    const QPointF at = centre_of(button);
    hover(w.quick(), at);
    ASSERT_TRUE(frame_is(button, hover_colour, bronze_colour));

    // Busy while the pointer rests on it.
    w.model().set_busy(true);
    w.settle();
    EXPECT_EQ(button->opacity(), c.follows_busy ? 0.5 : 1);
    EXPECT_TRUE(c.follows_busy ? frame_is(button, box_colour, line_colour) : frame_is(button, hover_colour, bronze_colour));
    // MouseArea has an `enabled` of its own.
    EXPECT_EQ(child_named(button, "touch")->property("enabled").toBool(), !c.follows_busy);
    click(w.quick(), at);
    EXPECT_EQ(c.clicked(w.model(), flag.read().toBool(), fired), !c.follows_busy);
    if (!c.follows_busy) return;

    // Back when busy clears, without the dialog being made again.
    w.model().set_busy(false);
    w.settle();
    EXPECT_EQ(w.item(c.button), button);
    EXPECT_EQ(button->opacity(), 1);
    EXPECT_TRUE(frame_is(button, hover_colour, bronze_colour));
    click(w.quick(), at);
    EXPECT_TRUE(c.clicked(w.model(), flag.read().toBool(), fired));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EveryDialogButton, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.button); });

}  // namespace
}  // namespace kestrove
