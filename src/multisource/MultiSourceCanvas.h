#pragma once
// MultiSourceCanvas: the 16:9 picture of the layout (fill, quarter grid,
// windows with the selected one on top), in which a window is selected by a
// click, moved by a drag and resized at the selected window's corner handle,
// and onto which source keys ("src|" and the id as plain text) are dropped;
// below it the source keys, the hint row with the Y-direction switch, and the
// actions of the selected window. Every value is read with MixerFace::val and
// written with MixerFace::set / MixerFace::toggle, so the views edit the preset buffer
// while one is open. Drags write live and work from the values the window had
// when the drag began; the release sends nothing.
//
// Redraws on the mixer's state and buffer publishes and on the setting
// "multiSourceYDown"; never rebuilds its widgets on a publish.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

#include "connection/MSGeometry.h"
#include "multisource/WindowSelection.h"
#include "widgets/Appearance.h"
#include "widgets/LayoutThumb.h"
#include "widgets/Page.h"

class MixerFace;
class PanelButton;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;

class MultiSourceCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double smallestFrame = 8;  // windows are never drawn smaller
    static constexpr double handleSide = 12;
    static constexpr double handleReach = 6;  // around the handle square
    static constexpr double moveStart = 2;    // points of travel before a move begins
    static constexpr double resizeStart = 1;

    MultiSourceCanvas(MixerFace& m, WindowSelection& selection, double minSize = 25, QWidget* parent = nullptr);

    static const QList<RoleColor>& tints() { return MultiSourceLook::tints(); }
    double minSize() const { return minSize_; }
    int selection() const { return selection_->value(); }

    // The picture (mouse and drop target) and the parts below it.
    QWidget* picture() const { return picture_; }
    QSizeF pictureSize() const;
    const QList<PanelButton*>& sourceKeys() const { return keys_; }
    QCheckBox* yDownBox() const { return yDownBox_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* centreButton() const { return centre_; }
    QPushButton* uncropButton() const { return uncrop_; }
    QLabel* windowLabel() const { return windowLabel_; }
    bool targeted() const { return targeted_; }
    const std::optional<MSGeometry::Grab>& grab() const { return grab_; }

    // The window drawn under a point of the picture (the selected one first,
    // then the higher indices), and whether the point is on the handle.
    std::optional<int> windowAt(QPointF p) const;
    bool onHandle(QPointF p) const;
    // The frame a window is drawn in (at least 8 × 8), and the handle square.
    QRectF frameOf(int window) const;
    QRectF handleOf(int window) const;

    // Whether the picture paints a tall changed part in bands of bandRows
    // device rows (same pixels; on by default, the benchmark compares both).
    static constexpr int bandRows = 30;
    static void setPaintsInBands(bool on);
    static bool paintsInBands();

    // The record a drag of window i works from (read once per drag).
    MSGeometry::Grab start(int i);

private:
    friend class MultiSourcePicture;
    void refresh();
    void refreshKeys();
    void refreshWindowRow();
    // Paints the picture; `dirty` bounds the part that is painted (the painter
    // is clipped to it), so windows wholly outside it are skipped.
    void paintPicture(QPainter& p, const QRect& dirty);
    // The same with what it draws of each window worked out before (once for
    // a paint in bands).
    struct PicturePlan;
    PicturePlan picturePlan() const;
    void paintPicture(QPainter& p, const QRect& dirty, const PicturePlan& plan);
    bool drawn(int window) const;

    QPointer<MixerFace> m_;
    QPointer<WindowSelection> selection_;
    double minSize_;
    QWidget* picture_ = nullptr;
    QWidget* keyGrid_ = nullptr;
    QList<PanelButton*> keys_;
    QList<qint64> keyIds_;
    QCheckBox* yDownBox_ = nullptr;
    QLabel* windowLabel_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* centre_ = nullptr;
    QPushButton* uncrop_ = nullptr;

    // Pointer handling of the picture.
    enum class Gesture { none, pending, moving, resizing };
    Gesture gesture_ = Gesture::none;
    bool pressOnHandle_ = false;
    int pressWindow_ = -1;
    QPointF pressPos_;
    std::optional<MSGeometry::Grab> grab_;
    bool targeted_ = false;
};
