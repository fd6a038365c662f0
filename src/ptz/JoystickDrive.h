#pragma once
// The joystick's maths and its drive pacing, without a screen.
//
// JoystickMath: where the knob stands and what it drives for a pointer
// position on a pad of a given size. The travel radius is size / 2 − 18,
// held at 1 or more so that a pad of 36 or less still divides by something;
// the knob never leaves that circle, and each axis of the normalised value
// below 0.18 in magnitude is 0 (per axis, so a nearly level pull is a pure pan).
//
// DriveLimiter: mouse moves may arrive at 1 kHz, far more often than a camera
// can take commands, so drives are paced: the first goes out at once, later
// ones at most one per interval (33 ms), always the newest. Rest (both axes 0)
// and release drop the value still waiting first, so no drive ever follows the
// stop that ends a movement.

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>
#include <optional>

namespace JoystickMath {

inline constexpr double kEdge = 18;        // the rim's width inside the pad
inline constexpr double kDeadZone = 0.18;  // per axis, of the normalised value

// r = size / 2 − 18, at least 1.
double travel(double size);

struct Deflection {
    QPointF knob;  // from the centre, in points, y down; within the travel circle
    QPointF n;     // knob / r with the dead zone applied, each axis in −1 … 1
};

// `pointer` in the pad's own coordinates (origin top-left).
Deflection deflect(QPointF pointer, double size);

}  // namespace JoystickMath

class DriveLimiter final : public QObject {
    Q_OBJECT
public:
    using Drive = std::function<void(double x, double y)>;

    static constexpr int defaultIntervalMs = 33;

    explicit DriveLimiter(Drive drive, int intervalMs = defaultIntervalMs, QObject* parent = nullptr);

    int intervalMs() const { return timer_.interval(); }
    void setIntervalMs(int ms) { timer_.setInterval(ms); }

    // A deflection: (0, 0) is rest and goes out at once after dropping what
    // waits; any other value goes out at once when the interval since the last
    // one has passed, else waits (replacing what waited) for the interval's end.
    void offer(double x, double y);
    // Drops the waiting value; the caller sends its stop next.
    void drop();
    bool pending() const { return pending_.has_value(); }

private:
    void tick();

    Drive drive_;
    QTimer timer_;
    std::optional<QPointF> pending_;
};
