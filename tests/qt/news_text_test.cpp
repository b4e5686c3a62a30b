// What a news card shows of its row's texts: every real text whole, and of
// a text beyond what a card can show, its start cut at a word's end, of a
// piece without a break, its start and end joined, of a character its first
// code points; a date on one line; and never half a character.
#include <gtest/gtest.h>

#include <string>

#include "line_breaks.h"
#include "news_text.h"
#include "repeated.h"

namespace kestrove {
namespace {

using Layout = NewsTextLayout;

using testing::repeated;

std::string shown(const std::string& served, NewsTextLayout layout)
{
    return shown_news_text(served, layout).toStdString();
}

// `count` letters of the alphabet, in turn.
std::string alphabet(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += char('a' + i % 26);
    return text;
}

const std::string joiner = "\u2060";

// The longest piece shown whole, and how much of a longer one is kept.
constexpr std::size_t head = shown_unbroken, tail = kept_unbroken_end;

TEST(ShownNewsText, RealTextsAreShownWhole)
{
    const struct {
        const char* text;
        std::string served;
        Layout layout;
    } texts[] = {
        {"a date", "12/05/2026 às 18h", Layout::one_line},
        {"a title", "Chegou a temporada da colheita em Valentine", Layout::wrapped},
        {"a long body", repeated(70, "Os fazendeiros de Valentine pagam em dobro pelo milho. "), Layout::wrapped},
        {"a body at the limit", repeated(shown_characters / 8, "cavalos "), Layout::wrapped},
        {"a long address", "https://kestrove.com.br/" + repeated(60, "noticias/") + "?id=1", Layout::wrapped},
        {"the longest word shown whole", "Antes " + std::string(head + tail, 'W') + " depois", Layout::wrapped},
        {"the longest run of spaces shown whole", "Antes" + std::string(head + tail, ' ') + "depois", Layout::wrapped},
        {"dashes between spaces", repeated(2000, "— "), Layout::wrapped},
        {"faces and flags", repeated(200, "👨‍👩‍👧‍👦🇧🇷 "), Layout::wrapped},
        {"couples with skin tones and the flags of regions", repeated(80, "👩🏻‍❤️‍💋‍👨🏼 🧑🏽‍🤝‍🧑🏿 🏴󠁧󠁢󠁳󠁣󠁴󠁿 "),
         Layout::wrapped},
        {"stacked consonants", repeated(150, "क्षत्रिय स्त्री र्‍य "), Layout::wrapped},
        {"a letter under the most marks of stream-safe text", "a" + repeated(longest_character - 1, "\u0301"),
         Layout::one_line},
        {"lines", repeated(3000, "\n"), Layout::wrapped},
        {"markup", "<b>negrito</b> <img src=\"x.png\">", Layout::wrapped},
        {"nothing", "", Layout::wrapped},
    };
    for (const auto& t : texts) EXPECT_EQ(shown(t.served, t.layout), t.served) << t.text;
}

TEST(ShownNewsText, WhatCannotShowIsLeftOut)
{
    const std::string four_mib_word(4 << 20, 'W');
    const std::string accented = "e\u0301";  // e and a combining acute: one character
    const std::string wide = "𝐖";             // two UTF-16 units
    const std::string family = "👨‍👩‍👧‍👦";     // 11 units
    const struct {
        const char* text;
        std::string served;
        Layout layout;
        std::string shown;
    } texts[] = {
        // A word too long to show keeps its start and its end; a run of spaces its start.
        {"a title of one 4 MiB word", four_mib_word, Layout::wrapped,
         std::string(head, 'W') + joiner + std::string(tail, 'W')},
        {"a long word among others", "Antes " + std::string(3000, 'W') + " depois", Layout::wrapped,
         "Antes " + std::string(head, 'W') + joiner + std::string(tail, 'W') + " depois"},
        {"a long word ending in a hyphen", "Antes " + std::string(3000, 'W') + "-depois", Layout::wrapped,
         "Antes " + std::string(head, 'W') + joiner + std::string(tail - 1, 'W') + "-depois"},
        {"a long run of spaces", "Antes" + std::string(3000, ' ') + "depois", Layout::wrapped,
         "Antes" + std::string(head, ' ') + "depois"},
        {"a word of accented letters", repeated(1500, accented) + " fim", Layout::wrapped,
         repeated(head, accented) + joiner + repeated(tail, accented) + " fim"},
        {"a word of letters beyond the first plane", repeated(2000, wide), Layout::wrapped,
         repeated(head, wide) + joiner + repeated(tail, wide)},
        // As many whole words of six characters as the limit holds.
        {"a body beyond the limit", repeated(5000, "milho "), Layout::wrapped,
         repeated(shown_characters / 6, "milho ")},
        // A break of the rules lies after the spaces or the line break that
        // follow a word: one ending at the limit is whole within it.
        {"a word ending at the limit", "Cavalos," + repeated(600, " cavalos"), Layout::wrapped,
         "Cavalos," + repeated(511, " cavalos")},
        {"a word ending at the limit before a line break", "Cavalos," + repeated(511, " cavalos") + "\nfim",
         Layout::wrapped, "Cavalos," + repeated(511, " cavalos")},
        {"the limit in the spaces after a word", repeated(681, "milho ") + "final" + std::string(100, ' ') + "depois",
         Layout::wrapped, repeated(681, "milho ") + "final" + std::string(5, ' ')},
        // A break at the limit itself: every word before it shows, with its space.
        {"a break at the limit", repeated(512, "palavra ") + "fim", Layout::wrapped, repeated(512, "palavra ")},
        // A word across the limit with more of it within than a line shows
        // keeps its start and its end within the limit.
        {"a long word across the limit", "Olá " + std::string(9000, 'x'), Layout::wrapped,
         "Olá " + std::string(head, 'x') + joiner + std::string(tail, 'x')},
        {"a long word of many letters across the limit", "Olá " + alphabet(9000), Layout::wrapped,
         "Olá " + alphabet(9000).substr(0, head) + joiner + alphabet(9000).substr(shown_characters - 4 - tail, tail)},
        {"a word of fewer letters than show across the limit", repeated(600, "milho ") + std::string(600, 'x'),
         Layout::wrapped, repeated(600, "milho ")},
        // A character keeps its first code points.
        {"a letter under thousands of marks", "a" + repeated(4000, "\u0301") + " fim", Layout::wrapped,
         "a" + repeated(longest_character - 1, "\u0301") + " fim"},
        {"a date of a letter under thousands of marks", "a" + repeated(4000, "\u0301") + " fim", Layout::one_line,
         "a" + repeated(longest_character - 1, "\u0301") + " fim"},
        {"a letter under thousands of marks beyond the first plane", "a" + repeated(5000, "\U0001D165"),
         Layout::wrapped, "a" + repeated(longest_character - 1, "\U0001D165")},
        {"emoji joined past the bound", repeated(20, "👩\u200D") + "👩 fim", Layout::wrapped,
         repeated(16, "👩\u200D") + " fim"},
        // Cut after a joiner, it would join the next emoji.
        {"emoji joined past the bound before an emoji", repeated(20, "👩\u200D") + "👩👦 fim", Layout::wrapped,
         repeated(15, "👩\u200D") + "👩👦 fim"},
        {"a body beyond the limit in one word", four_mib_word + " fim", Layout::wrapped,
         std::string(head, 'W') + joiner + std::string(tail, 'W')},
        // A character across the limit is left out whole, whatever of it
        // lies past the limit: a skin tone, a vowel sign, the LF of CR LF.
        {"a skin tone across the limit", repeated(shown_characters - 1, "中") + "☝🏽 fim", Layout::wrapped,
         repeated(shown_characters - 1, "中")},
        // Qt's rules join a dash to a dash after spaces, so spaces from the
        // limit on are no break after the first: the most spaces after which
        // the second is still decoded, also after a byte-order mark, which
        // the decoding drops.
        {"a dash just before the limit joined to one after spaces",
         repeated(shown_characters - 1, "中") + "—" + std::string(129, ' ') + "—x fim", Layout::wrapped,
         repeated(shown_characters - 1, "中")},
        {"a dash just before the limit joined to one after spaces, after a byte-order mark",
         "\xEF\xBB\xBF" + repeated(shown_characters - 1, "中") + "—" + std::string(129, ' ') + "—x fim",
         Layout::wrapped, repeated(shown_characters - 1, "中")},
        {"a vowel sign across the limit", "ก" + repeated(3000, "กี"), Layout::wrapped,
         "ก" + repeated(shown_characters / 2 - 1, "กี")},
        {"CR LF across the limit", repeated(511, "palavra ") + "cavalo.\r\nFim", Layout::wrapped,
         repeated(511, "palavra ") + "cavalo."},
        // The first combining mark makes one character with its letter, also
        // where a word or a date is cut.
        {"a word cut after a letter and a grave accent",
         "Antes " + std::string(head - 1, 'W') + "a\u0300" + std::string(3000, 'W') + " depois", Layout::wrapped,
         "Antes " + std::string(head - 1, 'W') + "a\u0300" + joiner + std::string(tail, 'W') + " depois"},
        {"a date cut after a letter and a grave accent", repeated(74, "a\u0300s 18h "), Layout::one_line,
         repeated(73, "a\u0300s 18h ") + "a\u0300"},
        // A line that never wraps shows its first 512 characters.
        {"a long date", repeated(200, "12/05 "), Layout::one_line, repeated(200, "12/05 ").substr(0, head)},
        {"a date of accented letters", repeated(2000, accented), Layout::one_line, repeated(head, accented)},
        {"a date of one 4 MiB word", four_mib_word, Layout::one_line, std::string(head, 'W')},
        // A date within 512 characters still shows no more units than a title.
        {"a date of families", repeated(400, family), Layout::one_line, repeated(shown_characters / 11, family)},
    };
    for (const auto& t : texts) EXPECT_EQ(shown(t.served, t.layout), t.shown) << t.text;
}

TEST(ShownNewsText, ADateShowsEachLineBreakAsASpace)
{
    for (const auto& b : testing::line_breaks) {
        EXPECT_EQ(shown("01/05" + std::string(b.text) + "18h", Layout::one_line), "01/05 18h") << b.name;
        EXPECT_EQ(shown(repeated(80, "01/05" + std::string(b.text)), Layout::one_line), repeated(80, "01/05 "))
            << b.name;
        // A wrapped text keeps its lines.
        EXPECT_EQ(shown("Aviso" + std::string(b.text) + "fim", Layout::wrapped), "Aviso" + std::string(b.text) + "fim")
            << b.name;
    }
    EXPECT_EQ(shown(repeated(600, "1\r\n"), Layout::one_line), repeated(head / 2, "1 "));
}

// Whether every surrogate of `text` is half of a pair.
bool whole_pairs(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) return false;
        if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) return false;
    }
    return true;
}

