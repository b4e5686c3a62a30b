// RowOrder: keeps the cards a list view makes among their siblings in the
// order of their rows.
//
//   delegate: NewsCard { row_index: index; Component.onCompleted: RowOrder.place(this) }
//
// A list view adds each card it makes after the ones it made before, so once
// the list was entered from its end the cards stand in the order they were
// made. The item tree, and screen readers with it, walk children in order and
// must meet the rows as the list shows them.
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kestrove {

class RowOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Moves `card` before the first sibling of a later row (by their
    // `row_index`); the siblings are in row order already.
    Q_INVOKABLE void place(QQuickItem* card) const;
};

}  // namespace kestrove
