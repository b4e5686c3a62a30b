// Where the characters (grapheme clusters) of a text begin. Qt's own
// boundaries (QTextBoundaryFinder, and its text layout) refine Unicode's
// clusters by syllables in the Indic scripts, Thai, Tibetan, Myanmar and
// Khmer, and do so unit by unit: a run of such a script takes in the emoji
// and symbols after it, and then has boundaries between the two halves of a
// surrogate pair and inside an emoji sequence. A boundary here is one by
// both Unicode's rules and Qt's, so a cut there never leaves a lone
// surrogate nor a piece of a character as Qt's layout sees it.
#pragma once

#include <QStringView>
#include <vector>

namespace kestrove {

class Characters {
public:
    explicit Characters(QStringView text);

    // Whether a character begins at `at` (true at 0 and at the text's end).
    bool starts_at(qsizetype at) const { return starts_[std::size_t(at)] != 0; }
    // The boundary at or before `at`.
    qsizetype at_or_before(qsizetype at) const;
    // The boundary just before `at` (0 at the text's start).
    qsizetype before(qsizetype at) const { return at_or_before(at - 1); }
    // Where `count` characters from the boundary `from` end, or -1 when the
    // text ends before.
    qsizetype after(qsizetype from, qsizetype count) const;

private:
    std::vector<unsigned char> starts_;
};

}  // namespace kestrove
