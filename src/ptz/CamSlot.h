#pragma once
// CamSlot: the tile of camera number n (CAM n). It shows whether a camera
// holds the number and its address, selects that camera on a click, drags it
// to another number, takes a camera dropped onto it (which assigns it to the
// number) and offers focus, brightness and white-balance commands for its own
// camera in a context menu. Everything it changes goes to the PTZStore; it
// redraws whenever the store's cameras or selection change.
//
// Exactly 46 high, the full width given; the whole rectangle takes clicks,
// drags and drops. A free tile is a black face with a dashed border, an
// occupied one the panel key cap (lit while selected); a hovering drag turns
// the border solid green. With a tally colour (the switcher panel's) a 9-point
// dot sits in the top-right corner.
//
// Drops are taken only from this application: the drag text carries a camera
// address that an automatic push writes into the switcher's PTZ menu, so
// another program must not be able to plant one. A drop counts as ours when Qt
// names its source (QDropEvent::source(), set for every drag this process
// runs) or when its data object was made here by `dragData`; data from another
// program is neither. The text is still parsed as untrusted (CamDrag::parse).

#include <QColor>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "ptz/PTZCamera.h"

class PTZStore;
class QDropEvent;
class QMimeData;

class CamSlot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileHeight = 46;

    CamSlot(PTZStore* ptz, int slot, std::optional<QColor> tally = std::nullopt, QWidget* parent = nullptr);

    int slot() const { return slot_; }
    const std::optional<QColor>& tally() const { return tally_; }
    void setTally(const std::optional<QColor>& tally);
    bool targeted() const { return targeted_; }

    // The camera on this number now (the first in list order), or none.
    std::optional<PTZCamera> camera() const;
    bool selected() const;
    // What a drag of this tile carries: the camera's drag text, or the empty
    // text for a free tile.
    QString dragText() const;
    // The context menu as it would open now: none for a free tile. Its
    // commands go to the tile's camera as it is at this moment.
    QMenu* buildMenu(QWidget* parent = nullptr) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Every text a drop offers, in order.
    static QStringList dropTexts(const QMimeData* mime);
    // The data of a camera drag started in this process, marked as ours.
    static QMimeData* dragData(const QString& text);
    // Whether a drop comes from this process.
    static bool fromThisApp(const QDropEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void setTargeted(bool on);
    void startDrag();

    QPointer<PTZStore> ptz_;
    int slot_;
    std::optional<QColor> tally_;
    bool targeted_ = false;
    bool tracking_ = false;
    QPoint pressPos_;
};
