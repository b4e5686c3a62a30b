/*
 * Stacks a card before the first sibling, in child order, whose row_index is larger; a missing
 * row_index reads as 0.
 */
#include "row_order.h"

namespace kestrove {

void RowOrder::place(QQuickItem* card) const
{
    if (card == nullptr || card->parentItem() == nullptr) return;
    const int row = card->property("row_index").toInt();
    for (QQuickItem* sibling : card->parentItem()->childItems()) {
        if (sibling == card) continue;
        const QVariant other = sibling->property("row_index");
        // With no larger sibling the card keeps its place.
        if (other.isValid() && other.toInt() > row) {
            card->stackBefore(sibling);
            return;
        }
    }
}

}  // namespace kestrove
