// Characters moved off the places where Qt's layout splits a long run of
// text into items: afterwards every character lies within one item, and the
// invisible marks that moved them change no line break, no bidi level and no
// item of the text besides.
#include <gtest/gtest.h>

#include <QFont>
#include <QtCore/private/qunicodetools_p.h>
#include <QtGui/private/qtextengine_p.h>
#include <algorithm>
#include <string>
#include <vector>

#include "item_splits.h"

namespace kestrove {
namespace {

constexpr QChar filler(0xFE0D);

QString repeated(qsizetype count, const QString& piece) { return piece.repeated(count); }

// The text as QQuickText lays it out.
QString laid_out(const QString& text)
{
    QString laid = text.left(text.indexOf(QChar(0x9C)));
    return laid.replace(u'\n', QChar::LineSeparator);
}

// What Qt's layout makes of each UTF-16 unit of a text but the fillers.
struct Unit {
    bool starts_character;
    bool may_break_before;
    int level;
    int script;
    bool operator==(const Unit&) const = default;
};

struct Layout {
    std::vector<Unit> units;
    // Where items start inside a character by Unicode's rules.
    std::vector<qsizetype> splits_inside;
    // Whether an item starts at a filler, one more than the text had, or a
    // line may break before one (where spaces before it would no longer hang
    // past the line's end).
    bool item_at_filler = false;
    bool break_at_filler = false;
};

Layout layout_of(const QString& text)
{
    const QString laid = laid_out(text);
    QTextEngine engine(laid, QFont());
    engine.itemize();
    const QCharAttributes* attributes = engine.attributes();
    std::vector<QCharAttributes> characters(std::size_t(laid.size()) + 1);
    QUnicodeTools::initCharAttributes(laid, nullptr, 0, characters.data(), QUnicodeTools::GraphemeBreaks);
    Layout layout;
    const QScriptItemArray& items = engine.layoutData->items;
    qsizetype item = 0;
    for (qsizetype i = 0; i < laid.size(); ++i) {
        const bool item_starts = item + 1 < items.size() && items[item + 1].position == i;
        if (item_starts) ++item;
        if (item_starts && !characters[std::size_t(i)].graphemeBoundary) layout.splits_inside.push_back(i);
        if (laid[i] == filler) {
            layout.item_at_filler = layout.item_at_filler || item_starts;
            layout.break_at_filler = layout.break_at_filler || attributes[i].lineBreak;
            continue;
        }
        layout.units.push_back({bool(characters[std::size_t(i)].graphemeBoundary), bool(attributes[i].lineBreak),
                                items[item].analysis.bidiLevel, items[item].analysis.script});
    }
    return layout;
}

QString without_fillers(QString text) { return text.remove(filler); }

TEST(ItemSplits, EveryCharacterLiesWithinOneItemAndNothingElseChanges)
{
    const QString family = u"👨‍👩‍👧‍👦"_qs;
    // Each long run of a text after 0 to 11 more of its letter of one
    // unit, so that Qt's splits fall in turn at every unit of its characters.
    const struct {
        const char* text;
        QString before;
        QString letter;
        QString run;
    } texts[] = {
        {"families joined into a run", {}, u"x"_qs, repeated(800, family)},
        {"families over three splits", {}, u"x"_qs, repeated(1200, family)},
        {"accented letters as letter and mark", {}, u"x"_qs, repeated(3000, u"e\u0301"_qs)},
        {"emoji after spaces", {}, u"x"_qs, repeated(2100, u"👦 "_qs)},
        {"flags after a letter", {}, u"x"_qs, repeated(2000, u"🇧🇷"_qs)},
        {"a long word joined at a word joiner", {}, u"x"_qs, repeated(4090, u"é"_qs) + QChar(0x2060) + repeated(20, family)},
        {"Hebrew with points", {}, u"ו"_qs, repeated(600, u"שָׁלוֹם "_qs)},
        {"Hebrew with points in a Portuguese text", u"Olá, "_qs, u"ו"_qs, repeated(600, u"שָׁלוֹם "_qs)},
        {"Arabic with vowel marks", {}, u"ا"_qs, repeated(500, u"مَرْحَبًا "_qs)},
        {"Arabic with vowel marks in a Portuguese text", u"Olá "_qs, u"ا"_qs, repeated(500, u"مَرْحَبًا "_qs)},
        {"Arabic digits under marks in an Arabic text", u"مرحبا "_qs, u"٦"_qs, repeated(2500, u"٦\u0651"_qs)},
        {"digits under marks in a Hebrew text", u"שלום "_qs, u"6"_qs, repeated(2500, u"6\u0301"_qs)},
        {"stacked consonants", {}, u"क"_qs, repeated(300, u"क्षत्रिय स्त्री "_qs)},
        {"numbers and separators among emoji", {}, u"1"_qs, repeated(700, u"1,5 👦 "_qs)},
        {"a run after a line", u"Aviso\n"_qs, u"x"_qs, repeated(400, family)},
        {"a text for elision after the first", {}, u"x"_qs, repeated(400, family) + QChar(0x9C) + repeated(400, family)},
    };
    for (const auto& t : texts) {
        bool split_inside = false;
        for (qsizetype offset = 0; offset < 12; ++offset) {
            const QString original = t.before + t.letter.repeated(offset) + t.run;
            const std::string at = std::string(t.text) + " after " + std::to_string(offset);
            const Layout before = layout_of(original);
            split_inside = split_inside || !before.splits_inside.empty();
            const QString moved = with_characters_off_item_splits(original);
            const Layout after = layout_of(moved);
            EXPECT_EQ(after.splits_inside, std::vector<qsizetype>{}) << at;
            EXPECT_EQ(without_fillers(moved), original) << at;
            // Where Qt splits the longer runs moves with the text; all else stays.
            EXPECT_FALSE(after.item_at_filler) << at;
            EXPECT_FALSE(after.break_at_filler) << at;
            ASSERT_EQ(after.units.size(), before.units.size()) << at;
            const auto differs = std::mismatch(before.units.begin(), before.units.end(), after.units.begin());
            EXPECT_EQ(differs.first, before.units.end()) << at << ", unit " << differs.first - before.units.begin();
        }
        EXPECT_TRUE(split_inside) << t.text << ": Qt splits no character of it";
    }
}

TEST(ItemSplits, ACharacterThatCannotMoveEndsTheText)
{
    const struct {
        const char* text;
        QString original;
        qsizetype shown;
    } texts[] = {
        // Qt breaks Thai lines by a dictionary, which a mark could change.
        {"Thai", repeated(2000, u"กิ่"_qs), 4095},
        // No place for a mark before the character.
        {"after spaces alone", QString(4095, u' ') + u"👦 fim"_qs, 4095},
    };
    for (const auto& t : texts) {
        const QString moved = with_characters_off_item_splits(t.original);
        EXPECT_EQ(moved, t.original.left(t.shown)) << t.text;
        EXPECT_EQ(layout_of(moved).splits_inside, std::vector<qsizetype>{}) << t.text;
    }
}

}  // namespace
}  // namespace kestrove
