/*
 * Keeps one flag per position from 0 to the text's size, marking where a character begins, and
 * answers boundary queries by scanning those flags. Plain text below U+0300 takes a fast path;
 * otherwise Unicode's grapheme breaks are used, narrowed by Qt's refined ones only when a
 * Devanagari-to-Khmer run occurs.
 */
#include "characters.h"

#include <QtCore/private/qunicodetools_p.h>
#include <algorithm>

namespace kestrove {

// All flags start set, so 0 and the end are always boundaries; an empty text keeps the single
// entry.
Characters::Characters(QStringView text) : starts_(std::size_t(text.size()) + 1, 1)
{
    if (text.isEmpty()) return;
    // Below the combining marks every character is one unit, but CR LF.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; })) {
        // For "a\r\nb" only position 2, between CR and LF, is cleared.
        for (qsizetype i = 1; i < text.size(); ++i)
            starts_[std::size_t(i)] = !(text[i - 1] == u'\r' && text[i] == u'\n');
        return;
    }
    std::vector<QCharAttributes> by_unicode(starts_.size());
    // Without script items Qt applies Unicode's rules alone.
    QUnicodeTools::initCharAttributes(text, nullptr, 0, by_unicode.data(), QUnicodeTools::GraphemeBreaks);
    // The first and last flags stay set whatever Qt reports.
    for (std::size_t i = 1; i < starts_.size() - 1; ++i) starts_[i] = by_unicode[i].graphemeBoundary;
    QUnicodeTools::ScriptItemArray scripts;
    QUnicodeTools::initScripts(text, &scripts);
    // Qt refines the characters of scripts from Devanagari to Khmer alone.
    const bool refined = std::any_of(scripts.begin(), scripts.end(), [](const QUnicodeTools::ScriptItem& item) {
        return item.script >= QChar::Script_Devanagari && item.script <= QChar::Script_Khmer;
    });
    if (!refined) return;
    std::vector<QCharAttributes> by_qt(starts_.size());
    QUnicodeTools::initCharAttributes(text, scripts.data(), scripts.size(), by_qt.data(), QUnicodeTools::GraphemeBreaks);
    // A boundary survives only where both passes agree.
    for (std::size_t i = 1; i < starts_.size() - 1; ++i) starts_[i] = starts_[i] && by_qt[i].graphemeBoundary;
}

qsizetype Characters::at_or_before(qsizetype at) const
{
    if (at <= 0) return 0;
    while (!starts_at(at)) --at;
    return at;
}

qsizetype Characters::after(qsizetype from, qsizetype count) const
{
    const auto end = qsizetype(starts_.size()) - 1;
    qsizetype at = from;
    for (; count > 0 && at < end; --count) {
        // Stops at the next set flag; the end's flag is set, so at never passes end.
        do ++at;
        while (!starts_at(at));
    }
    // For "ab", after(0, 3) reaches 2 with one count left and returns -1.
    return count == 0 ? at : -1;
}

}  // namespace kestrove
