// The look of every text of the window, read from its live item tree as a
// table: family, pixel size, weight, letter spacing, colour, wrap and elide of
// the header, the left column, the footer, the badge, the dialogs, the update
// prompt, the panels and the news cards, in two states that between them show
// every one; a text the table does not describe is a fault too. And a player
// name too long for the column: one line, whole, cut at the greeting's edges.
#include <QFont>
#include <QImage>
#include <QQmlProperty>
#include <QTextOption>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "window_probe.h"

namespace kestrove {
namespace {

using namespace testing;

// The families as the texts ask for them. "Bronco Personal Use" may not be
// embedded, so its texts ask for Sancreek, which the launcher carries instead.
const char *const alegreya_sans = "Alegreya Sans", *const bronco_stand_in = "Sancreek", *const enriqueta = "Enriqueta",
                  *const bebas_neue = "Bebas Neue", *const rye = "Rye", *const archivo_narrow = "Archivo Narrow",
                  *const alfa_slab_one = "Alfa Slab One", *const inter = "Inter", *const cinzel = "Cinzel",
                  *const bree_serif = "Bree Serif";

const QColor text_colour("#f0e4cc"), red("#c8362a"), gold("#e0a93e"), bronze("#8a6a33"), dark_text("#2a1d07"),
    muted("#a79379"), news_body("#c0a882"), toolkits_own;

constexpr int regular = QFont::Normal, medium = QFont::Medium, demi_bold = QFont::DemiBold, bold = QFont::Bold;
constexpr int no_wrap = QTextOption::NoWrap, word_wrap = QTextOption::WordWrap;
constexpr int no_elide = Qt::ElideNone, elided = Qt::ElideRight;

// The window's states the table is read in; between them they show every text.
enum class Shown {
    always,
    first,   // server offline, statistics, no news, the RedM dialog, the update prompt, the cache button
    second,  // server online, a news card, the cache question
};

struct TextLook {
    // objectNames from the window's root down, each searched below the one
    // before; a slot stands for what it holds.
    const char* path;
    const char* family;
    int pixel_size;
    int weight;
    double letter_spacing;  // pixels
    QColor colour;          // invalid: the text field's own
    int wrap = no_wrap;
    int elide = no_elide;
    Shown shown = Shown::always;
};

const TextLook looks[] = {
    // The header and the server badge.
    {"header_bar/title", bronco_stand_in, 25, regular, 0, text_colour},
    {"header_bar/subtitle", enriqueta, 11, demi_bold, 3, red},
    {"minimize_box/glyph", alegreya_sans, 18, regular, 0, text_colour},
    {"close_box/glyph", alegreya_sans, 18, regular, 0, text_colour},
    {"server_badge_slot/status_text", inter, 12, medium, 0, red, no_wrap, no_elide, Shown::first},
    {"server_badge_slot/status_text", inter, 12, medium, 0, bronze, no_wrap, no_elide, Shown::second},
    // The left column.
    {"left_column/divider/ornament", alegreya_sans, 11, regular, 0, gold},
    {"left_column/greeting", bronco_stand_in, 35, regular, 0, text_colour},
    {"left_column/tagline", bebas_neue, 20, regular, 2, red},
    {"play_button/star", alegreya_sans, 22, regular, 0, dark_text},
    {"play_button/label", rye, 44, regular, 1, dark_text},
    {"voice_row/status_text", enriqueta, 14, demi_bold, 0, text_colour, no_wrap, elided},
    {"voice_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided},
    {"teamspeak_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided},
    {"cache_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::first},
    {"dash_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided},
    {"site_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided},
    // The RedM dialog.
    {"redm_title", alegreya_sans, 14, demi_bold, 0, red, word_wrap, no_elide, Shown::first},
    {"path_field", alegreya_sans, 12, regular, 0, toolkits_own, no_wrap, no_elide, Shown::first},
    {"save_button/glyph_slot", alegreya_sans, 14, regular, 0, red, no_wrap, no_elide, Shown::first},
    {"save_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::first},
    {"download_button/glyph_slot", alegreya_sans, 14, regular, 0, red, no_wrap, no_elide, Shown::first},
    {"download_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::first},
    // The cache question.
    {"cache_question", alegreya_sans, 14, demi_bold, 0, red, no_wrap, no_elide, Shown::second},
    {"confirm_button/glyph_slot", alegreya_sans, 14, regular, 0, red, no_wrap, no_elide, Shown::second},
    {"confirm_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::second},
    {"cancel_button/glyph_slot", alegreya_sans, 14, regular, 0, red, no_wrap, no_elide, Shown::second},
    {"cancel_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::second},
    // The update prompt.
    {"update_banner", alegreya_sans, 15, demi_bold, 0, gold, no_wrap, no_elide, Shown::first},
    {"install_button/glyph_slot", alegreya_sans, 14, regular, 0, red, no_wrap, no_elide, Shown::first},
    {"install_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::first},
    {"later_button/glyph_slot", alegreya_sans, 14, regular, 0, red, no_wrap, no_elide, Shown::first},
    {"later_button/label", archivo_narrow, 15, medium, 0, text_colour, no_wrap, elided, Shown::first},
    // The footer.
    {"version_label", alfa_slab_one, 11, regular, 0, bronze},
    {"left_star", alegreya_sans, 12, regular, 0, gold},
    {"status_line", alegreya_sans, 15, demi_bold, 0, text_colour, no_wrap, elided},
    {"right_star", alegreya_sans, 12, regular, 0, gold},
    // The news panel, the statistics, the empty-news box and a news card.
    {"news_title", bronco_stand_in, 21, regular, 0, text_colour},
    {"news_status", alegreya_sans, 12, demi_bold, 1, red, no_wrap, no_elide, Shown::first},
    {"news_status", alegreya_sans, 12, demi_bold, 1, muted, no_wrap, no_elide, Shown::second},
    {"stats_slot/heading", bronco_stand_in, 21, regular, 0, text_colour},
    {"play_time_card/value", alfa_slab_one, 17, regular, 0, gold, no_wrap, elided},
    {"play_time_card/label", cinzel, 10, regular, 1.5, bronze},
    {"stories_card/value", alfa_slab_one, 17, regular, 0, gold, no_wrap, elided},
    {"stories_card/label", cinzel, 10, regular, 1.5, bronze},
    {"missions_card/value", alfa_slab_one, 17, regular, 0, gold, no_wrap, elided},
    {"missions_card/label", cinzel, 10, regular, 1.5, bronze},
    {"money_spent_card/value", alfa_slab_one, 17, regular, 0, gold, no_wrap, elided},
    {"money_spent_card/label", cinzel, 10, regular, 1.5, bronze},
    {"stats_slot/divider/ornament", alegreya_sans, 11, regular, 0, gold},
    {"news_placeholder_slot/heading", cinzel, 13, bold, 0, text_colour, no_wrap, no_elide, Shown::first},
    {"news_placeholder_slot/hint", alegreya_sans, 13, regular, 0, muted, no_wrap, no_elide, Shown::first},
    {"news_card/title", bebas_neue, 15, regular, 0.5, gold, word_wrap, no_elide, Shown::second},
    {"news_card/date", inter, 11, medium, 0.5, bronze, no_wrap, no_elide, Shown::second},
    {"news_card/body", bree_serif, 13, regular, 0, news_body, word_wrap, no_elide, Shown::second},
};

// The item a path names below `root`, or null.
QQuickItem* resolve(QQuickItem* root, const std::string& path)
{
    QQuickItem* item = root;
    std::size_t start = 0;
    while (item && start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        item = find_item(item, QString::fromStdString(path.substr(start, end - start)));
        start = end + 1;
    }
    if (item && item->inherits("QQuickLoader")) return qobject_cast<QQuickItem*>(item->property("item").value<QObject*>());
    return item;
}

// The extra width after each letter, in pixels. An unset spacing reads as a
// percentage of 0; neither that nor 100 % adds anything.
double letter_spacing_of(const QFont& font)
{
    if (font.letterSpacingType() == QFont::AbsoluteSpacing) return font.letterSpacing();
    return font.letterSpacing() == 100 || font.letterSpacing() == 0 ? 0 : qQNaN();
}

void collect_texts(QQuickItem* item, std::set<const QQuickItem*>& texts)
{
    // The text field's placeholder is the toolkit's, as the rest of its look.
    if (item->inherits("QQuickTextField")) return;
    if (item->inherits("QQuickText")) texts.insert(item);
    for (QQuickItem* child : item->childItems()) collect_texts(child, texts);
}

class TextLooks : public ::testing::Test {
protected:
    // Checks every row shown in `state` and that no other text is there.
    void expect_looks(Shown state, const std::string& name)
    {
        std::set<const QQuickItem*> described;
        for (const TextLook& look : looks) {
            if (look.shown != Shown::always && look.shown != state) continue;
            const std::string where = name + ": " + look.path;
            const QQuickItem* item = resolve(w.root(), look.path);
            if (!item) {
                ADD_FAILURE() << where << " is not there";
                continue;
            }
            described.insert(item);
            const QFont font = item->property("font").value<QFont>();
            EXPECT_EQ(font.family().toStdString(), look.family) << where;
            EXPECT_EQ(font.pixelSize(), look.pixel_size) << where;
            EXPECT_EQ(font.weight(), look.weight) << where;
            EXPECT_EQ(letter_spacing_of(font), look.letter_spacing) << where;
            if (look.colour.isValid()) {
                EXPECT_EQ(colour_of(item), look.colour) << where;
            }
            if (!item->inherits("QQuickText")) continue;
            EXPECT_EQ(item->property("wrapMode").toInt(), look.wrap) << where;
            EXPECT_EQ(item->property("elide").toInt(), look.elide) << where;
        }
        std::set<const QQuickItem*> shown;
        collect_texts(w.root(), shown);
        for (const QQuickItem* text : shown)
            if (!described.contains(text))
                ADD_FAILURE() << name << ": the text \"" << text->property("text").toString().toStdString() << "\" ("
                              << text->objectName().toStdString() << " in "
                              << (text->parentItem() ? text->parentItem()->objectName().toStdString() : "") << ") has no row";
    }

    LiveWindow w;
};

TEST_F(TextLooks, EveryTextOfTheWindowLooksAsItsRowSays)
{
    MainWindow& m = w.model();
    m.set_app_version("1.1.0");
    m.set_status_text("Pronto. Bom jogo, parceiro!");
    m.set_server_status("servidor offline");
    m.set_stat_play_time("1.234");
    m.set_stats_loaded(true);
    m.set_redm_missing(true);
    m.set_latest_version("1.2.0");
    m.set_update_available(true);
    w.settle();
    expect_looks(Shown::first, "first state");

    m.set_server_status("37 / 64 jogadores online");
    m.set_server_online(true);
    m.set_news_items(std::make_shared<const std::vector<NewsRow>>(
        std::vector<NewsRow>{{"Assalto ao trem", "12/05/2025", "Uma quadrilha levou o cofre."}}));
    m.set_news_status("Atualizado às 18:00");
    m.set_redm_missing(false);
    m.set_update_available(false);
    QQmlProperty(w.quick(), "cache_confirm_visible").write(true);
    w.settle();
    expect_looks(Shown::second, "second state");
}

TEST_F(TextLooks, AStatCardWithoutAPictureShowsItsRingTextInTheDefaultFamily)
{
    Scene s("import QtQuick\nimport Kestrove.Ui\nItem { StatCard { width: 120 } }", {200, 200});
    const QQuickItem* ring = resolve(s.root(), "ring_slot/ring_text");
    ASSERT_NE(ring, nullptr);
    const QFont font = ring->property("font").value<QFont>();
    EXPECT_EQ(font.family().toStdString(), alegreya_sans);
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), regular);
    EXPECT_EQ(colour_of(ring), gold);
    EXPECT_EQ(ring->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    EXPECT_EQ(ring->property("verticalAlignment").toInt(), int(Qt::AlignVCenter));
}

TEST_F(TextLooks, AGreetingTooLongForTheColumnStaysOneWholeLineCutAtItsEdges)
{
    QQuickItem* greeting = w.item("greeting");
    const QRectF place = w.place("greeting", "left_column");
    const auto grab = [&] { return w.quick()->grabWindow().convertToFormat(QImage::Format_RGB32); };
    const QImage short_name = grab();

    const std::string name = "JOAQUIM FRANCISCO DE ASSIS BRASIL DOS SANTOS PEREIRA";
    w.model().set_player_name(name);
    w.settle();
    EXPECT_EQ(greeting->property("text").toString(), QString::fromStdString("BEM-VINDO, " + name + "!"));
    EXPECT_EQ(greeting->property("lineCount").toInt(), 1);
    EXPECT_FALSE(greeting->property("truncated").toBool());
    // Wider than the column and both paddings beside it, yet its item keeps its place.
    EXPECT_GT(greeting->implicitWidth(), 390 + 2 * 22);
    EXPECT_EQ(w.place("greeting", "left_column"), place);
    EXPECT_TRUE(greeting->clip());

    // Nothing of it is drawn beside the column: those pixels stay as they were,
    // while the greeting's own have changed.
    const QImage long_name = grab();
    const QRect band = greeting->mapRectToScene(QRectF(0, 0, greeting->width(), greeting->height())).toRect();
    ASSERT_EQ(band.left(), 22);
    ASSERT_EQ(band.right(), 411);
    const auto differs = [&](int from_x, int to_x) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = from_x; x < to_x; ++x)
                if (short_name.pixel(x, y) != long_name.pixel(x, y)) return true;
        return false;
    };
    EXPECT_FALSE(differs(0, 22)) << "the greeting is drawn left of the column";
    EXPECT_FALSE(differs(412, 434)) << "the greeting is drawn right of the column";
    EXPECT_TRUE(differs(22, 412));
}

}  // namespace
}  // namespace kestrove
