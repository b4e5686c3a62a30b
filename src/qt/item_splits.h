// Qt lays a text out in items, runs of one script, bidi level and kind of
// character, and shapes each item on its own. It also splits a run longer
// than 4,096 UTF-16 units every 4,096 units from its start, wherever that
// falls, so a character (grapheme cluster) across such a split is drawn as
// two broken pieces: an emoji as two replacement glyphs, a family of four
// as its people apart.
#pragma once

#include <QString>

namespace kestrove {

inline constexpr qsizetype longest_item = 4096;

// `text` with each character that lies across such a split moved to begin
// at it, as a Text item lays the text out (its plain text up to a U+009C,
// which Qt takes for the end of the first of several texts to elide
// between, and "\n" as U+2028). The room before the character is filled
// with VARIATION SELECTOR-14 (U+FE0D), which no variation sequence uses: an
// invisible mark that joins the character before it as a combining mark
// does, for the line breaks, the bidi levels and the items alike. It is put
// only after a character it cannot change in that way (not after a space, a
// break, a zero width joiner or space, a regional indicator, a separator
// between numbers or a bidi control) and never in Thai or Myanmar, whose
// line breaks Qt finds by dictionary or by syllable; so it may go a few
// characters back. A character that cannot be moved so ends the text.
QString with_characters_off_item_splits(QString text);

}  // namespace kestrove
