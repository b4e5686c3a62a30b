// The real window offscreen at a player's scale factor: its position is read
// and set in the window system's pixels, every whole pixel reachable, and the
// launcher's drag handler moves it by the pointer's distance times the scale,
// truncated, so a drag of one logical pixel at 1.25 moves it by one.
#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

#include "handlers/handlers.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;

struct Scale {
    const char* factor;
    double value;
};

void PrintTo(const Scale& scale, std::ostream* out) { *out << "scale " << scale.factor; }

class PositionAtScale : public ::testing::TestWithParam<Scale> {
protected:
    // Qt reads the scale once, as its application starts; every case runs
    // in a process of its own.
    static bool scaled(const Scale& scale)
    {
        if (QCoreApplication::instance()) return false;
        ::unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        ::setenv("QT_SCALE_FACTOR", scale.factor, 1);
        return true;
    }
};

TEST_P(PositionAtScale, EveryWholePixelIsReachedAndADragMovesByTheTruncatedProduct)
{
    if (!scaled(GetParam())) GTEST_SKIP() << "needs a process whose application it starts";
    LiveWindow w;
    WindowSurface& surface = w.model().surface();
    ASSERT_EQ(surface.scale_factor(), GetParam().value);

    for (int x = 0; x < 12; ++x) {
        surface.set_position({100 + x, 50 + 2 * x});
        const WindowPosition at = surface.position();
        EXPECT_EQ(std::pair(at.x, at.y), std::pair(100 + x, 50 + 2 * x));
    }

    // Logical distances from the press, as the header reports them.
    struct Drag {
        float dx;
        float dy;
    };
    const WeakWindow weak = w.weak();
    for (const Drag d : std::vector<Drag>{{1, 0}, {0, 1}, {0.8f, 0.8f}, {-0.9f, 0}, {10, -10}, {-1, -1}}) {
        const WindowPosition before = surface.position();
        on_move_window(weak, d.dx, d.dy);
        const WindowPosition after = surface.position();
        EXPECT_EQ(after.x - before.x, int(double(d.dx) * GetParam().value)) << "dx " << d.dx;
        EXPECT_EQ(after.y - before.y, int(double(d.dy) * GetParam().value)) << "dy " << d.dy;
    }
}

INSTANTIATE_TEST_SUITE_P(AtEveryScale, PositionAtScale,
                         ::testing::Values(Scale{"1", 1}, Scale{"1.25", 1.25}, Scale{"1.5", 1.5}, Scale{"2", 2}),
                         [](const auto& info) {
                             std::string name = std::string("Scale") + info.param.factor;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace kestrove
