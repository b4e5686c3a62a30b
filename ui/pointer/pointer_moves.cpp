#include "pointer_moves.h"

#include <QCoreApplication>
#include <QEvent>
#include <climits>

namespace kestrove {

PointerMoves::PointerMoves(QObject* parent) : QObject(parent)
{
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

PointerMoves::~PointerMoves()
{
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool PointerMoves::eventFilter(QObject* watched, QEvent* event)
{
    // What the window system reports reaches a window as a spontaneous event;
    // Qt Quick hands it on to items as events of its own.
    if (event->type() == QEvent::MouseMove && event->spontaneous() && watched->isWindowType()) {
        // Wraps round after 2^31 moves; only a change is ever looked for.
        count_ = count_ == INT_MAX ? 0 : count_ + 1;
        emit count_changed();
    }
    return false;
}

}  // namespace kestrove
