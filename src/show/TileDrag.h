#pragma once
// TileDrag: the arrangement behaviour of a scene tile or scene card. While the
// show page arranges its tiles, the host can be dragged (carrying the plain
// text "tile|" and its scene's UUID, with a picture of the host) and accepts
// dropped plain text: a drop that names a scene exchanges that scene with the
// host's in the store; anything else is refused. Outside arrangement mode it
// changes nothing: no dragging, no dropping. No highlight while a drag hovers.
//
// It watches the host's own events, so presses that the host's children leave
// alone (the tile's face, a card's header and table) start a drag too.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUuid>

class QMimeData;
class QWidget;
class ShowStore;

class TileDrag : public QObject {
    Q_OBJECT
public:
    TileDrag(QWidget* host, ShowStore* store);

    void setScene(const QUuid& id) { id_ = id; }
    QUuid scene() const { return id_; }
    void setArrange(bool on);
    bool arrange() const { return arrange_; }

    // What a drag of the host carries (a new object; the caller owns it).
    QMimeData* mimeData() const;
    // What a drop of `data` on the host does; true when it is accepted.
    bool drop(const QMimeData* data);
    // Whether a drag hovering with `data` may go on to a drop here.
    bool acceptsHover(const QMimeData* data) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();

    QPointer<QWidget> host_;
    ShowStore* store_ = nullptr;
    QUuid id_;
    bool arrange_ = false;
    bool pressed_ = false;
    QPoint pressPos_;
};
