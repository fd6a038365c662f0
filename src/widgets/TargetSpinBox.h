#pragma once
// TargetSpinBox: a spin box whose two arrows are targets of 24 × 24 points
// at least, with the look of a plain one. It draws the usual box in a band
// across its middle; the room above and below the band is invisible and
// belongs to the arrows: a press anywhere in the upper part of the arrow
// column (widened to 24 points) steps up, in the lower part down.

#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <optional>

class TargetSpinBox : public QSpinBox {
    Q_OBJECT
public:
    static constexpr int target = 24;

    explicit TargetSpinBox(QWidget* parent = nullptr);

    // The box as drawn, in the widget's coordinates.
    QRect band() const;
    // Where a press steps up and where it steps down.
    QRect upTarget() const;
    QRect downTarget() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The box's option: the band, so the style draws and hit-tests the box
    // where it is seen.
    void initStyleOption(QStyleOptionSpinBox* option) const override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int boxHeight() const;
    QStyleOptionSpinBox bandOption() const;
    void placeEditor();
    // A copy of `event` moved onto the middle of the arrow drawn for the
    // target it falls in; none outside both targets.
    std::optional<QPoint> arrowPointFor(QPoint p) const;

    mutable bool measuring_ = false;  // while the plain box's size is asked for
};
