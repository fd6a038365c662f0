#pragma once
// The answer to a drag over a widget that takes drops: the same for every
// drop target, whatever it takes.

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>

class QMimeData;

namespace DragAccept {

// Whether `event` is a drag entering, moving over or dropped on the target;
// such an event is answered here: a hover is accepted with its proposed
// action where `hovers(mime)` holds, a drop where `drops(mime)` carried it
// out, and ignored otherwise. Any other event is left alone (false).
template <class Hovers, class Drops>
bool answer(QEvent* event, Hovers&& hovers, Drops&& drops) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (hovers(e->mimeData()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (drops(e->mimeData()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace DragAccept
