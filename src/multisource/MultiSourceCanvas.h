#pragma once
// The MultiSource views the MultiSource page hosts: the layout canvas, the
// background card and the read-only miniature.
//
// MultiSourceCanvas: the 16:9 picture of the layout (fill, quarter grid,
// windows with the selected one on top), in which a window is selected by a
// click, moved by a drag and resized at the selected window's corner handle,
// and onto which source keys ("src|" and the id as plain text) are dropped;
// below it the source keys, the hint row with the Y-direction switch, and the
// actions of the selected window. Every value is read with Mixer::val and
// written with Mixer::set / Mixer::toggle, so the views edit the preset buffer
// while one is open. Drags write live and work from the values the window had
// when the drag began; the release sends nothing.
//
// MultiSourceBackground: the card "Hintergrund" (fill keys, the place-in row,
// the colour note) and the fill preview that canvas and miniature draw under
// their windows.
//
// MultiSourceMini: a small read-only picture of the enabled windows, which
// lets every pointer event through to whatever lies beneath it.
//
// All three redraw on the mixer's state and buffer publishes and on the
// setting "multiSourceYDown"; none rebuilds its widgets on a publish.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "connection/MSGeometry.h"
#include "widgets/Appearance.h"
#include "widgets/Page.h"

class Mixer;
class PanelButton;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;

// The selected MultiSource window, shared by the page that owns it and the
// views that show and change it. The owner may resolve the chosen value to
// an effective one (a window the switcher reports).
class WindowSelection : public QObject {
    Q_OBJECT
public:
    explicit WindowSelection(QObject* parent = nullptr) : QObject(parent) {}
    int chosen() const { return chosen_; }
    int value() const { return resolve_ ? resolve_(chosen_) : chosen_; }
    void set(int w);
    void setResolver(std::function<int(int)> resolve) { resolve_ = std::move(resolve); }
    // Tells the views that the effective value may have changed.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    int chosen_ = 0;
    std::function<int(int)> resolve_;
};

class MultiSourceCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double smallestFrame = 8;  // windows are never drawn smaller
    static constexpr double handleSide = 12;
    static constexpr double handleReach = 6;  // around the handle square
    static constexpr double moveStart = 2;    // points of travel before a move begins
    static constexpr double resizeStart = 1;

    MultiSourceCanvas(Mixer& m, WindowSelection& selection, double minSize = 25, QWidget* parent = nullptr);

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

    // The record a drag of window i works from (read once per drag).
    MSGeometry::Grab start(int i);

private:
    friend class MultiSourcePicture;
    void refresh();
    void refreshKeys();
    void refreshWindowRow();
    void paintPicture(QPainter& p);
    bool drawn(int window) const;

    QPointer<Mixer> m_;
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

class MultiSourceBackground : public Card {
    Q_OBJECT
public:
    explicit MultiSourceBackground(Mixer& m, QWidget* parent = nullptr);

    // The fill under the windows, drawn over the whole of `rect`.
    static void preview(QPainter& p, const QRectF& rect, const Mixer& m);

    const QList<PanelButton*>& fillKeys() const { return keys_; }
    QLabel* emptyText() const { return empty_; }
    QLabel* colourNote() const { return note_; }

private:
    void refresh();

    QPointer<Mixer> m_;
    QWidget* grid_ = nullptr;
    QList<PanelButton*> keys_;
    QList<qint64> ids_;
    QLabel* empty_ = nullptr;
    QLabel* note_ = nullptr;
};

class MultiSourceMini : public QWidget {
    Q_OBJECT
    // The whole picture's opacity (the page fades it in and out).
    Q_PROPERTY(double fade READ fade WRITE setFade)
public:
    static constexpr double shadowBlur = 8;
    static constexpr double shadowDown = 3;

    MultiSourceMini(Mixer& m, double width, QWidget* parent = nullptr);
    // The picture's size: `width` × width·9/16 (not rounded).
    QSizeF pictureSize() const { return {width_, width_ * 9.0 / 16.0}; }
    // Where the picture lies inside the widget (room for the shadow around it).
    QRectF pictureRect() const;
    double fade() const { return fade_; }
    void setFade(double f);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Mixer> m_;
    double width_;
    double fade_ = 1;
};
