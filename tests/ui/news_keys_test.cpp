// The news list read by keys alone, offscreen: Tab gives it the focus at the
// card at the top of the view, the arrows move one card, Page Down and Page
// Up a view's worth, Home and End to the ends; the card that takes the focus
// is announced to assistive technology by its title and body, stands in its
// tree and in view; the list still makes only the cards near the view.
#include <QAccessible>
#include <QColor>
#include <QQmlProperty>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using testing::place_of;

const double view_height = 511;

std::string words(int count)
{
    std::string text = "Corpo.";
    for (int i = 0; i < count; ++i) text += " Os fazendeiros pagam em dobro.";
    return text;
}

// `count` rows of one height, but for the rows named in `tall`, each taller than the view.
NewsModel rows(int count, std::vector<int> tall = {})
{
    std::vector<NewsRow> made;
    for (int i = 0; i < count; ++i) {
        const bool is_tall = std::find(tall.begin(), tall.end(), i) != tall.end();
        made.push_back({"Notícia " + std::to_string(i), "12/05", is_tall ? words(200) : words(6)});
    }
    return std::make_shared<const std::vector<NewsRow>>(std::move(made));
}

// Rows of one to five body lines, so that the list knows the places of the
// cards out of view only once it has made them.
NewsModel uneven_rows(int count)
{
    std::vector<NewsRow> made;
    for (int i = 0; i < count; ++i)
        made.push_back({"Notícia " + std::to_string(i), "12/05", words(i * 7 % 13 * 3)});
    return std::make_shared<const std::vector<NewsRow>>(std::move(made));
}

// What assistive technology is told of each focus change: the item that
// took the focus, read at that moment. (Offscreen there is no accessibility
// bridge to send the events to; Qt Quick sends one for every item with an
// interface that takes the focus, which the e2e tests read over AT-SPI.)
struct Announced {
    QAccessible::Role role;
    QString name;
    QString description;
    friend bool operator==(const Announced&, const Announced&) = default;
};

void PrintTo(const Announced& a, std::ostream* out)
{
    *out << "role " << int(a.role) << " \"" << a.name.toStdString() << "\" [" << a.description.left(30).toStdString()
         << "]";
}

// Qt's warnings while one is set, passed on as well.
std::vector<std::string>* warnings = nullptr;
QtMessageHandler passed_on = nullptr;

void record_warning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (warnings && type == QtWarningMsg) warnings->push_back(message.toStdString());
    if (passed_on) passed_on(type, context, message);
}

class NewsKeys : public ::testing::Test {
protected:
    NewsKeys()
    {
        QObject::connect(w.quick(), &QQuickWindow::activeFocusItemChanged, [this] {
            QQuickItem* item = w.quick()->activeFocusItem();
            if (QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr)
                announced.push_back({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description)});
        });
        // Somewhere else to put the focus, as the player's Tab would.
        elsewhere.setParentItem(w.root());
        elsewhere.setActiveFocusOnTab(true);
        w.quick()->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.quick()));
    }

    void show(NewsModel news)
    {
        w.model().set_news_items(std::move(news));
        w.settle();
    }
    void press(Qt::Key key)
    {
        QTest::keyClick(w.quick(), key);
        w.settle();
    }
    QQuickItem* area() const { return w.item("news_area"); }
    double content_y() const { return area()->property("contentY").toDouble(); }
    // At the top the view shows its origin, which moves while the list learns the heights of cards out of view.
    double origin_y() const { return area()->property("originY").toDouble(); }
    int current() const { return area()->property("currentIndex").toInt(); }
    // The card that has the focus, or null.
    QQuickItem* focused() const
    {
        QQuickItem* item = w.quick()->activeFocusItem();
        return item && item->objectName() == "news_card" ? item : nullptr;
    }
    int focused_row() const { return focused() ? focused()->property("row_index").toInt() : -1; }
    // The card's place in the view's coordinates.
    QRectF in_view(const QQuickItem* card) const { return place_of(card, area()); }
    // Shown whole, or from its top when it is taller than the view.
    void expect_in_view(const QQuickItem* card, const std::string& state) const
    {
        ASSERT_NE(card, nullptr) << state;
        const QRectF at = in_view(card);
        EXPECT_GE(at.top(), -1e-6) << state;
        if (at.height() <= view_height) EXPECT_LE(at.bottom(), view_height + 1e-6) << state;
        else EXPECT_NEAR(at.top(), 0, 1e-6) << state;
    }
    Announced card(int row)
    {
        const NewsRow& shown = (*w.model().news_items())[std::size_t(row)];
        return {QAccessible::ListItem, QString::fromStdString(shown.title), QString::fromStdString(shown.body)};
    }
    // The rows of the cards the list has made.
    std::size_t cards_made() const
    {
        std::size_t made = 0;
        for (const QQuickItem* item : w.item("news_list")->childItems()) made += item->objectName() == "news_card";
        return made;
    }
    // The card of the focus, the same one that the tree holds among the window's children.
    bool in_tree(QQuickItem* card) const
    {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(w.quick());
        return node && root && node->parent() == root && root->child(root->indexOfChild(node)) == node;
    }

    LiveWindow w;
    QQuickItem elsewhere;
    std::vector<Announced> announced;
};

