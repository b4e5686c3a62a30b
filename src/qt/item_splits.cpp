#include "item_splits.h"

#include <QFont>
#include <QtCore/private/qunicodetables_p.h>
#include <QtGui/private/qtextengine_p.h>
#include <algorithm>

#include "characters.h"

namespace kestrove {
namespace {

constexpr QChar filler(0xFE0D);

// What QQuickText hands its text layout of a plain text.
QString as_laid_out(const QString& text)
{
    QString laid = text.left(text.indexOf(QChar(0x9C)));
    laid.replace(u'\n', QChar::LineSeparator);
    return laid;
}

char32_t code_point_before(const QString& text, qsizetype at)
{
    if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    return text[at - 1].unicode();
}

// Whether marks after `last` leave the text's line breaks, bidi levels and
// items as they were. Qt's line breaking attaches a mark to what precedes it
// except after a space, a break or a zero width space, and looks past it at
// nothing but a zero width joiner and a regional indicator; its bidi
// resolution gives a mark the type before it, which changes nothing but a
// lone separator between two numbers.
bool marks_may_follow(char32_t last)
{
    switch (QUnicodeTables::lineBreakClass(last)) {
    case QUnicodeTables::LineBreak_SP:
    case QUnicodeTables::LineBreak_BK:
    case QUnicodeTables::LineBreak_CR:
    case QUnicodeTables::LineBreak_LF:
    case QUnicodeTables::LineBreak_ZW:
    case QUnicodeTables::LineBreak_ZWJ:
    case QUnicodeTables::LineBreak_RI: return false;
    default: break;
    }
    switch (QChar::direction(last)) {
    case QChar::DirL:
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirEN:
    case QChar::DirAN:
    case QChar::DirET:
    case QChar::DirON:
    case QChar::DirNSM: return true;
    default: return false;
    }
}

bool breaks_lines_by_itself(QChar::Script script)
{
    return script == QChar::Script_Thai || script == QChar::Script_Myanmar;
}

}  // namespace

QString with_characters_off_item_splits(QString text)
{
    // Where the last character moved begins now; it is never moved twice.
    qsizetype moved = -1;
    while (text.size() > longest_item) {
        const QString laid = as_laid_out(text);
        // Laid out, a text holds no LF: every unit is a character.
        if (laid.size() <= longest_item || below_combining_marks(laid)) break;
        QTextEngine engine(laid, QFont());
        engine.itemize();
        const QScriptItemArray& items = engine.layoutData->items;
        const Characters characters(laid);
        const auto split = std::find_if(items.begin() + 1, items.end(),
                                        [&](const QScriptItem& item) { return !characters.starts_at(item.position); });
        if (split == items.end()) break;
        const qsizetype at = split->position;
        const qsizetype start = characters.before(at);
        const QScriptItem& item = *(split - 1);
        qsizetype place = start;
        while (place > item.position && !marks_may_follow(code_point_before(laid, place)))
            place = characters.before(place);
        if (start <= moved || place <= item.position || breaks_lines_by_itself(QChar::Script(item.analysis.script))) {
            text.truncate(start);
            break;
        }
        text.insert(place, QString(at - start, filler));
        moved = at;
    }
    return text;
}

}  // namespace kestrove
