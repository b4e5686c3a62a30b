// The ClippedGradient element as the window draws it: a Gradient over the
// item in its orientation, nothing outside the rounded outline (whose corners
// may lie beyond the item, leaving the item's own corners square), and
// redrawn when an input changes.
#include <QImage>
#include <QQmlListReference>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "window_probe.h"

namespace kestrove {
namespace {

using testing::Scene;

// A 200 x 100 gradient from red to blue at (50, 50) on black; its outline
// runs 10 px in from its left and right edges and 10 px above its bottom edge,
// with its top corners 20 px above the item.
QByteArray gradient_scene(const char* orientation)
{
    return QByteArray("import QtQuick\nimport Kestrove.Ui\nRectangle {\n width: 300; height: 200; color: \"black\"\n"
                      " Gradient { id: fill; orientation: Gradient.") +
           orientation +
           "\n  GradientStop { position: 0; color: \"#ff0000\" }\n  GradientStop { position: 1; color: \"#0000ff\" } }\n"
           " ClippedGradient { objectName: \"shade\"; x: 50; y: 50; width: 200; height: 100; gradient: fill\n"
           "  outline: Qt.rect(10, -20, 180, 110); outline_radius: 8 }\n}\n";
}

QImage drawn(const Scene& s)
{
    s.settle();
    return s.window()->grabWindow().convertToFormat(QImage::Format_RGB32);
}

TEST(ClippedGradientElement, FillsOnlyTheOutlineWithItsGradient)
{
    const struct {
        const char* orientation;
        QPoint start, end;  // just inside where the gradient begins and ends
    } cases[] = {{"Vertical", {150, 50}, {150, 139}}, {"Horizontal", {60, 100}, {239, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        Scene s(gradient_scene(c.orientation), {300, 200});
        const QImage frame = drawn(s);
        EXPECT_GT(qRed(frame.pixel(c.start)), 240);
        EXPECT_LT(qBlue(frame.pixel(c.start)), 15);
        EXPECT_GT(qBlue(frame.pixel(c.end)), 200);
        EXPECT_LT(qRed(frame.pixel(c.end)), 55);
        // Outside the outline: left and right of it, below it and in its rounded corners.
        for (const QPoint outside : {QPoint(55, 100), QPoint(245, 100), QPoint(150, 145), QPoint(61, 139), QPoint(238, 139)})
            EXPECT_EQ(frame.pixel(outside) & 0xffffff, 0u) << outside.x() << ", " << outside.y();
        // The outline's top corners lie above the item: its top corners are square.
        EXPECT_NE(frame.pixel(60, 50) & 0xffffff, 0u);
        EXPECT_NE(frame.pixel(239, 50) & 0xffffff, 0u);
        // Nothing above the item, though the outline reaches there.
        EXPECT_EQ(frame.pixel(150, 48) & 0xffffff, 0u);
    }
}

TEST(ClippedGradientElement, FollowsItsGradientAndOutlineLive)
{
    Scene s(gradient_scene("Vertical"), {300, 200});
    EXPECT_EQ(drawn(s).pixel(55, 100) & 0xffffff, 0u);
    QQuickItem* shade = s.item("shade");
    auto* fill = shade->property("gradient").value<QObject*>();
    ASSERT_NE(fill, nullptr);
    QQmlListReference(fill, "stops").at(0)->setProperty("color", QColor("#00ff00"));
    EXPECT_GT(qGreen(drawn(s).pixel(150, 50)), 240);

    shade->setProperty("outline", QRectF(0, 0, 200, 100));
    shade->setProperty("outline_radius", 0);
    EXPECT_NE(drawn(s).pixel(55, 100) & 0xffffff, 0u);
    EXPECT_NE(drawn(s).pixel(50, 149) & 0xffffff, 0u);
    shade->setProperty("gradient", QVariant::fromValue<QObject*>(nullptr));
    EXPECT_EQ(drawn(s).pixel(150, 100) & 0xffffff, 0u);
}

}  // namespace
}  // namespace kestrove