TEST_F(NewsKeys, TabGivesTheListTheFocusAtTheCardAtTheTopOfTheView)
{
    show(rows(30));
    const double h = place_of(focused() ? focused() : w.item("news_card")).height();
    ASSERT_LT(h, view_height / 3);
    const struct {
        const char* view;
        double content_y;
        int row;
    } cases[] = {
        {"at the top", 0, 0},
        {"cut at its top", 5 * (h + 12) + 3, 5},
        {"a card's last line at the top", 5 * (h + 12) + h - 1, 5},
        {"in the gap above a card", 7 * (h + 12) - 5, 7},
    };
    for (const auto& c : cases) {
        // The focus elsewhere and the view scrolled (by the wheel) past the card left.
        elsewhere.forceActiveFocus();
        QQmlProperty::write(area(), "contentY", c.content_y);
        w.settle();
        announced.clear();
        press(Qt::Key_Tab);
        EXPECT_TRUE(area()->hasActiveFocus()) << c.view;
        EXPECT_EQ(focused_row(), c.row) << c.view;
        EXPECT_EQ(current(), c.row) << c.view;
        EXPECT_EQ(announced, std::vector<Announced>{card(c.row)}) << c.view;
        expect_in_view(focused(), c.view);
        EXPECT_TRUE(in_tree(focused())) << c.view;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused());
        EXPECT_TRUE(node->state().focused) << c.view;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w.quick())->focusChild(), node) << c.view;
        EXPECT_EQ(node->actionInterface(), nullptr) << c.view;
    }
}

TEST_F(NewsKeys, OnlyTheCardWithTheFocusIsMarkedForTheEye)
{
    show(rows(30));
    const auto separators = [this] {
        std::vector<std::pair<int, QColor>> seen;
        for (QQuickItem* item : w.item("news_list")->childItems())
            if (item->objectName() == "news_card")
                for (QQuickItem* part : item->childItems())
                    if (part->objectName() == "separator")
                        seen.emplace_back(item->property("row_index").toInt(), part->property("color").value<QColor>());
        return seen;
    };
    const QColor gold("#e0a93e"), rule("#663e3223");
    ASSERT_FALSE(separators().empty());
    for (const auto& [row, colour] : separators()) EXPECT_EQ(colour, rule) << "row " << row << " before Tab";
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    ASSERT_EQ(focused_row(), 1);
    for (const auto& [row, colour] : separators()) EXPECT_EQ(colour, row == 1 ? gold : rule) << "row " << row;
    elsewhere.forceActiveFocus();
    w.settle();
    for (const auto& [row, colour] : separators())
        EXPECT_EQ(colour, rule) << "row " << row << " after the list lost the focus";
}

TEST_F(NewsKeys, WithoutNewsTabPassesTheList)
{
    press(Qt::Key_Tab);
    EXPECT_FALSE(area()->hasActiveFocus());
    EXPECT_EQ(announced, std::vector<Announced>{});
}

