#pragma once
// MiniJoystick: the round drag pad that pans and tilts the selected camera
// with a speed proportional to how far its knob is pulled from the centre
// (JoystickMath), and stops it when the knob is let go.
//
// Only the circle takes the press. While dragged, the knob follows the pointer
// at once and the deflection goes to `PTZStore::drive` through a DriveLimiter
// (at most one drive per interval, the newest; rest at once). A release drops
// the waiting drive, returns the knob over 0.12 s (ease-out) and always calls
// `stopMove`. When the release is lost (HoldWatch) or the pad is hidden or
// disabled while the knob is off centre, the knob snaps back and `stopMove`
// runs at once; at rest that does nothing. Drawn at 40 % while disabled.

#include <QPointF>
#include <QPointer>
#include <QWidget>

class DriveLimiter;
class HoldWatch;
class PTZStore;
class QVariantAnimation;

class MiniJoystick final : public QWidget {
    Q_OBJECT
public:
    static constexpr int returnMs = 120;

    MiniJoystick(PTZStore* ptz, double size, QWidget* parent = nullptr);
    ~MiniJoystick() override;

    double padSize() const { return size_; }
    QPointF knob() const { return knob_; }
    bool dragging() const { return dragging_; }
    DriveLimiter& limiter() const { return *limiter_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow(QPointF pointer);
    void lost();
    void setKnob(QPointF knob);

    QPointer<PTZStore> ptz_;
    double size_;
    QPointF knob_;
    bool dragging_ = false;
    DriveLimiter* limiter_ = nullptr;
    HoldWatch* watch_ = nullptr;
    QVariantAnimation* back_ = nullptr;
};
