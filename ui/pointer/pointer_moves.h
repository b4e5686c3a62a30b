// PointerMoves: how many times the pointer has moved over the application's
// windows, counting only what the window system reported, never the hover
// events Qt Quick makes up for items that appear or move under a pointer
// that rests. A control made while the pointer rests on its place compares
// the count with the one at its making, so that it starts as not hovered.
//
//   readonly property bool pointer_moved: PointerMoves.count !== count_when_made
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kestrove {

class PointerMoves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit PointerMoves(QObject* parent = nullptr);
    ~PointerMoves() override;

    int count() const { return count_; }

signals:
    void count_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
};

}  // namespace kestrove
