#include "news_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <utility>

#include "characters.h"

namespace kestrove {
namespace {

constexpr QChar word_joiner(0x2060);

// Qt's layout may end a line after any run of these, whatever the
// characters around them, besides where the line breaking rules allow.
bool is_breakable_space(QChar c)
{
    return (c == u'\t' || c.category() == QChar::Separator_Space) && c.decompositionTag() != QChar::NoBreak;
}

// The mandatory line breaks of Unicode.
bool is_line_break(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85:
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator: return true;
    default: return false;
    }
}

// Where a wrapped text longer than `limit` is cut: after the last whole word
// within it, 0 when there is none. Qt's break opportunities lie after the
// spaces and the line break that follow a word, so a word may also end at
// the limit with its spaces beyond. A word that runs past the limit with more
// of it within than a line shows is cut there, at a character: its start and
// end within the limit are kept like those of any longer word.
qsizetype word_cut(const QString& text, const Characters& characters, qsizetype limit)
{
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    lines.setPosition(limit);
    if (lines.isAtBoundary() && characters.starts_at(limit)) return limit;
    const qsizetype next = lines.toNextBoundary();
    const auto blank = [](QChar c) { return is_breakable_space(c) || is_line_break(c); };
    if (std::all_of(text.cbegin() + limit, text.cbegin() + next, blank)) return characters.at_or_before(limit);
    lines.setPosition(limit);
    // Qt finds breaks inside a character in some scripts; no cut falls there.
    qsizetype word = lines.toPreviousBoundary();
    while (word > 0 && !characters.starts_at(word)) word = lines.toPreviousBoundary();
    const qsizetype part_shown = characters.after(word, shown_unbroken);
    return part_shown != -1 && part_shown < limit ? characters.at_or_before(limit) : word;
}

// The text up to `limit` UTF-16 units, cut after a whole word of a wrapped
// text where one ends within them, else after a whole character.
QString start_of(QString text, qsizetype limit, NewsTextLayout layout)
{
    if (text.size() <= limit) return text;
    // Whether a character begins at the limit depends on nothing after the code point there.
    const Characters characters(QStringView(text).left(limit + 2));
    qsizetype cut = layout == NewsTextLayout::wrapped ? word_cut(text, characters, limit) : 0;
    if (cut == 0) cut = characters.at_or_before(limit);
    // One character longer than the limit (a letter under thousands of marks).
    if (cut == 0) cut = text[limit].isLowSurrogate() ? limit - 1 : limit;
    text.truncate(cut);
    return text;
}

qsizetype after_code_point(const QString& text, qsizetype at)
{
    return at + (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1);
}

qsizetype before_code_point(const QString& text, qsizetype at)
{
    return at - (text[at - 1].isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate() ? 2 : 1);
}

// Whether `kept` stays a character of its own before the code point at
// `next` of `text`.
bool stands_alone(QStringView kept, const QString& text, qsizetype next)
{
    if (next == text.size()) return true;
    const QString joined = kept.toString().append(QStringView(text).mid(next, after_code_point(text, next) - next));
    return Characters(joined).starts_at(kept.size());
}

// Every character keeps at most its first `longest_character` code points,
// ending where it does not join the next character (a cut after a zero width
// joiner would make it join the next emoji); one that cannot end so ends the
// text.
QString with_bounded_characters(const QString& text)
{
    if (text.size() <= longest_character) return text;
    const Characters characters(text);
    QString shown;
    qsizetype copied = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = characters.after(start, 1);
        qsizetype kept = start;
        for (qsizetype i = 0; i < longest_character && kept < end; ++i) kept = after_code_point(text, kept);
        if (kept < end) {
            const qsizetype longest = kept;
            while (kept > start && !stands_alone(QStringView(text).mid(start, kept - start), text, end))
                kept = before_code_point(text, kept);
            if (kept == start) return shown.append(QStringView(text).mid(copied, longest - copied));
            shown += QStringView(text).mid(copied, kept - copied);
            copied = end;
        }
        start = end;
    }
    if (copied == 0) return text;
    shown += QStringView(text).mid(copied);
    return shown;
}