TEST(ShownNewsText, NoCutSplitsASurrogatePair)
{
    const std::string family = "👨‍👩‍👧‍👦";
    const struct {
        const char* text;
        std::string served;
    } texts[] = {
        {"a letter under marks beyond the first plane", "a" + repeated(5000, "\U0001D165")},
        {"the same reaching just past the limit", "a" + repeated(shown_characters / 2, "\U0001D165") + " fim"},
        {"the same ending at the limit", "a" + repeated(shown_characters / 2 - 1, "\U0001D165") + "b"},
        {"a word of letters beyond the first plane after a letter", "x" + repeated(5000, "𝐖")},
        {"emoji after a Devanagari letter", "क" + repeated(6000, "👦")},
        {"emoji after a Devanagari letter in a date", "Olá क" + repeated(600, "👦")},
        {"marks beyond the first plane after a Devanagari letter", "क" + repeated(5000, "\U0001D165")},
        {"emoji after a Myanmar letter", "က" + repeated(6000, "👦")},
        {"emoji after a Thai letter", "ก" + repeated(6000, "👦")},
        {"flags after a letter", "x" + repeated(3000, "🇧🇷")},
        {"families after a letter", "x" + repeated(800, family)},
        {"emoji cut where the decoded part ends", "a" + repeated(7000, "😀")},
        {"a character cut at the end of the served bytes", std::string(9000, 'a') + "\xF0\x9F"},
        {"encoded surrogates", repeated(5000, "\xED\xA0\xBD\xED\xB8\x80")},
    };
    for (const auto& t : texts)
        for (const Layout layout : {Layout::wrapped, Layout::one_line})
            EXPECT_TRUE(whole_pairs(shown_news_text(t.served, layout)))
                << t.text << (layout == Layout::wrapped ? ", wrapped" : ", on one line");
}

}  // namespace
}  // namespace kestrove
