// What a news card shows of one text of its row. A feed may hold up to 16
// MiB of text, and laying out a text costs the UI thread and memory in
// proportion to its length (more than that for a word without a break), so
// a card is handed only as much of each text as it could ever show. The
// window keeps the served texts, and the news cache the feed as it was
// decoded, in UTF-8.
#pragma once

#include <QString>
#include <string_view>

namespace kestrove {

// A text shows at most its first `shown_characters` UTF-16 units, a wrapped
// one (title, body) ending at a break between words where one lies within
// them. Qt's layout splits a run of text (one script, bidi level and kind of
// character) longer than 4,096 units every 4,096 units, wherever that falls,
// and draws a character across such a split broken; a text within them is
// never split. 4,096 units of ordinary Portuguese are some 52 lines of the
// body at the card's 488 px (about 950 px), far beyond any real news item.
// A word that runs past them with more than `shown_unbroken` characters
// within them is cut there, at a character, and shortened as below: the end
// it keeps is its end within them (after them nothing shows anyway).
inline constexpr qsizetype shown_characters = 4096;

// A piece of text where no line may break (a word, or a run of spaces, after
// which Qt may always break), and the whole of a text that never wraps (the
// date), runs past the card's edge and is cut there. No character of the
// card's fonts is narrower than 1.2 px (a hair space; a letter 2.2 px), so 512
// characters (grapheme clusters) reach past 614 px, beyond the card's 488
// (letters past 1,100): the rest of such a piece never shows. A longer word
// keeps its first 512 characters and, after a word joiner, its last 16, which
// hold what decides the line break after it, so the lines that follow stay as
// they were; a longer run of spaces keeps its first 512. So no line of a card
// holds more than some 530 characters.
inline constexpr qsizetype shown_unbroken = 512;
inline constexpr qsizetype kept_unbroken_end = 16;

// A character keeps at most its first 32 code points. The longest of real
// text hold far fewer: emoji sequences of people joined with skin tones 10
// or 11, a flag of a region 7, an Indic syllable of stacked consonants about
// a dozen; and Unicode's stream-safe text format lets a letter carry no more
// than 30 combining marks. A letter under thousands of marks shows its base
// and its first 31: Qt lays such a letter out slowly, and a list of cards
// of letters under 4,095 marks each took over a second a frame
// (bench/README.md, "News feeds").
inline constexpr qsizetype longest_character = 32;

// The date never wraps, so each line break in it (LF, CR, CR LF as one, VT,
// FF, NEL, U+2028, U+2029) shows as a space.
enum class NewsTextLayout { wrapped, one_line };

// The part of the served UTF-8 text that a card shows; only the word joiners
// of shortened words are not the served text's own.
QString shown_news_text(std::string_view served, NewsTextLayout layout);

}  // namespace kestrove
