// How much of a news text a card is handed: every real text whole, and of
// texts beyond what a card can show only what it shows, drawn exactly as the
// whole text would be; the window itself keeps the served texts.
#include <QImage>
#include <QQmlProperty>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "news_text.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using testing::place_of;
using testing::Scene;

std::string repeated(std::size_t count, const std::string& piece)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

constexpr std::size_t whole_word = shown_unbroken + kept_unbroken_end - 1;  // and a space after it
const std::string sentences = repeated(12, "Os fazendeiros de Valentine pagam em dobro pelo milho até domingo. ");

// One card as the news list shows it: 488 wide, clipped at the list's edges.
class CardScene {
public:
    CardScene()
        : scene_("import QtQuick\nimport Kestrove.Ui\nItem { width: 520; height: 1200\n"
                 " Item { width: 488; height: 1200; clip: true\n"
                 "  NewsCard { objectName: \"card\"; width: 488 } } }",
                 {520, 1200})
    {
    }
    // The card drawn with these texts, as far down as it reaches.
    QImage drawn(const NewsRow& row)
    {
        QQuickItem* card = scene_.item("card");
        card->setProperty("title", QString::fromStdString(row.title));
        card->setProperty("date", QString::fromStdString(row.date));
        card->setProperty("body", QString::fromStdString(row.body));
        scene_.settle();
        return scene_.window()->grabWindow().copy(place_of(card, scene_.root()).toAlignedRect());
    }

private:
    Scene scene_;
};

NewsRow shown(const NewsRow& served)
{
    return {shown_news_text(served.title, NewsTextLayout::wrapped).toStdString(),
            shown_news_text(served.date, NewsTextLayout::one_line).toStdString(),
            shown_news_text(served.body, NewsTextLayout::wrapped).toStdString()};
}

TEST(NewsCardText, ACardShowsWhatTheWholeTextsWouldShow)
{
    const struct {
        const char* row;
        NewsRow served;
        bool cut;
    } rows[] = {
        {"real texts", {"Chegou a temporada da colheita", "12/05/2026 às 18h", sentences}, false},
        {"the longest word shown whole in the title",
         {"Antes " + std::string(whole_word, 'W') + " da corrida", "12/05", sentences}, false},
        {"dashes between spaces, where Qt breaks", {"Aviso", "12/05", repeated(1500, "— ") + sentences}, false},
        {"a longer word in the title", {"Antes " + std::string(3000, 'W') + " da corrida", "12/05", sentences}, true},
        {"a long word of narrow letters in the body, then spaces",
         {"Aviso", "12/05", sentences + std::string(3000, 'i') + std::string(40, ' ') + sentences}, true},
        {"a long word ending in a hyphen", {"Aviso", "12/05", std::string(3000, 'i') + "-" + sentences}, true},
        {"digits in the body", {"Aviso", "12/05", "Prêmio de " + std::string(3000, '1') + " dólares. " + sentences},
         true},
        {"accented letters as letter and mark", {repeated(3000, "e\u0301"), "12/05", sentences}, true},
        {"spaces after an opening bracket", {"(" + std::string(3000, ' ') + "fim) e mais", "12/05", sentences}, true},
        {"hair spaces", {"Aviso", "12/05", "Antes" + repeated(3000, "\u200a") + "depois " + sentences}, true},
        {"a date wider than the card", {"Aviso", repeated(300, "12/05 "), sentences}, true},
        {"a date of one long word", {"Aviso", std::string(3000, 'W'), sentences}, true},
    };
    CardScene scene;
    for (const auto& r : rows) {
        const NewsRow bounded = shown(r.served);
        EXPECT_EQ(bounded != r.served, r.cut) << r.row;
        const QImage whole = scene.drawn(r.served);
        const QImage part = scene.drawn(bounded);
        EXPECT_EQ(part.size(), whole.size()) << r.row;
        EXPECT_TRUE(part == whole) << r.row;
    }
}

TEST(NewsCardText, TheWindowKeepsTheServedTextsAndItsCardsShowTheirPart)
{
    LiveWindow w;
    const std::vector<NewsRow> served{
        {std::string(4 << 20, 'W'), repeated(1000, "12/05 "), sentences + std::string(4 << 20, 'i')},
        {"Chegou a temporada da colheita", "12/05", sentences},
    };
    w.model().set_news_items(std::make_shared<const std::vector<NewsRow>>(served));
    w.settle();
    EXPECT_EQ(*w.model().news_items(), served);
    std::vector<QQuickItem*> cards;
    for (QQuickItem* item : w.item("news_list")->childItems())
        if (item->objectName() == "news_card") cards.push_back(item);
    ASSERT_EQ(cards.size(), 2u);
    for (QQuickItem* card : cards) {
        const NewsRow& row = served[std::size_t(card->property("row_index").toInt())];
        const NewsRow part = shown(row);
        const std::pair<const char*, std::string> texts[] = {{"title", part.title}, {"date", part.date}, {"body", part.body}};
        for (const auto& [name, text] : texts)
            EXPECT_EQ(card->findChild<QQuickItem*>(name)->property("text").toString().toStdString(), text) << name;
    }
    // The long row's card: its title's part on one line.
    const QQuickItem* card = cards.front()->property("row_index").toInt() == 0 ? cards.front() : cards.back();
    EXPECT_EQ(card->findChild<QQuickItem*>("title")->property("lineCount").toInt(), 1);
}

}  // namespace
}  // namespace kestrove
