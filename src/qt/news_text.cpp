#include "news_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

namespace kestrove {
namespace {

constexpr QChar word_joiner(0x2060);

// The last boundary of `type` at or before `limit`; 0 when there is none
// after the start.
qsizetype boundary_at_or_before(const QString& text, qsizetype limit, QTextBoundaryFinder::BoundaryType type)
{
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(limit);
    return finder.isAtBoundary() ? limit : std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

// The text up to `limit` UTF-16 units, cut after a whole word when
// `at_word_end` and there is one, else after a whole character.
QString start_of(QString text, qsizetype limit, bool at_word_end)
{
    if (text.size() <= limit) return text;
    qsizetype cut = at_word_end ? boundary_at_or_before(text, limit, QTextBoundaryFinder::Line) : 0;
    if (cut == 0) cut = boundary_at_or_before(text, limit, QTextBoundaryFinder::Grapheme);
    // One character longer than the limit (a letter under thousands of marks).
    if (cut == 0) cut = text[limit].isLowSurrogate() ? limit - 1 : limit;
    text.truncate(cut);
    return text;
}

// Where the first `count` characters starting at `from` end, or -1 when
// the text ends before.
qsizetype after_characters(QTextBoundaryFinder& characters, qsizetype from, qsizetype count)
{
    characters.setPosition(from);
    qsizetype at = from;
    for (qsizetype i = 0; i < count && at != -1; ++i) at = characters.toNextBoundary();
    return at;
}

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

// Every piece where no line may break that is longer than what can show
// keeps its start, and a word also its end, joined so that no new break
// opportunity arises between them.
QString without_long_pieces(const QString& text)
{
    constexpr qsizetype longest_whole = shown_unbroken + kept_unbroken_end;
    if (text.size() <= longest_whole) return text;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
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
                if (spaces) {
                    cut(start + shown_unbroken, end, false);
                } else if (const qsizetype head = after_characters(characters, start, shown_unbroken);
                           head != -1 && head < end) {
                    characters.setPosition(end);
                    qsizetype tail = end;
                    for (qsizetype i = 0; i < kept_unbroken_end && tail > head; ++i) tail = characters.toPreviousBoundary();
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

}  // namespace

QString shown_news_text(std::string_view served, NewsTextLayout layout)
{
    // Nothing in a text this short can be cut (every real title and date).
    if (served.size() <= std::size_t(shown_unbroken)) {
        QString text = QString::fromUtf8(served.data(), qsizetype(served.size()));
        return layout == NewsTextLayout::one_line ? on_one_line(std::move(text)) : text;
    }

    // No UTF-16 unit takes more than three bytes, so this decodes more units
    // than a card shows, and a character cut at its end lies past them.
    const std::size_t enough = 3 * std::size_t(shown_characters + 1);
    QString text = QString::fromUtf8(served.data(), qsizetype(std::min(served.size(), enough)));
    if (layout == NewsTextLayout::wrapped) return without_long_pieces(start_of(std::move(text), shown_characters, true));

    text = on_one_line(start_of(std::move(text), shown_characters, false));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = after_characters(characters, 0, shown_unbroken);
    if (end != -1) text.truncate(end);
    return text;
}

}  // namespace kestrove
