// What a news card shows of one text of its row. A feed may hold up to 16
// MiB of text, and laying out a text costs the UI thread and memory in
// proportion to its length (more than that for a word without a break), so
// a card is handed only as much of each text as it could ever show. The
// window keeps the served texts, and the news cache keeps them byte for byte.
#pragma once

#include <QString>
#include <string_view>

namespace kestrove {

// A wrapped text (title, body) shows at most its first `shown_characters`
// UTF-16 units, ending at a break between words where one lies within them:
// 8,192 characters are some 115 lines of the body at the card's 488 px (about
// 2,000 px, four heights of the list), far beyond any real news item, and a
// card that full is laid out well within a frame. A word that runs past them
// with more than `shown_unbroken` characters within them is cut there, at a
// character, and shortened as below: the end it keeps is its end within them
// (after them nothing shows anyway).
inline constexpr qsizetype shown_characters = 8192;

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
// and its first 31, and no character comes near what Qt can draw whole (an
// item of its layout, item_splits.h).
inline constexpr qsizetype longest_character = 32;

// The date never wraps, so each line break in it (LF, CR, CR LF as one, VT,
// FF, NEL, U+2028, U+2029) shows as a space.
enum class NewsTextLayout { wrapped, one_line };

// The part of the served UTF-8 text that a card shows. A part longer than an
// item of Qt's layout also holds invisible marks that keep its characters
// whole where Qt splits it (item_splits.h); only they, and the word joiners
// of shortened words, are not the served text's own.
QString shown_news_text(std::string_view served, NewsTextLayout layout);

}  // namespace kestrove