TEST_F(NewsKeys, TheArrowsMoveOneCardAndStopAtTheEnds)
{
    show(rows(30));
    press(Qt::Key_Tab);
    ASSERT_EQ(focused_row(), 0);
    std::vector<Announced> expected{card(0)};
    for (int row = 1; row < 30; ++row) {
        press(Qt::Key_Down);
        const std::string at = "down to row " + std::to_string(row);
        ASSERT_EQ(focused_row(), row) << at;
        expect_in_view(focused(), at);
        EXPECT_TRUE(in_tree(focused())) << at;
        expected.push_back(card(row));
    }
    press(Qt::Key_Down);
    EXPECT_EQ(focused_row(), 29);
    EXPECT_NEAR(in_view(focused()).bottom(), view_height, 1e-6);
    for (int row = 28; row >= 0; --row) {
        press(Qt::Key_Up);
        const std::string at = "up to row " + std::to_string(row);
        ASSERT_EQ(focused_row(), row) << at;
        expect_in_view(focused(), at);
        expected.push_back(card(row));
    }
    press(Qt::Key_Up);
    EXPECT_EQ(focused_row(), 0);
    EXPECT_EQ(content_y(), origin_y());
    // Nothing is announced where nothing moved.
    EXPECT_EQ(announced, expected);
}

// With the current card at the view's top, Page Down goes to the card at
// its bottom line (the one above, when that line falls in a gap); with it
// at the bottom, Page Up to the card at the top line; one card at least.
TEST_F(NewsKeys, PageDownAndPageUpMoveAViewsWorthOfCards)
{
    show(rows(30));
    press(Qt::Key_Tab);
    const double slot = place_of(focused()).height() + 12;
    const int page = int(std::floor((view_height - 1) / slot));
    ASSERT_GE(page, 2);
    std::vector<int> down{0};
    while (down.back() < 29) {
        press(Qt::Key_PageDown);
        ASSERT_EQ(focused_row(), std::min(down.back() + page, 29)) << "from row " << down.back();
        // The new card stands at the view's bottom, wholly in view.
        EXPECT_NEAR(in_view(focused()).bottom(), view_height, 1e-6) << "row " << focused_row();
        down.push_back(focused_row());
    }
    press(Qt::Key_PageDown);
    EXPECT_EQ(focused_row(), 29);
    std::vector<int> up{29};
    while (up.back() > 0) {
        press(Qt::Key_PageUp);
        ASSERT_EQ(focused_row(), std::max(up.back() - page, 0)) << "from row " << up.back();
        EXPECT_NEAR(in_view(focused()).top(), 0, 1e-6) << "row " << focused_row();
        up.push_back(focused_row());
    }
    press(Qt::Key_PageUp);
    EXPECT_EQ(focused_row(), 0);
    EXPECT_EQ(announced.size(), down.size() + up.size() - 1);
    EXPECT_EQ(announced.back(), card(0));
}

TEST_F(NewsKeys, ACardTallerThanTheViewIsAPageOfItsOwn)
{
    show(rows(12, {4}));
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(focused_row(), 3);
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_PageDown, 4}, {Qt::Key_PageDown, 5}, {Qt::Key_PageUp, 4}, {Qt::Key_PageUp, 3}};
    for (const auto& step : steps) {
        press(step.key);
        const std::string at = "to row " + std::to_string(step.row);
        ASSERT_EQ(focused_row(), step.row) << at;
        expect_in_view(focused(), at);
    }
    press(Qt::Key_Down);
    ASSERT_GT(place_of(focused()).height(), view_height);
    EXPECT_NEAR(in_view(focused()).top(), 0, 1e-6);
}

