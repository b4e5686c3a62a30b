// The news panel of the launcher's window, read from its live item tree
// offscreen: the panel's cells with and without statistics, the news header's
// status, the empty-news box, the cards stacked 12 apart at their own heights
// in a list that makes only the cards in view, and the scrolling viewport.
#include <QFontMetricsF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "line_breaks.h"
#include "test_server.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::colour_of;
using testing::LiveWindow;
using testing::place_of;

const QColor red("#c8362a"), muted("#a79379");

double natural_width(const QQuickItem* text) { return std::ceil(text->implicitWidth() - 1e-4); }
double natural_height(const QQuickItem* text) { return std::ceil(text->implicitHeight() - 1e-4); }

NewsModel rows(std::vector<NewsRow> rows) { return std::make_shared<const std::vector<NewsRow>>(std::move(rows)); }

std::string words(int count, const std::string& word)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + word;
    return text;
}

QQuickItem* child(const QQuickItem* parent, const char* name) { return parent->findChild<QQuickItem*>(name); }
QObject* held_by(const QQuickItem* slot) { return slot->property("item").value<QObject*>(); }
QString shown_title(const QQuickItem* card) { return child(card, "title")->property("text").toString(); }

// Rows of different texts and heights: a title and 3 to 9 body sentences each.
std::vector<NewsRow> numbered_rows(int count)
{
    std::vector<NewsRow> made;
    for (int i = 0; i < count; ++i)
        made.push_back({"Notícia " + std::to_string(i), "12/05", words(3 + i % 7, "Os fazendeiros pagam em dobro.")});
    return made;
}

