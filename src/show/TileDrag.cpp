/*
 * Filters the host's events to make it a drag source and a drop target while arranging is on. A
 * left press is remembered, a move far enough from it starts the drag, and a drop hands the two
 * scene ids to the store, which swaps them. Press state and drop acceptance both follow
 * setArrange(), so the mode has to be changed through it.
 */
#include "show/TileDrag.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include "show/ShowStore.h"
#include "show/TileDragPayload.h"
#include "widgets/DragAccept.h"

TileDrag::TileDrag(QWidget* host, ShowStore* store) : QObject(host), host_(host), store_(store) {
    host->installEventFilter(this);
    host->setAcceptDrops(false);
}

void TileDrag::setArrange(bool on) {
    if (arrange_ == on) return;
    arrange_ = on;
    // Forgets a press made before the switch, so a later move cannot start a drag from it.
    pressed_ = false;
    if (host_) host_->setAcceptDrops(on);
}

QMimeData* TileDrag::mimeData() const { return TileDragPayload::mimeData(id_); }

bool TileDrag::acceptsHover(const QMimeData* data) const { return arrange_ && data && data->hasText(); }

bool TileDrag::drop(const QMimeData* data) {
    if (!arrange_) return false;
    const auto dropped = TileDragPayload::parse(data);
    if (!dropped) return false;
    // Both present and different: the two exchange places; otherwise (the
    // host itself, a scene deleted meanwhile) nothing changes.
    if (store_) store_->swap(*dropped, id_);
    // A readable id counts as accepted even when the swap changed nothing.
    return true;
}

bool TileDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != host_) return false;
    if (DragAccept::answer(
            event, [this](const QMimeData* mime) { return acceptsHover(mime); },
            [this](const QMimeData* mime) { return drop(mime); }))
        return true;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // A press with another button clears the mark. The event is passed on, so the host
            // still handles its own clicks.
            pressed_ = arrange_ && e->button() == Qt::LeftButton;
            pressPos_ = e->position().toPoint();
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (pressed_ && arrange_ && (e->buttons() & Qt::LeftButton) &&
                (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag because exec() runs its own event loop and the host may
                // not see the release; a leftover mark could start a second drag.
                pressed_ = false;
                startDrag();
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            return false;
        default:
            return false;
    }
}

void TileDrag::startDrag() {
    if (!host_) return;
    auto* drag = new QDrag(host_);
    // The drag object takes ownership of the mime data.
    drag->setMimeData(mimeData());
    // A picture of the host under the pointer; a tall card is shown smaller.
    QPixmap picture = host_->grab();
    if (!picture.isNull()) {
        QPoint hotSpot = pressPos_;
        const QSize most(480, 480);
        if (picture.width() > most.width() || picture.height() > most.height()) {
            const QSize before = picture.size();
            picture = picture.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Keeps the grabbed point under the pointer: a 960 x 600 picture shrinks to 480 x 300,
            // so a press at (200, 100) becomes (100, 50).
            hotSpot = QPoint(hotSpot.x() * picture.width() / before.width(),
                             hotSpot.y() * picture.height() / before.height());
        }
        drag->setPixmap(picture);
        drag->setHotSpot(hotSpot);
    }
    // Blocks until the drag ends, with move as the proposed action.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}
