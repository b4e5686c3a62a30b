// How much of a news text a card is handed: every real text whole, and of
// texts beyond what a card can show only what it shows, drawn exactly as the
// whole text would be, every character whole; the window itself keeps the
// served texts.
#include <QGlyphRun>
#include <QImage>
#include <QQmlProperty>
#include <QRawFont>
#include <QTextLayout>
#include <QtCore/private/qunicodetools_p.h>
#include <QtGui/private/qtextengine_p.h>
#include <QtQuick/private/qquicktext_p.h>
#include <QtQuick/private/qquicktext_p_p.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "news_text.h"
#include "repeated.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using testing::place_of;
using testing::Scene;

using testing::repeated;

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
    QQuickItem* text(const char* name) const { return scene_.item("card")->findChild<QQuickItem*>(name); }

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
         {"Aviso", "12/05", sentences + std::string(2000, 'i') + std::string(40, ' ') + sentences}, true},
        {"a long word ending in a hyphen", {"Aviso", "12/05", std::string(3000, 'i') + "-" + sentences}, true},
        {"digits in the body", {"Aviso", "12/05", "Prêmio de " + std::string(3000, '1') + " dólares. " + sentences},
         true},
        {"accented letters as letter and mark", {repeated(3000, "e\u0301"), "12/05", sentences}, true},
        {"spaces after an opening bracket", {"(" + std::string(3000, ' ') + "fim) e mais", "12/05", sentences}, true},
        {"hair spaces", {"Aviso", "12/05", "Antes" + repeated(3000, "\u200a") + "depois " + sentences}, true},
        // A long word's start and end side by side could break where the word cannot: between two ideographs.
        {"quotes and ideographs in one word",
         {"Aviso", "12/05", "Antes " + repeated(400, "\"中") + "\" depois " + sentences}, true},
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

// What a Text item drew, read from its own text layout: the items of the
// layout that begin inside a character by Unicode's rules, and the glyphs
// drawn as the font's notdef (0) or as the replacement character.
struct Drawn {
    std::vector<qsizetype> items_inside_characters;
    int broken_glyphs = 0;
};

Drawn drawn_by(QQuickItem* item)
{
    QTextLayout& layout = QQuickTextPrivate::get(qobject_cast<QQuickText*>(item))->layout;
    const QString laid = layout.text();
    QTextEngine* engine = layout.engine();
    engine->itemize();
    std::vector<QCharAttributes> characters(std::size_t(laid.size()) + 1);
    QUnicodeTools::initCharAttributes(laid, nullptr, 0, characters.data(), QUnicodeTools::GraphemeBreaks);
    Drawn drawn;
    for (const QScriptItem& part : engine->layoutData->items)
        if (!characters[std::size_t(part.position)].graphemeBoundary)
            drawn.items_inside_characters.push_back(part.position);
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const quint32 replacement = run.rawFont().glyphIndexesForString(QString(QChar::ReplacementCharacter)).value(0);
        for (const quint32 glyph : run.glyphIndexes()) drawn.broken_glyphs += glyph == 0 || (replacement != 0 && glyph == replacement);
    }
    return drawn;
}

// Pixels of a colour rather than a grey: the whole family emoji of the
// installed Noto Color Emoji are grey figures, its single people coloured.
int coloured_pixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 48;
        }
    return count;
}

TEST(NewsCardText, EveryCharacterACardShowsIsDrawnWhole)
{
    const std::string family = "👨‍👩‍👧‍👦";
    const struct {
        const char* row;
        NewsRow served;
    } rows[] = {
        {"a letter under 4,094 accents, then emoji", {"Aviso", "12/05", "a" + repeated(4094, "\u0301") + repeated(10, "😀")}},
        {"a body of 800 families", {"Aviso", "12/05", repeated(800, family)}},
        {"a title of 800 families", {repeated(800, family), "12/05", "Um dia."}},
        {"a date of 400 families", {"Aviso", repeated(400, family), "Um dia."}},
        {"emoji after spaces", {"Aviso", "12/05", repeated(2100, "👦 ")}},
        {"flags after a letter", {"Aviso", "12/05", "x" + repeated(2000, "🇧🇷")}},
        {"accented letters as letter and mark between spaces", {"Aviso", "12/05", repeated(1500, "e\u0301 ")}},
    };
    CardScene scene;
    // The fonts hold every glyph of these characters: drawn alone, none is broken.
    scene.drawn({family + "😀a\u0301", family + "😀a\u0301", family + "😀👦 🇧🇷xe\u0301 "});
    for (const char* name : {"title", "date", "body"}) ASSERT_EQ(drawn_by(scene.text(name)).broken_glyphs, 0) << name;

    for (const auto& r : rows) {
        const QImage card = scene.drawn(shown(r.served));
        for (const char* name : {"title", "date", "body"}) {
            const Drawn drawn = drawn_by(scene.text(name));
            EXPECT_EQ(drawn.items_inside_characters, std::vector<qsizetype>{}) << r.row << ", " << name;
            EXPECT_EQ(drawn.broken_glyphs, 0) << r.row << ", " << name;
        }
        if (r.served.body == repeated(800, family)) {
            const QRectF body = place_of(scene.text("body"), scene.text("body")->parentItem());
            EXPECT_EQ(coloured_pixels(card.copy(body.toAlignedRect())), 0) << r.row;
        }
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
