// The joystick's maths and the pacing of its drives.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>

#include "ptz/JoystickDrive.h"
#include "support/TestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {
QPointF centre(double size) { return QPointF(size / 2, size / 2); }
}  // namespace

TEST(JoystickMath, DeflectionTable) {
    struct Row {
        double size;
        QPointF pull;  // from the centre
        QPointF knob;
        QPointF n;
    };
    const Row rows[] = {
        {112, {0, 0}, {0, 0}, {0, 0}},                         // centre press
        {112, {10, 40}, {9.2164, 36.8654}, {0.2425, 0.9701}},  // beyond the rim: held on it
        {112, {5, -30}, {5, -30}, {0, -30.0 / 38}},            // x in the dead zone: pure tilt up
        {112, {500, 0}, {38, 0}, {1, 0}},                      // far right: full pan
        {112, {-6, 0}, {-6, 0}, {0, 0}},                       // 0.158: inside the dead zone
        {112, {-7, 3}, {-7, 3}, {-7.0 / 38, 0}},               // 0.184: just outside
        {112, {30, 30}, {26.870, 26.870}, {0.7071, 0.7071}},   // diagonal on the rim
        {36, {5, 0}, {1, 0}, {1, 0}},                          // r held at 1
        {20, {-3, -4}, {-0.6, -0.8}, {-0.6, -0.8}},
    };
    for (const Row& r : rows) {
        const auto d = JoystickMath::deflect(centre(r.size) + r.pull, r.size);
        EXPECT_NEAR(d.knob.x(), r.knob.x(), 1e-3) << r.size << " " << r.pull.x() << "," << r.pull.y();
        EXPECT_NEAR(d.knob.y(), r.knob.y(), 1e-3) << r.size << " " << r.pull.x() << "," << r.pull.y();
        EXPECT_NEAR(d.n.x(), r.n.x(), 1e-3) << r.size << " " << r.pull.x() << "," << r.pull.y();
        EXPECT_NEAR(d.n.y(), r.n.y(), 1e-3) << r.size << " " << r.pull.x() << "," << r.pull.y();
        EXPECT_TRUE(std::isfinite(d.n.x()) && std::isfinite(d.n.y()));
    }
    EXPECT_DOUBLE_EQ(JoystickMath::travel(112), 38);
    EXPECT_DOUBLE_EQ(JoystickMath::travel(36), 1);
    EXPECT_DOUBLE_EQ(JoystickMath::travel(0), 1);
}

TEST(DriveLimiter, FirstAtOnceThenTheNewestPerInterval) {
    QList<QPointF> driven;
    DriveLimiter limiter([&](double x, double y) { driven.append({x, y}); }, 40);
    limiter.offer(0.5, 0);
    ASSERT_EQ(driven.size(), 1);  // at once
    limiter.offer(0.6, 0);
    limiter.offer(0.7, 0);
    EXPECT_EQ(driven.size(), 1);
    EXPECT_TRUE(limiter.pending());
    ASSERT_TRUE(waitUntil([&] { return driven.size() == 2; }, 1000));
    EXPECT_EQ(driven.last(), QPointF(0.7, 0));  // the newest, 0.6 never went out
    // Nothing more may go out.
    spin(100);
    EXPECT_EQ(driven.size(), 2);  // nothing more waits
}

TEST(DriveLimiter, RestAndDropLeaveNothingBehind) {
    QList<QPointF> driven;
    DriveLimiter limiter([&](double x, double y) { driven.append({x, y}); }, 30);
    limiter.offer(0.5, 0.5);
    limiter.offer(0.9, 0.9);  // waits
    limiter.offer(0, 0);      // rest: at once, and the waiting value is gone
    ASSERT_EQ(driven.size(), 2);
    EXPECT_EQ(driven.last(), QPointF(0, 0));
    spin(90);  // nothing more may go out: the waiting value is gone
    EXPECT_EQ(driven.size(), 2);

    driven.clear();
    spin(40);  // past the interval (the limiter's own time): the next offer goes at once
    limiter.offer(0.3, 0);
    limiter.offer(0.4, 0);
    limiter.drop();  // a release
    // Nothing more may go out after the release.
    spin(90);
    EXPECT_EQ(driven, (QList<QPointF>{{0.3, 0}}));
}

TEST(DriveLimiter, AThousandEventsPerSecondGiveAboutThirtyDrives) {
    int drives = 0;
    DriveLimiter limiter([&](double, double) { ++drives; });
    QElapsedTimer clock;
    clock.start();
    // Offers two intervals apart or more: each brings a drive at least (a
    // busy machine may give this loop its turns in bursts).
    int spacedOffers = 0;
    qint64 lastSpaced = -1'000'000;
    for (int i = 0; i < 1000; ++i) {
        const double a = i * 0.05;
        limiter.offer(std::cos(a), std::sin(a));
        if (clock.elapsed() - lastSpaced >= 2 * DriveLimiter::defaultIntervalMs) {
            ++spacedOffers;
            lastSpaced = clock.elapsed();
        }
        while (clock.nsecsElapsed() < qint64(i + 1) * 1000000) QCoreApplication::processEvents();
    }
    const double seconds = clock.elapsed() / 1000.0;
    spin(60);  // nothing more may go out
    EXPECT_LE(drives, int(std::ceil(seconds * 1000 / DriveLimiter::defaultIntervalMs)) + 2) << seconds;
    EXPECT_GE(drives, std::min(10, spacedOffers)) << spacedOffers << " offers two intervals apart";
}
