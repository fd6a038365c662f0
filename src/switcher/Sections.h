#pragma once
// The frames of the Master page's sections and the drag and drop between them.
//
// PanelSection: the frame of one section: a header (collapse button with the
// turning chevron, the upper-cased translated title and, while collapsed, the
// summary; the "…" width menu; the drag grip) and below it the content, while
// expanded. The frame stores no arrangement: the host tells it its collapse
// state and weight and gets the operator's wishes back through the callbacks.
// Its drop target maps the drag events onto the shared PanelDrag.
//
// SectionHost: the widget that holds the PanelFlow. It paints the common
// surface behind every section (the shadow reaches past a section's own
// rectangle, so the parent paints it), the dragged one at 40 %.
//
// DropCapsule: a layer over the whole page content that draws the green
// capsule beside the section under a panel drag, 10 points out into the gap
// (a section's children are clipped to it, so the capsule cannot be its own).
//
// EndDropZone: the dashed drop area below the last row; 0 high until a panel
// drag starts, then 46 high with 14 above it.

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "switcher/PanelDrag.h"

class QLabel;
class QMenu;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

class PanelSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(bool)> setCollapsed;  // the negated state, from the collapse button
        std::function<void(double)> setWeight;
        std::function<void(const QString& dragged, const QString& target, DropZone)> apply;
        std::function<void(bool below)> isolate;
        std::function<void()> resetAll;
    };

    // Room around and inside a section, kept small so that the Master page's
    // take (both buses, CUT, AUTO, FTB) fits the smallest window.
    static constexpr int margin = 8;
    static constexpr int gap = 6;  // header to content
    static constexpr double radius = 10;
    // The options of the width menu: German label, weight.
    static const QList<std::pair<const char*, double>>& widthOptions();

    // `title` is the German key; `summary` and `content` may be null.
    PanelSection(const QString& id, const QString& title, PanelDrag* drag, Callbacks callbacks, QWidget* summary,
                 QWidget* content, QWidget* parent = nullptr);

    const QString& id() const { return id_; }
    const QString& title() const { return title_; }
    QWidget* content() const { return content_; }
    QWidget* summary() const { return summary_; }

    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool on);
    double weight() const { return weight_; }
    void setWeight(double w) { weight_ = w; }

    // Parts a user touches (tests reach them here).
    QAbstractButton* collapseButton() const { return collapseButton_; }
    QToolButton* widthButton() const { return widthButton_; }
    QWidget* grip() const { return grip_; }
    // The width menu as it would open now (a fresh menu, owned by the caller).
    QMenu* makeWidthMenu(QWidget* parent = nullptr);
    // The chevron's present angle: 0 collapsed, 90 expanded (animated between).
    double chevronAngle() const;
    // The drag preview: the title pill.
    QPixmap dragPreview() const;
    // The drag's text.
    QString payload() const { return QStringLiteral("panelsec|") + id_; }
    // Begins a panel drag of this section and runs the platform's drag.
    void startDrag();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DropZone zoneAt(QPointF p) const;
    void followDrag();

    QString id_;
    QString title_;
    QPointer<PanelDrag> drag_;
    Callbacks cb_;
    bool collapsed_ = false;
    double weight_ = 1.0;
    QVBoxLayout* stack_ = nullptr;
    QAbstractButton* collapseButton_ = nullptr;
    QWidget* chevron_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QWidget* summary_ = nullptr;
    QToolButton* widthButton_ = nullptr;
    QWidget* grip_ = nullptr;
    QWidget* content_ = nullptr;
};

class SectionHost final : public QWidget {
    Q_OBJECT
public:
    SectionHost(PanelDrag* drag, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PanelDrag> drag_;
};

class DropCapsule final : public QWidget {
    Q_OBJECT
public:
    // Lies over `parent`, which must contain the sections.
    DropCapsule(PanelDrag* drag, std::function<PanelSection*(const QString&)> find, QWidget* parent);

    // Where the capsule of a hover lies, in this layer's coordinates; empty
    // when there is none.
    QRectF capsuleRect() const;
    static QRectF capsuleFor(const QRectF& frame, DropZone zone);
    // The capsule's thickness, and how far its middle lies out from the
    // section's edge: the middle of the page's 10-point gap between sections.
    static constexpr double thickness = 6;
    static constexpr double offset = 5;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PanelDrag> drag_;
    std::function<PanelSection*(const QString&)> find_;
    QRectF shown_;
};

class EndDropZone final : public QWidget {
    Q_OBJECT
public:
    static constexpr int zoneHeight = 46;
    static constexpr int gapAbove = 14;

    EndDropZone(PanelDrag* drag, std::function<void(const QString&)> apply, QWidget* parent = nullptr);

    bool open() const { return height() > 0 || (drag_ && drag_->dragging()); }
    bool targeted() const { return targeted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void follow();
    void setTargeted(bool on);

    QPointer<PanelDrag> drag_;
    std::function<void(const QString&)> apply_;
    bool targeted_ = false;
};