// Every piece where no line may break that is longer than what can show
// keeps its start, and a word also its end, joined so that no new break
// opportunity arises between them.
QString without_long_pieces(const QString& text)
{
    constexpr qsizetype longest_whole = shown_unbroken + kept_unbroken_end;
    if (text.size() <= longest_whole) return text;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    std::optional<Characters> characters;
    QString shown;
    qsizetype copied = 0;
    const auto cut = [&](qsizetype from, qsizetype to, bool joined) {
        shown += QStringView(text).mid(copied, from - copied);
        if (joined) shown += word_joiner;
        copied = to;
    };
    qsizetype start = 0;
    for (qsizetype next = lines.toNextBoundary(); next != -1; next = lines.toNextBoundary()) {
        // Between two break opportunities of the rules, words and runs of
        // spaces take turns.
        while (start < next) {
            const bool spaces = is_breakable_space(text[start]);
            const qsizetype end =
                std::find_if(text.cbegin() + start, text.cbegin() + next,
                             [spaces](QChar c) { return is_breakable_space(c) != spaces; }) -
                text.cbegin();
            if (end - start > longest_whole) {
                if (!characters && !spaces) characters.emplace(text);
                if (spaces) {
                    cut(start + shown_unbroken, end, false);
                } else if (const qsizetype head = characters->after(start, shown_unbroken); head != -1 && head < end) {
                    qsizetype tail = characters->at_or_before(end);
                    for (qsizetype i = 0; i < kept_unbroken_end && tail > head; ++i) tail = characters->before(tail);
                    if (tail > head) cut(head, tail, true);
                }
            }
            start = end;
        }
    }
    if (copied == 0) return text;
    shown += QStringView(text).mid(copied);
    return shown;
}

// A text that never wraps would still start a new line at each line break:
// each shows as a space, CR LF as one.
QString on_one_line(QString text)
{
    if (std::none_of(text.cbegin(), text.cend(), is_line_break)) return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        line += is_line_break(text[i]) ? QChar(u' ') : text[i];
    }
    return line;
}

}  // namespace

QString shown_news_text(std::string_view served, NewsTextLayout layout)
{
    // The cut needs the code point at the limit whole, and a cut among the
    // spaces after a word needs what follows them: Qt's rules join some words
    // to what comes after spaces ("( x", "— —"). So that code point and 32
    // after it are decoded: after ideographs up to the limit, some 130 spaces
    // and what follows; past a longer run the cut may keep such a word, whose
    // rest would not show anyway. The units before the limit take at most
    // three bytes each (an invalid byte is one U+FFFD), a code point at most
    // four, and a leading byte-order mark, which the decoding drops, three
    // more: a mark changes nothing of what shows. A code point cut where the
    // decoding ends (a U+FFFD) lies past them.
    constexpr std::size_t code_points_from_limit = 1 + 32;
    constexpr std::size_t byte_order_mark = 3;
    constexpr std::size_t enough = 3 * std::size_t(shown_characters) + 4 * code_points_from_limit + byte_order_mark;
    QString text = QString::fromUtf8(served.data(), qsizetype(std::min(served.size(), enough)));
    text = start_of(std::move(text), shown_characters, layout);
    // What follows only shortens the text, so Qt's layout never splits it.
    if (layout == NewsTextLayout::wrapped) {
        text = without_long_pieces(with_bounded_characters(text));
    } else {
        text = with_bounded_characters(on_one_line(std::move(text)));
        if (text.size() > shown_unbroken) {
            const qsizetype end = Characters(text).after(0, shown_unbroken);
            if (end != -1) text.truncate(end);
        }
    }
    return text;
}

}  // namespace kestrove
