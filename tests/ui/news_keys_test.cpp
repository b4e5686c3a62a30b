#include <QAccessible>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>

#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using testing::place_of;

TEST(NewsKeys, Explore)
{
    LiveWindow w;
    std::vector<NewsRow> rows;
    for (int n = 1; n <= 30; ++n) {
        std::string body = "Corpo " + std::to_string(n) + ".";
        for (int i = 0; i < n % 4 * 9; ++i) body += " Os fazendeiros pagam em dobro.";
        rows.push_back({"Notícia " + std::to_string(n), "12/05", body});
    }
    w.model().set_news_items(std::make_shared<const std::vector<NewsRow>>(rows));
    w.settle();
    w.quick()->requestActivate();
    QTest::qWaitForWindowActive(w.quick());
    QQuickItem* area = w.item("news_area");
    QTest::keyClick(w.quick(), Qt::Key_Tab);
    w.settle();
    for (int i = 0; i < 12; ++i) {
        QQuickItem* focus = w.quick()->activeFocusItem();
        std::printf("current %d contentY %g focus %s y %g h %g\n", area->property("currentIndex").toInt(),
                    area->property("contentY").toDouble(), focus ? qPrintable(focus->objectName()) : "-",
                    focus ? focus->y() : -1.0, focus ? focus->height() : -1.0);
        QTest::keyClick(w.quick(), Qt::Key_Down);
        std::printf("  right after: contentY %g\n", area->property("contentY").toDouble());
        w.settle();
    }
}

}  // namespace
}  // namespace kestrove