TEST_F(NewsKeys, HomeAndEndGoToTheFirstAndLastCardsOfAFeedOfAnySize)
{
    show(uneven_rows(1000));
    press(Qt::Key_Tab);
    announced.clear();
    press(Qt::Key_End);
    ASSERT_EQ(focused_row(), 999);
    EXPECT_NEAR(in_view(focused()).bottom(), view_height, 1e-6);
    EXPECT_TRUE(in_tree(focused()));
    // Still only the cards near the view.
    EXPECT_LT(cards_made(), 40u);
    press(Qt::Key_Home);
    ASSERT_EQ(focused_row(), 0);
    EXPECT_EQ(in_view(focused()).top(), 0);
    EXPECT_EQ(content_y(), origin_y());
    EXPECT_LT(cards_made(), 40u);
    EXPECT_EQ(announced, (std::vector<Announced>{card(999), card(0)}));
}

// Back in the list, the player goes on from the card left while it is still
// in view, else from the card at the view's top.
TEST_F(NewsKeys, TheListKeepsTheCardLeftWhileItIsInView)
{
    show(rows(30));
    press(Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) press(Qt::Key_Down);
    ASSERT_EQ(focused_row(), 3);
    elsewhere.forceActiveFocus();
    EXPECT_EQ(focused(), nullptr);
    announced.clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_row(), 3);
    EXPECT_EQ(announced, std::vector<Announced>{card(3)});

    // Scrolled away by the wheel, as a player with a mouse beside does.
    elsewhere.forceActiveFocus();
    const double slot = place_of(focused() ? focused() : w.item("news_card")).height() + 12;
    QQmlProperty::write(area(), "contentY", 10 * slot + 3);
    w.settle();
    announced.clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_row(), 10);
    EXPECT_EQ(announced, std::vector<Announced>{card(10)});

    // Scrolled away while the list has the focus, and then left.
    QQmlProperty::write(area(), "contentY", 20 * slot + 3);
    w.settle();
    EXPECT_EQ(focused_row(), 10);
    elsewhere.forceActiveFocus();
    announced.clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_row(), 20);
    EXPECT_EQ(announced, std::vector<Announced>{card(20)});
}

// A news delivery while the player reads keeps the card that has the focus.
TEST_F(NewsKeys, ADeliveryOfTheSameRowsKeepsTheFocusedCard)
{
    show(rows(30));
    press(Qt::Key_Tab);
    for (int i = 0; i < 8; ++i) press(Qt::Key_Down);
    QQuickItem* reading = focused();
    ASSERT_NE(reading, nullptr);
    const double y = content_y();
    announced.clear();
    show(rows(30));
    EXPECT_EQ(focused(), reading);
    EXPECT_EQ(content_y(), y);
    EXPECT_EQ(announced, std::vector<Announced>{});
    press(Qt::Key_Down);
    EXPECT_EQ(focused_row(), 9);
}

// A feed without rows resets the list: the player starts again from the
// top card, whether the list had the focus then or not.
TEST_F(NewsKeys, AFeedWithoutRowsStartsTheReadingAgainAtTheTop)
{
    show(rows(30));
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    elsewhere.forceActiveFocus();
    show(rows(0));
    EXPECT_EQ(current(), -1);
    show(rows(30));
    EXPECT_EQ(current(), -1);
    announced.clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_row(), 0);
    EXPECT_EQ(announced, std::vector<Announced>{card(0)});

    // Emptied while it has the focus, the list keeps it, with no card and
    // nothing announced, until a key after the rows are back.
    press(Qt::Key_Down);
    announced.clear();
    std::vector<std::string> seen;
    warnings = &seen;
    passed_on = qInstallMessageHandler(record_warning);
    show(rows(0));
    qInstallMessageHandler(passed_on);
    warnings = nullptr;
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_TRUE(area()->hasActiveFocus());
    EXPECT_EQ(current(), -1);
    show(rows(5));
    EXPECT_EQ(current(), -1);
    EXPECT_EQ(announced, std::vector<Announced>{});
    press(Qt::Key_Down);
    EXPECT_EQ(focused_row(), 0);
    // Left while empty, the list is no Tab stop.
    elsewhere.forceActiveFocus();
    show(rows(0));
    press(Qt::Key_Tab);
    EXPECT_FALSE(area()->hasActiveFocus());
}

}  // namespace
}  // namespace kestrove