// Every change of a text of the cards watched, as "row 3 title".
class TextChanges {
public:
    explicit TextChanges(const std::vector<QQuickItem*>& cards)
    {
        for (QQuickItem* card : cards) {
            const std::string row = "row " + std::to_string(card->property("row_index").toInt());
            for (const auto& [text, signal] : {std::pair{" title", SIGNAL(titleChanged())},
                                               std::pair{" date", SIGNAL(dateChanged())},
                                               std::pair{" body", SIGNAL(bodyChanged())}})
                spies_.push_back({row + text, std::make_unique<QSignalSpy>(card, signal)});
        }
    }
    std::vector<std::string> seen() const
    {
        std::vector<std::string> changes;
        for (const auto& [what, spy] : spies_)
            if (spy->count() > 0) changes.push_back(what);
        return changes;
    }

private:
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

class NewsPanel : public ::testing::Test {
protected:
    // The cards that exist, in the order the list holds them, which the item
    // tree and screen readers follow: row order.
    std::vector<QQuickItem*> cards() const
    {
        std::vector<QQuickItem*> found;
        for (QQuickItem* item : w.item("news_list")->childItems())
            if (item->objectName() == "news_card") found.push_back(item);
        return found;
    }
    QQuickItem* area() const { return w.item("news_area"); }
    // One wheel step over the list (down when `down`), then until the list
    // has moved and come to rest; false when it did not move.
    bool wheel(bool down) const
    {
        const double before = content_y();
        const QPointF at = testing::centre_of(area());
        QWheelEvent event(at, w.quick()->mapToGlobal(at), {}, {0, down ? -120 : 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Steps far apart in time, as a hand turns the wheel.
        static quint64 time = 0;
        event.setTimestamp(time += 1000);
        QCoreApplication::sendEvent(w.quick(), &event);
        const bool moved = testing::settle_until(w.quick(), [&] { return content_y() != before; });
        testing::settle_until(w.quick(), [&] { return !area()->property("moving").toBool(); });
        w.settle();
        return moved;
    }
    // Wheel steps until the list ends (or begins) at the view's edge.
    void wheel_to(bool end) const
    {
        const double most = area()->property("contentHeight").toDouble() - area()->height();
        for (int step = 0; step < 100 && content_y() != (end ? most : 0); ++step) ASSERT_TRUE(wheel(end));
    }
    double content_y() const { return area()->property("contentY").toDouble(); }
    // The cards in view and where the view shows them.
    struct Shown {
        QPointer<QQuickItem> card;
        QRectF in_view;
    };
    std::vector<Shown> shown_cards() const
    {
        std::vector<Shown> shown;
        for (QQuickItem* card : cards()) shown.push_back({card, place_of(card, area())});
        return shown;
    }
    // Each of those cards still there, in the same place of the view. (The
    // list may have made more since, for the rows just outside the view.)
    void expect_kept(const std::vector<Shown>& before, const std::string& state) const
    {
        const std::vector<QQuickItem*> now = cards();
        for (const Shown& shown : before) {
            ASSERT_FALSE(shown.card.isNull()) << state;
            const std::string at = state + ", row " + std::to_string(shown.card->property("row_index").toInt());
            EXPECT_NE(std::find(now.begin(), now.end(), shown.card.data()), now.end()) << at;
            EXPECT_EQ(place_of(shown.card, area()), shown.in_view) << at;
        }
    }
    void scroll_to(double y) const
    {
        QQmlProperty::write(area(), "contentY", y);
        w.settle();
        ASSERT_EQ(content_y(), y);
    }

    void show(NewsModel news)
    {
        w.model().set_news_items(std::move(news));
        w.settle();
    }

    // Every card in row order, each 12 below the one before and as tall as
    // its header row, its body and 22; inside, the cells as the card lays them out.
    void expect_stacked_cards(const std::string& state) const
    {
        const std::vector<QQuickItem*> all = cards();
        ASSERT_FALSE(all.empty()) << state;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const QQuickItem* card = all[i];
            const QQuickItem* title = child(card, "title");
            const QQuickItem* date = child(card, "date");
            const QQuickItem* body = child(card, "body");
            const double wd = natural_width(date);
            const double hh = std::max(natural_height(title), natural_height(date));
            const double hb = natural_height(body);
            const std::string at = state + ", row " + std::to_string(card->property("row_index").toInt());
            EXPECT_EQ(place_of(card).width(), 488) << at;
            EXPECT_EQ(place_of(card).height(), hh + hb + 22) << at;
            if (i > 0) {
                const QRectF before = place_of(all[i - 1]);
                EXPECT_EQ(card->property("row_index").toInt(), all[i - 1]->property("row_index").toInt() + 1) << at;
                EXPECT_NEAR(place_of(card).y(), before.bottom() + 12, 1e-6) << at;
            }
            EXPECT_EQ(place_of(child(card, "header_row"), card), QRectF(0, 0, 488, hh)) << at;
            // A date wider than the row leaves the title no width and runs past the edge.
            const double wt = std::max(488 - 12 - wd, 0.0);
            EXPECT_EQ(place_of(title, card), QRectF(0, 0, wt, hh)) << at;
            EXPECT_EQ(place_of(date, card), QRectF(wt + 12, 0, wd, hh)) << at;
            EXPECT_EQ(place_of(body, card), QRectF(0, hh + 5, 488, hb)) << at;
            EXPECT_EQ(place_of(child(card, "gap"), card), QRectF(0, hh + hb + 10, 488, 6)) << at;
            EXPECT_EQ(place_of(child(card, "separator"), card), QRectF(0, hh + hb + 21, 488, 1)) << at;
        }
    }

    LiveWindow w;
};

TEST_F(NewsPanel, TheCellsStandBelowTheStatisticsWhileTheyAreLoaded)
{
    const struct {
        bool stats;
        double header, rule, list, list_height;
    } states[] = {{false, 18, 58, 71, 511}, {true, 220, 260, 273, 309}};
    for (const auto& s : states) {
        w.model().set_stats_loaded(s.stats);
        w.settle();
        const std::string state = s.stats ? "with statistics" : "without statistics";
        EXPECT_EQ(held_by(w.item("stats_slot")) != nullptr, s.stats) << state;
        if (s.stats) {
            EXPECT_EQ(w.place("stats_slot", "news_panel"), QRectF(18, 18, 488, 190));
        }
        EXPECT_EQ(w.place("news_header", "news_panel"), QRectF(18, s.header, 488, 28)) << state;
        EXPECT_EQ(w.place("news_rule", "news_panel"), QRectF(18, s.rule, 488, 1)) << state;
        EXPECT_EQ(w.place("news_area", "news_panel"), QRectF(18, s.list, 488, s.list_height)) << state;
        EXPECT_EQ(w.place("news_list", "news_area"), QRectF(0, 0, 488, s.list_height)) << state;
        // The picture strip keeps to the panel's bottom edge.
        EXPECT_EQ(w.place("news_strip", "news_panel"), QRectF(0, 380, 524, 220)) << state;
        EXPECT_EQ(w.place("news_strip_shade", "news_panel"), QRectF(0, 380, 524, 220)) << state;
    }
}

TEST_F(NewsPanel, ThePanelsContentIsDrawnWhereTheRendererHasNoShaderEffects)
{
    // Offscreen the window draws with the software renderer.
    ASSERT_EQ(QQmlProperty::read(w.item("news_panel"), "GraphicsInfo.api", qmlContext(w.item("news_panel"))).toInt(),
              int(QSGRendererInterface::Software));
    const QImage frame = w.quick()->grabWindow();
    // Inside the empty-news box, right of its texts: the box's own colour.
    const QPointF inside = w.item("news_placeholder_slot")->mapToScene({470, 70});
    EXPECT_EQ(frame.pixelColor(inside.toPoint()), QColor("#1c1610"));
}

TEST_F(NewsPanel, ThePictureStripAndItsShadeKeepInsideThePanelsRoundedOutline)
{
    // The software renderer (offscreen) clips only to rectangles: the strip
    // and its shade must keep to the rounded shape themselves.
    QQuickItem* panel = w.item("news_panel");
    const auto grab = [&] { return w.quick()->grabWindow().convertToFormat(QImage::Format_RGB32); };
    const QImage with = grab();
    w.item("news_strip")->setVisible(false);
    w.item("news_strip_shade")->setVisible(false);
    w.settle();
    const QImage without = grab();
    const auto at = [panel](double x, double y) { return panel->mapToScene({x, y}).toPoint(); };
    const double bottom = panel->height() - 1, right = panel->width() - 1;
    // The border beside and under the strip and the panel's rounded-off corners.
    for (const QPoint outside : {at(0, 400), at(0, 590), at(right, 400), at(right, 590), at(262, bottom), at(1, bottom - 1),
                                 at(right - 1, bottom - 1), at(0, bottom)})
        EXPECT_EQ(with.pixel(outside), without.pixel(outside)) << outside.x() << ", " << outside.y();
    // Inside it the strip shows, up to the border and into the corners' curve.
    for (const QPoint inside : {at(262, 590), at(1, 590), at(right - 1, 590), at(262, bottom - 1), at(6, bottom - 6)})
        EXPECT_NE(with.pixel(inside), without.pixel(inside)) << inside.x() << ", " << inside.y();
}

TEST_F(NewsPanel, TheHeaderSaysOfflineInRedWithoutRowsAndTheNewsStatusOtherwise)
{
    const NewsModel two = rows({{"Título", "12/05", "Corpo"}, {"Outro", "10/05", "Mais"}});
    const struct {
        NewsModel news;
        const char* status;
        QString shown;
        QColor colour;
    } states[] = {
        {nullptr, "", "OFFLINE — SEM NOTÍCIAS", red},
        {nullptr, "atualizado em hoje às 18h", "OFFLINE — SEM NOTÍCIAS", red},
        {two, "atualizado em hoje às 18h", "atualizado em hoje às 18h", muted},
        {two, "", "", muted},
        {rows({}), "atualizado em hoje às 18h", "OFFLINE — SEM NOTÍCIAS", red},
    };
    for (const auto& s : states) {
        w.model().set_news_items(s.news);
        w.model().set_news_status(s.status);
        w.settle();
        const QQuickItem* status = w.item("news_status");
        const std::string state = s.shown.toStdString() + " for \"" + s.status + "\"";
        EXPECT_EQ(status->property("text").toString(), s.shown) << state;
        EXPECT_EQ(colour_of(status), s.colour) << state;
        EXPECT_EQ(w.place("news_title", "news_header"), QRectF(0, 0, natural_width(w.item("news_title")), 28)) << state;
        EXPECT_EQ(w.place("news_status", "news_header"),
                  QRectF(488 - natural_width(status), 0, natural_width(status), 28))
            << state;
    }
}

TEST_F(NewsPanel, TheEmptyNewsBoxShowsOnlyWithoutRows)
{
    const auto placeholder = [&] { return qobject_cast<QQuickItem*>(held_by(w.item("news_placeholder_slot"))); };
    ASSERT_NE(placeholder(), nullptr);
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(w.place("news_placeholder_slot", "news_list"), QRectF(0, 0, 488, 88));

    // Its picture and its two lines, centred as a pair beside it.
    const QQuickItem* box = placeholder();
    const QQuickItem* heading = child(box, "heading");
    const QQuickItem* hint = child(box, "hint");
    const double h1 = natural_height(heading);
    const double h2 = natural_height(hint);
    const double yh = (56 - (h1 + 2 + h2)) / 2;
    EXPECT_EQ(place_of(child(box, "picture"), box), QRectF(16, 16, 56, 56));
    EXPECT_EQ(place_of(child(box, "text_column"), box), QRectF(88, 16, 384, 56));
    EXPECT_EQ(place_of(heading), QRectF(0, yh, 384, h1));
    EXPECT_EQ(place_of(hint), QRectF(0, yh + h1 + 2, 384, h2));
    EXPECT_EQ(heading->property("text").toString(), QString("Sem notícias por enquanto."));
    EXPECT_EQ(hint->property("text").toString(), QString("Verifique sua conexão ou visite o site."));
    // The 128 × 120 pigeon, decoded at its shown size, keeps its proportions
    // inside its square to the whole pixel.
    EXPECT_EQ(child(box, "picture")->property("paintedWidth").toDouble(), 56);
    EXPECT_EQ(child(box, "picture")->property("paintedHeight").toDouble(), 52);

    const std::vector<NewsRow> three{{"Um", "1", "a"}, {"Dois", "2", "b"}, {"Três", "3", "c"}};
    show(rows(three));
    EXPECT_EQ(placeholder(), nullptr);
    ASSERT_EQ(cards().size(), 3u);
    EXPECT_EQ(place_of(cards()[0]).y(), 0);

    show(rows({}));
    EXPECT_TRUE(cards().empty());
    ASSERT_NE(placeholder(), nullptr);
    EXPECT_EQ(w.place("news_placeholder_slot", "news_list"), QRectF(0, 0, 488, 88));
}

TEST_F(NewsPanel, ADeliveryOfEqualRowsKeepsTheCardsAndTheListsPlace)
{
    const std::vector<NewsRow> feed = numbered_rows(40);
    show(rows(feed));
    scroll_to(877);
    const std::vector<Shown> before = shown_cards();
    const TextChanges changes(cards());

    show(rows(feed));
    EXPECT_EQ(content_y(), 877);
    expect_kept(before, "after equal rows");
    EXPECT_EQ(changes.seen(), std::vector<std::string>{});
    // No card became the view's current one, which it would keep while out of view.
    EXPECT_EQ(area()->property("currentIndex").toInt(), -1);
}

TEST_F(NewsPanel, AChangedTitleChangesItsCardAlone)
{
    std::vector<NewsRow> feed = numbered_rows(40);
    show(rows(feed));
    scroll_to(877);
    const std::vector<Shown> before = shown_cards();
    ASSERT_GE(before.size(), 3u);
    QQuickItem* changed = before[before.size() / 2].card;
    const std::size_t row = std::size_t(changed->property("row_index").toInt());
    const double height = place_of(changed).height();
    const TextChanges changes(cards());

    feed[row].title += " adiada";
    show(rows(feed));
    EXPECT_EQ(content_y(), 877);
    expect_kept(before, "after one title changed");
    EXPECT_EQ(changes.seen(), std::vector<std::string>{"row " + std::to_string(row) + " title"});
    EXPECT_EQ(shown_title(changed), QString::fromStdString(feed[row].title));

    // A title that wraps onto more lines makes its card taller; the cards
    // above it stay, those below move down.
    feed[row].title = words(6, "Corrida de cavalos em Blackwater");
    show(rows(feed));
    EXPECT_EQ(content_y(), 877);
    EXPECT_EQ(shown_title(changed), QString::fromStdString(feed[row].title));
    EXPECT_GT(place_of(changed).height(), height);
    expect_kept({before.begin(), before.begin() + long(before.size() / 2)}, "above the grown card");
    expect_stacked_cards("after a title grew");
}

TEST_F(NewsPanel, AShorterOrLongerFeedRemovesOrAddsCardsAtItsEnd)
{
    // All in view: the rows that stay keep their cards.
    const std::vector<NewsRow> five = numbered_rows(5);
    show(rows(five));
    const std::vector<Shown> all = shown_cards();
    ASSERT_EQ(all.size(), 5u);
    show(rows({five.begin(), five.begin() + 3}));
    ASSERT_EQ(cards().size(), 3u);
    expect_kept({all.begin(), all.begin() + 3}, "three of five rows");
    EXPECT_TRUE(all[3].card.isNull() && all[4].card.isNull());
    const std::vector<NewsRow> seven = numbered_rows(7);
    show(rows(seven));
    ASSERT_EQ(cards().size(), 7u);
    expect_kept({all.begin(), all.begin() + 3}, "seven rows");
    for (std::size_t i = 3; i < 7; ++i) EXPECT_EQ(shown_title(cards()[i]), QString::fromStdString(seven[i].title));
    expect_stacked_cards("seven rows");

    // Scrolled down, the list keeps its place while it reaches there.
    show(rows(numbered_rows(40)));
    scroll_to(877);
    const std::vector<Shown> in_view = shown_cards();
    for (int count : {60, 25}) {
        show(rows(numbered_rows(count)));
        const std::string feed = std::to_string(count) + " rows";
        ASSERT_GT(area()->property("contentHeight").toDouble(), 877 + 511) << feed;
        EXPECT_EQ(content_y(), 877) << feed;
        expect_kept(in_view, feed);
        expect_stacked_cards(feed);
    }
    // A feed too short to reach there shows all its cards from the top of the view.
    show(rows(numbered_rows(3)));
    ASSERT_EQ(cards().size(), 3u);
    EXPECT_EQ(place_of(cards().front(), area()).y(), 0);
    expect_stacked_cards("three rows");
}

TEST_F(NewsPanel, CardsStackTwelveApartAtTheHeightsOfTheirWrappedTexts)
{
    show(rows({
        {"Chegou a temporada da colheita", "12/05", "Os fazendeiros de Valentine pagam em dobro pelo milho."},
        {words(5, "Corrida de cavalos em Blackwater"), "10/05/2026 às 18h", words(16, "Inscrições abertas no saloon.")},
        {"", "08/05", "Sem título, a data fica à direita."},
        {"Sem data: o título ocupa a linha toda menos 12", "", ""},
        {std::string(120, 'W'), "07/05", "Uma palavra mais larga que o título fica no lugar dele."},
    }));
    ASSERT_EQ(cards().size(), 5u);
    expect_stacked_cards("five cards");
    // The long title wraps beside its date, which stays on the first line.
    const QQuickItem* second = cards()[1];
    EXPECT_GT(child(second, "title")->property("lineCount").toInt(), 1);
    EXPECT_EQ(child(second, "date")->property("lineCount").toInt(), 1);
    EXPECT_GT(child(second, "body")->property("lineCount").toInt(), 3);
    // A word wider than the title's place is cut there, not drawn over the date.
    const QQuickItem* unbroken = child(cards()[4], "title");
    EXPECT_GT(unbroken->implicitWidth(), unbroken->width());
    EXPECT_TRUE(unbroken->clip());
    EXPECT_EQ(place_of(cards()[0]).y(), 0);
}

TEST_F(NewsPanel, ADateWithLineBreaksStaysOnOneLine)
{
    const NewsRow one_line{"Aviso", "01/05 18h", "Um dia."};
    for (const auto& b : testing::line_breaks) {
        std::string date;
        for (int i = 0; i < 80; ++i) date += std::string("01/05") + b.text;
        const std::vector<NewsRow> served{one_line, {"Aviso", date, "Um dia."}};
        show(rows(served));
        EXPECT_EQ(*w.model().news_items(), served) << b.name;
        ASSERT_EQ(cards().size(), 2u) << b.name;
        const QQuickItem* shown = child(cards()[1], "date");
        std::string spaced;
        for (int i = 0; i < 80; ++i) spaced += "01/05 ";
        EXPECT_EQ(shown->property("text").toString().toStdString(), spaced) << b.name;
        EXPECT_EQ(shown->property("lineCount").toInt(), 1) << b.name;
        EXPECT_EQ(place_of(child(cards()[1], "header_row")).height(), place_of(child(cards()[0], "header_row")).height())
            << b.name;
        expect_stacked_cards(b.name);
    }
}

TEST_F(NewsPanel, TheViewportIsTheListsHeightUntilTheCardsAreTallerThenItScrolls)
{
    const NewsRow short_row{"Manutenção do servidor", "08/05", "Na quinta-feira o condado fica fechado."};
    show(rows({short_row, short_row}));
    ASSERT_EQ(cards().size(), 2u);
    EXPECT_LT(place_of(cards()[1]).bottom(), 511);
    EXPECT_EQ(w.place("news_list", "news_area"), QRectF(0, 0, 488, 511));
    EXPECT_EQ(area()->property("contentHeight").toDouble(), 511);

    // The wheel moves nothing while everything fits.
    // Nothing to scroll while everything fits.
    EXPECT_EQ(area()->property("contentHeight").toDouble(), area()->height());

    // Cards of one height, so that the list knows its whole height from
    // the cards in view.
    const NewsRow tall{"Corrida de cavalos em Blackwater", "10/05", words(12, "O vencedor leva 500 dólares.")};
    show(rows(std::vector<NewsRow>(6, tall)));
    expect_stacked_cards("six cards");
    const double h = place_of(cards().front()).height();
    const double content = 6 * h + 5 * 12;
    ASSERT_GT(content, 511);
    EXPECT_EQ(w.place("news_list", "news_area"), QRectF(0, 0, 488, content));
    EXPECT_EQ(area()->property("contentHeight").toDouble(), content);

    ASSERT_TRUE(wheel(true));
    EXPECT_GT(content_y(), 0);
    wheel_to(true);
    EXPECT_NEAR(content_y(), content - 511, 1e-6);
    EXPECT_EQ(cards().back()->property("row_index").toInt(), 5);
    EXPECT_NEAR(place_of(cards().back(), area()).bottom(), 511, 1e-6);
    expect_stacked_cards("six cards at the end");
    wheel_to(false);
    EXPECT_EQ(content_y(), 0);
    EXPECT_EQ(cards().front()->property("row_index").toInt(), 0);

    // A drag upwards pulls the content up with the pointer.
    const QPoint from = testing::centre_of(area()).toPoint();
    QTest::mousePress(w.quick(), Qt::LeftButton, {}, from);
    for (int dy = 10; dy <= 150; dy += 10) QTest::mouseMove(w.quick(), from - QPoint(0, dy), 16);
    QTest::mouseRelease(w.quick(), Qt::LeftButton, {}, from - QPoint(0, 150), 16);
    EXPECT_TRUE(testing::settle_until(w.quick(), [&] { return !area()->property("moving").toBool(); }));
    EXPECT_GT(content_y(), 100);
}

TEST_F(NewsPanel, TheListMakesOnlyTheCardsInViewForFeedsOfAnySize)
{
    const struct {
        const char* feed;
        int count;
        NewsRow row;
    } feeds[] = {
        {"200 long items", 200, {words(12, "Título longo"), "12/05/2026", words(160, "Texto longo da notícia.")}},
        {"100,000 tiny items", 100000, {"t", "d", "b"}},
    };
    for (const auto& f : feeds) {
        // Each feed into an empty list, which starts at its top.
        show(rows({}));
        show(rows(std::vector<NewsRow>(std::size_t(f.count), f.row)));
        const std::string feed = f.feed;
        EXPECT_EQ(held_by(w.item("news_placeholder_slot")), nullptr) << feed;
        EXPECT_EQ(w.item("news_status")->property("text").toString(), QString()) << feed;
        std::vector<QQuickItem*> made = cards();
        ASSERT_FALSE(made.empty()) << feed;
        EXPECT_LT(made.size(), 40u) << feed;
        EXPECT_EQ(made.front()->property("row_index").toInt(), 0) << feed;
        EXPECT_EQ(place_of(made.front()).y(), 0) << feed;
        expect_stacked_cards(feed + " at the top");

        // At the end the last row's card ends where the view ends.
        QMetaObject::invokeMethod(area(), "positionViewAtEnd");
        w.settle();
        made = cards();
        EXPECT_LT(made.size(), 40u) << feed;
        ASSERT_EQ(made.back()->property("row_index").toInt(), f.count - 1) << feed;
        EXPECT_NEAR(place_of(made.back(), area()).bottom(), 511, 1e-6) << feed;
        expect_stacked_cards(feed + " at the end");
        EXPECT_EQ(child(made.back(), "body")->property("text").toString(), QString::fromStdString(f.row.body));

        // Back up from the end, the earlier rows' cards are made after the later ones.
        for (int step = 0; step < 5; ++step) ASSERT_TRUE(wheel(false)) << feed;
        expect_stacked_cards(feed + " scrolled back up from the end");
    }
}

TEST_F(NewsPanel, CardsShowTheStatisticsAndNewsTogetherInTheirCells)
{
    w.model().set_stats_loaded(true);
    show(rows({{"Um", "1", "a"}, {"Dois", "2", "b"}}));
    EXPECT_EQ(w.place("news_area", "news_panel"), QRectF(18, 273, 488, 309));
    EXPECT_EQ(w.place("news_list", "news_area"), QRectF(0, 0, 488, 309));
    expect_stacked_cards("with statistics");
}

TEST_F(NewsPanel, ARowWithoutSomeTextsShowsThemEmpty)
{
    testing::Scene s("import QtQuick\nimport Kestrove.Ui\nItem { width: 524; height: 600\n"
                     " ListModel { id: feed\n"
                     "  ListElement { title: \"Só o título\" }\n"
                     "  ListElement { date: \"12/05\"; body: \"Sem título\" } }\n"
                     " NewsPanel { width: 524; height: 600; news_items: feed; news_count: feed.count } }");
    std::vector<QQuickItem*> found;
    for (QQuickItem* item : s.item("news_list")->childItems())
        if (item->objectName() == "news_card") found.push_back(item);
    ASSERT_EQ(found.size(), 2u);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    const char* expected[2][3] = {{"Só o título", "", ""}, {"", "12/05", "Sem título"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i]->property("row_index").toInt(), i);
        EXPECT_EQ(child(found[i], "title")->property("text").toString(), QString(expected[i][0])) << i;
        EXPECT_EQ(child(found[i], "date")->property("text").toString(), QString(expected[i][1])) << i;
        EXPECT_EQ(child(found[i], "body")->property("text").toString(), QString(expected[i][2])) << i;
    }
}

TEST_F(NewsPanel, MarkupInTheNewsIsShownAsItsCharactersAndFetchesNothing)
{
    testing::TestServer server = testing::TestServer::http();
    const auto picture = [&](const char* path) { return "<img src=\"" + server.url(path) + "\">"; };
    const NewsRow row{picture("/title.png") + "<b>Título</b>", "<b>12</b>/05",
                      "<b>negrito</b> " + picture("/body.png") + " <a href=\"" + server.url("/link") + "\">site</a>"};
    show(rows({row}));
    w.model().set_news_status(picture("/status.png"));
    w.settle();
    ASSERT_EQ(cards().size(), 1u);
    const QQuickItem* card = cards()[0];
    const struct {
        const QQuickItem* text;
        std::string shown;
    } texts[] = {{child(card, "title"), row.title},
                 {child(card, "date"), row.date},
                 {child(card, "body"), row.body},
                 {w.item("news_status"), picture("/status.png")}};
    for (const auto& t : texts) {
        EXPECT_EQ(t.text->property("textFormat").toInt(), Qt::PlainText) << t.shown;
        EXPECT_EQ(t.text->property("text").toString(), QString::fromStdString(t.shown));
    }
    // The tags take their room on the line as characters.
    const QQuickItem* date = child(card, "date");
    const QFontMetricsF metrics(date->property("font").value<QFont>());
    EXPECT_NEAR(date->implicitWidth(), metrics.horizontalAdvance(QString::fromStdString(row.date)), 1);
    EXPECT_GT(date->implicitWidth(), metrics.horizontalAdvance("12/05") + 10);
    w.quick()->grabWindow();  // a drawn frame

    // The same markup in a text that reads it does fetch its picture from
    // this server; once that request has arrived, nothing else has.
    QQmlComponent component(qmlEngine(w.root()));
    component.setData(("import QtQuick\nText { textFormat: Text.StyledText; text: '" + picture("/control.png") + "' }")
                          .c_str(),
                      QUrl("qrc:/news-tests/control.qml"));
    std::unique_ptr<QObject> control(component.create());
    ASSERT_TRUE(control) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(control.get())->setParentItem(w.root());
    EXPECT_TRUE(testing::settle_until(w.quick(), [&] { return !server.requests().empty(); }));
    w.quick()->grabWindow();
    w.settle();
    std::vector<std::string> asked;
    for (const auto& request : server.requests()) asked.push_back(request.target);
    EXPECT_EQ(asked, std::vector<std::string>{"/control.png"});
}

}  // namespace
}  // namespace kestrove
