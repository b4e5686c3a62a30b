// The real launcher under a private Xvfb at the scale factors a player's
// screen may have: the pointer pressed on the header and moved one pixel of
// the screen at a time moves the window by one pixel each time, along both
// axes and back, never by none or by two.
#include <gtest/gtest.h>

#include <QPoint>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "launcher_under_x.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

struct Scale {
    const char* name;
    const char* factor;  // QT_SCALE_FACTOR as the player would set it
    double value;
};

void PrintTo(const Scale& scale, std::ostream* out) { *out << "scale " << scale.name; }

class WindowDragAtScale : public testing::LauncherUnderX, public ::testing::WithParamInterface<Scale> {
protected:
    void pointer_to(QPoint at) { x_tool({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())}); }
};

TEST_P(WindowDragAtScale, EachPixelThePointerMovesOnTheHeaderMovesTheWindowByOnePixel)
{
    const Scale& scale = GetParam();
    // The test process itself runs without scaling; the launcher gets the player's.
    const auto launcher = launch({{"QT_ENABLE_HIGHDPI_SCALING", std::nullopt}, {"QT_SCALE_FACTOR", scale.factor}});
    ASSERT_FALSE(window_id.empty());
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();

    // The window's size in the screen's pixels shows the scale took effect.
    const std::string geometry = x_tool({"xdotool", "getwindowgeometry", "--shell", window_id});
    EXPECT_NE(geometry.find("WIDTH=" + std::to_string(int(980 * scale.value)) + "\n"), std::string::npos) << geometry;

    // Free header between the titles and the boxes, in the screen's pixels.
    const QPoint start = window_position();
    QPoint pointer = start + QPoint(int(300 * scale.value), int(30 * scale.value));
    pointer_to(pointer);
    x_tool({"xdotool", "mousedown", "1"});
    const std::vector<QPoint> steps{{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0},   {1, 0},
                                    {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}};
    QPoint expected = start;
    std::vector<std::string> went;
    for (const QPoint step : steps) {
        pointer += step;
        expected += step;
        pointer_to(pointer);
        const bool followed = eventually([&] { return window_position() == expected; }, 5s);
        went.push_back(std::to_string(window_position().x() - start.x()) + "," +
                       std::to_string(window_position().y() - start.y()));
        ASSERT_TRUE(followed) << "at " << scale.name << " the window went " << ::testing::PrintToString(went)
                              << " for pointer steps of one pixel";
    }
    x_tool({"xdotool", "mouseup", "1"});

    // At scale 2 the close box lies past the screen's edge: closed as a window manager closes it.
    const auto closed = testing::run_process(
        {"/usr/bin/python3", testing::env_or_fail("KESTROVE_SOURCE_DIR") + "/tests/support/x11_close_window.py",
         "Kestrove Launcher", "40"},
        {{"DISPLAY", x.display()}}, 60s);
    EXPECT_EQ(closed.exit_status, 0) << closed.err;
    EXPECT_EQ(launcher->wait(20s).exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(AtEveryScale, WindowDragAtScale,
                         ::testing::Values(Scale{"1", "1", 1}, Scale{"1.25", "1.25", 1.25}, Scale{"1.5", "1.5", 1.5},
                                           Scale{"2", "2", 2}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return "Scale" + name;
                         });

}  // namespace
}  // namespace kestrove
