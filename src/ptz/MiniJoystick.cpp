/*
 * Feeds mouse positions through JoystickMath into the knob and the limiter, whose callback drives
 * the store. A drag begins with a press inside the circle and ends in a release, which animates
 * the knob home, or in lost(), which snaps it there. Both endings drop the waiting drive before
 * stopMove(), since a drive sent after the stop would set the camera moving again. An off-centre
 * knob also marks a return still running, so hiding and disabling check it as well as the drag
 * flag.
 */
#include "ptz/MiniJoystick.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "base/L10n.h"
#include "ptz/JoystickDrive.h"
#include "ptz/PTZStore.h"
#include "widgets/HoldWatch.h"
#include "widgets/Symbols.h"
#include "widgets/Theme.h"

namespace {
constexpr double kKnob = 34;
}

MiniJoystick::MiniJoystick(PTZStore* ptz, double size, QWidget* parent) : QWidget(parent), ptz_(ptz), size_(size) {
    // The widget takes whole pixels, rounded up so the circle is not cut off: 80.5 gives a side of
    // 81. The maths and the painting keep the unrounded size_.
    const int side = int(std::ceil(std::max(size, 1.0)));
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(L10n::tr("Kamera nachjustieren: ziehen und halten"));
    limiter_ = new DriveLimiter(
        [this](double x, double y) {
            // ptz_ is a QPointer and becomes null when the store is destroyed first, so it is
            // tested at each use.
            if (ptz_) ptz_->drive(x, y);
        },
        DriveLimiter::defaultIntervalMs, this);
    watch_ = new HoldWatch(this, [this] { lost(); });
    back_ = new QVariantAnimation(this);
    back_->setDuration(returnMs);
    back_->setEasingCurve(QEasingCurve::OutCubic);
    connect(back_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setKnob(v.toPointF()); });
}

MiniJoystick::~MiniJoystick() {
    limiter_->drop();
    if (dragging_ && !knob_.isNull() && ptz_) ptz_->stopMove();
}

QSize MiniJoystick::sizeHint() const { return size(); }

void MiniJoystick::setKnob(QPointF knob) {
    if (knob == knob_) return;
    knob_ = knob;
    update();
}

void MiniJoystick::follow(QPointF pointer) {
    const auto d = JoystickMath::deflect(pointer, size_);
    // The knob follows even inside the dead zone, where the limiter is offered (0, 0); it can
    // therefore be off centre while the camera is told to rest.
    setKnob(d.knob);
    limiter_->offer(d.n.x(), d.n.y());
}

void MiniJoystick::mousePressEvent(QMouseEvent* event) {
    const QPointF v = event->position() - QPointF(size_ / 2, size_ / 2);
    if (event->button() != Qt::LeftButton || std::hypot(v.x(), v.y()) > size_ / 2) {
        event->ignore();  // the corners of the square are not the pad
        return;
    }
    event->accept();
    // A return animation still running would keep pulling the knob to the centre against the
    // pointer.
    back_->stop();
    dragging_ = true;
    follow(event->position());
    // follow() may run the drive synchronously. If that leads to the pad being hidden or disabled,
    // lost() has already ended the drag, and the watch must not be armed for it.
    if (dragging_) watch_->arm();
}

void MiniJoystick::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    event->accept();
    follow(event->position());
}

void MiniJoystick::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    watch_->disarm();
    dragging_ = false;
    limiter_->drop();
    if (!knob_.isNull()) {
        // The animation moves only the picture: it goes through setKnob(), not follow(), so no
        // drives are sent on the way back.
        back_->stop();
        back_->setStartValue(knob_);
        back_->setEndValue(QPointF(0, 0));
        back_->start();
    }
    if (ptz_) ptz_->stopMove();
}

void MiniJoystick::lost() {
    watch_->disarm();
    dragging_ = false;
    limiter_->drop();
    // Stopped before the snap, or its next value would move the knob off centre again.
    back_->stop();
    if (knob_.isNull()) return;
    setKnob(QPointF(0, 0));
    if (ptz_) ptz_->stopMove();
}

void MiniJoystick::hideEvent(QHideEvent* event) {
    // Also caught by the watch while dragged; here for the knob still on its way back.
    if (dragging_ || !knob_.isNull()) lost();
    QWidget::hideEvent(event);
}

void MiniJoystick::changeEvent(QEvent* event) {
    // EnabledChange arrives for enabling too; only disabling ends a movement.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && (dragging_ || !knob_.isNull())) lost();
    QWidget::changeEvent(event);
}

void MiniJoystick::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    const Appearance a = Theme::appearanceOf(this);
    const QPointF c(size_ / 2, size_ / 2);
    const double radius = size_ / 2;

    // Base and rim.
    QLinearGradient base(QPointF(0, 0), QPointF(0, size_));
    base.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.45f));
    base.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.06f));
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 1));
    p.drawEllipse(c, radius - 0.5, radius - 0.5);

    // Four chevrons pointing out at the edges.
    QColor arrow = Theme::primaryText(a);
    arrow.setAlphaF(0.45f);
    const double side = 11;  // a 9-point bold chevron
    // Each turn starts from the saved painter state, so the angles do not add up. The chevron's
    // centre lies 9 points inside the rim: 31 from the centre on a pad of 80.
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(c);
        p.rotate(90.0 * i);
        Symbols::paint(p, QRectF(-side / 2, -(size_ / 2 - 9) - side / 2, side, side), QStringLiteral("chevron.up"),
                       arrow);
        p.restore();
    }

    // Knob with its shadow.
    const QPointF at = c + knob_;
    const QRectF knobRect(at.x() - kKnob / 2, at.y() - kKnob / 2, kKnob, kKnob);
    Theme::paintShadow(p, knobRect, kKnob / 2, QColor::fromRgbF(0, 0, 0, 0.55f), 3, QPointF(0, 2));
    QLinearGradient fill(knobRect.topLeft(), knobRect.bottomLeft());
    if (!knob_.isNull()) {
        fill.setColorAt(0, Theme::role(RoleColor::blue, a));
        fill.setColorAt(1, QColor::fromRgbF(0.1f, 0.25f, 0.7f));
    } else {
        fill.setColorAt(0, QColor::fromRgbF(0.55f, 0.55f, 0.55f));
        fill.setColorAt(1, QColor::fromRgbF(0.28f, 0.28f, 0.28f));
    }
    p.setBrush(fill);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1));
    p.drawEllipse(knobRect.adjusted(0.5, 0.5, -0.5, -0.5));
}
