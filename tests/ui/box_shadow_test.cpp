// The BoxShadow element as the window draws it: a soft halo in its colour
// that fades out within `radius` of the box, the same on every side, sharp
// without blur, absent while transparent, and redrawn when an input changes.
#include <QImage>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "window_probe.h"

namespace kestrove {
namespace {

using testing::Scene;

// A 200 x 60 box at (100, 100) on black, with nothing drawn over its shadow.
QByteArray shadow_scene(const char* radius, const char* colour)
{
    return QByteArray("import QtQuick\nimport Kestrove.Ui\nRectangle {\n width: 400; height: 260; color: \"black\"\n"
                      " BoxShadow { objectName: \"shadow\"; x: 100; y: 100; width: 200; height: 60; corner_radius: 4\n"
                      "  radius: ") +
           radius + "; color: \"" + colour + "\" }\n}\n";
}

QImage drawn(const Scene& s)
{
    s.settle();
    return s.window()->grabWindow().convertToFormat(QImage::Format_RGB32);
}

int red_at(const QImage& frame, int x, int y) { return qRed(frame.pixel(x, y)); }

bool all_black(const QImage& frame)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if ((frame.pixel(x, y) & 0xffffff) != 0) return false;
    return true;
}

TEST(BoxShadowElement, AGoldHaloFadesOutWithinItsRadiusOnEverySide)
{
    Scene s(shadow_scene("12", "#88e0a93e"), {400, 260});
    const QImage frame = drawn(s);
    // Well inside the box the shadow is its colour at its own alpha over black.
    const QRgb middle = frame.pixel(200, 130);
    EXPECT_NEAR(qRed(middle), 0xe0 * 0x88 / 255, 3);
    EXPECT_NEAR(qGreen(middle), 0xa9 * 0x88 / 255, 3);
    EXPECT_NEAR(qBlue(middle), 0x3e * 0x88 / 255, 3);
    // Outside it fades with the distance from the edge and is gone past the radius.
    int previous = red_at(frame, 100, 130);
    EXPECT_GT(previous, 0);
    for (int out = 2; out <= 10; out += 2) {
        const int here = red_at(frame, 100 - out, 130);
        EXPECT_LT(here, previous) << out << " px out";
        previous = here;
    }
    EXPECT_EQ(red_at(frame, 100 - 14, 130), 0);
    // The same on all four sides.
    for (int out : {1, 4, 8}) {
        const int left = red_at(frame, 100 - out, 130);
        EXPECT_NEAR(red_at(frame, 299 + out, 130), left, 2) << out;
        EXPECT_NEAR(red_at(frame, 200, 100 - out), left, 2) << out;
        EXPECT_NEAR(red_at(frame, 200, 159 + out), left, 2) << out;
    }
}

TEST(BoxShadowElement, DrawsNothingWhileTransparentAndASharpBoxWithoutBlur)
{
    struct Case {
        const char* radius;
        const char* colour;
        bool nothing;
    };
    for (const Case& c : {Case{"12", "transparent", true}, Case{"0", "#88e0a93e", false}}) {
        Scene s(shadow_scene(c.radius, c.colour), {400, 260});
        const QImage frame = drawn(s);
        if (c.nothing) {
            EXPECT_TRUE(all_black(frame)) << c.colour;
            continue;
        }
        EXPECT_GT(red_at(frame, 101, 130), 100);
        EXPECT_EQ(red_at(frame, 98, 130), 0);
        EXPECT_EQ(red_at(frame, 200, 97), 0);
    }
}

TEST(BoxShadowElement, FollowsItsRadiusAndColourLive)
{
    Scene s(shadow_scene("0", "transparent"), {400, 260});
    EXPECT_TRUE(all_black(drawn(s)));
    QQuickItem* shadow = s.item("shadow");
    shadow->setProperty("color", QColor(0xe0, 0xa9, 0x3e, 0x88));
    shadow->setProperty("radius", 12);
    EXPECT_GT(red_at(drawn(s), 94, 130), 0);
    shadow->setProperty("radius", 0);
    EXPECT_EQ(red_at(drawn(s), 94, 130), 0);
    shadow->setProperty("color", QColor(Qt::transparent));
    EXPECT_TRUE(all_black(drawn(s)));
}

}  // namespace
}  // namespace kestrove
