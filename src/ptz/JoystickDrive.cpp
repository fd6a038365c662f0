/*
 * Turns a pointer position into a knob offset and a speed per axis, and spaces the resulting
 * drives in time. An offer either calls the drive at once or is parked until the running
 * single-shot timer ends.
 */
#include "ptz/JoystickDrive.h"

#include <cmath>

namespace JoystickMath {

double travel(double size) { return std::max(1.0, size / 2 - kEdge); }

Deflection deflect(QPointF pointer, double size) {
    const double r = travel(size);
    QPointF v(pointer.x() - size / 2, pointer.y() - size / 2);
    const double d = std::hypot(v.x(), v.y());
    if (d > r) v *= r / d;
    auto dead = [](double c) { return std::abs(c) < kDeadZone ? 0.0 : std::clamp(c, -1.0, 1.0); };
    // With size 80, r is 22: a pointer at (51, 43) gives v = (11, 3) and n = (0.5, 0), because 3 /
    // 22 = 0.136 lies in the dead zone.
    return Deflection{v, QPointF(dead(v.x() / r), dead(v.y() / r))};
}

}  // namespace JoystickMath

DriveLimiter::DriveLimiter(Drive drive, int intervalMs, QObject* parent) : QObject(parent), drive_(std::move(drive)) {
    timer_.setSingleShot(true);
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &DriveLimiter::tick);
}

void DriveLimiter::offer(double x, double y) {
    if (x == 0 && y == 0) {
        // Rest: nothing waiting may follow it.
        pending_.reset();
        drive_(0, 0);
        return;
    }
    if (timer_.isActive()) {
        pending_ = QPointF(x, y);
        return;
    }
    drive_(x, y);
    timer_.start();
}

void DriveLimiter::drop() { pending_.reset(); }

void DriveLimiter::tick() {
    if (!pending_) return;
    const QPointF v = *pending_;
    pending_.reset();
    drive_(v.x(), v.y());
    // Restarted only after a drive went out, so after an idle interval the next offer is immediate
    // again.
    timer_.start();
}
