#pragma once
// PanelFlow: the layout of the Master page's sections. Every widget carries
// its row, column and weight (FlowKeys); rows are runs of equal row keys along
// the order of the widgets, columns runs of equal column keys within a row.
// Columns share the width by weight; a row whose columns would get too narrow
// (or any row of two or more columns below `narrow`) stacks its sections at
// full width. The flow answers height for width, so a scroll area around it
// scrolls exactly as far as the sections reach at the viewport's width.
//
// A change of the arrangement can be animated: after `animateNext(ms)` the
// next placing moves every section from where it stands to its new frame,
// easing in and out; placings during the animation only move its end points.
//
// Every size request and every placing computes the frames afresh, measuring
// each section once at its column's width; a section's own sizes are kept by
// its layout item until the section changes (as in Qt's own layouts).

#include <QHash>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QRect>

#include "switcher/PanelFlowMath.h"

class QVariantAnimation;

class PanelFlow final : public QLayout {
    Q_OBJECT
public:
    explicit PanelFlow(FlowMetrics metrics = {}, QWidget* parent = nullptr);
    ~PanelFlow() override;

    const FlowMetrics& metrics() const { return metrics_; }

    // Puts exactly these widgets into the flow, in this order, with these keys.
    // Widgets of the flow that are not listed leave it and are hidden; listed
    // ones are shown.
    void arrange(const QList<QWidget*>& widgets, const QList<FlowKeys>& keys);
    QList<QWidget*> widgets() const;
    QList<FlowKeys> keys() const { return keys_; }
    // The frames at `width` (relative to the flow's top left corner).
    FlowResult frames(double width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

    // The next placing animates over `ms` (0 or less: at once).
    void animateNext(int ms) { pendingMs_ = ms; }
    bool animating() const;

private:
    double measure(int index, double width) const;
    // The keys with each view's least width as it is now (a folded section
    // needs little).
    QList<FlowKeys> keysNow() const;
    void step(double progress);

    FlowMetrics metrics_;
    QList<QLayoutItem*> items_;
    QList<FlowKeys> keys_;

    int pendingMs_ = 0;
    QPointer<QVariantAnimation> animation_;
    QHash<QWidget*, QRect> from_;  // where each section stood when the animation began
    QHash<QWidget*, QRect> to_;    // its frame in the new arrangement
};
