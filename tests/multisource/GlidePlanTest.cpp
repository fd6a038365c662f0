// The glide as a pure plan: its duration and number of steps, the in-between
// values, and what is written at once when it begins.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "multisource/GlidePlan.h"

namespace {

using Values = MSPreset::Values;

// Builds the key under which a value per window is stored, for example "multiSourceWindowSize#3".
QString k(const char* id, int index) { return QString::fromLatin1(id) + u'#' + QString::number(index); }

// Adds one window to a layout. A value passed as nullopt leaves its key out of the map, which is
// not the same as storing 0: the plan then has to fall back to another value.
void window(Values& l, int n, double enable, std::optional<double> x, std::optional<double> y,
            std::optional<double> size, std::optional<int> source = std::nullopt) {
    l.insert(k("multiSourceWindowEnable", n), {JV(enable)});
    if (x) l.insert(k("multiSourceWindowXPosition", n), {JV(*x)});
    if (y) l.insert(k("multiSourceWindowYPosition", n), {JV(*y)});
    if (size) l.insert(k("multiSourceWindowSize", n), {JV(*size)});
    if (source) l.insert(k("multiSourceWindowSource", n), {JV(*source)});
}

// Turns writes into lines such as "multiSourceWindowSize#3=25", so that a whole list, its order
// included, is compared at once. A write without an index gets no "#" part.
QStringList texts(const QList<glide::Write>& writes) {
    QStringList out;
    for (const glide::Write& w : writes) {
        QStringList values;
        for (const JV& v : w.values) values << v.asString();
        out << w.id + (w.index ? QLatin1Char('#') + QString::number(*w.index) : QString()) + QLatin1Char('=') +
                   values.join(u',');
    }
    return out;
}

TEST(GlidePlan, DurationAndSteps) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        double d;
        int n;
    };
    // The duration is held between 0.1 and 3 seconds, with NaN going to the lower bound. There are
    // twelve steps a second, rounded to the nearest whole number and at least 2: 0.3 s gives 3.6
    // and so 4, 0.2 s gives 2.4 and so 2, and 0.1 s gives 1.2, which is raised to 2.
    const Case cases[] = {
        {0.1, 0.1, 2},  {0.2, 0.2, 2},  {0.25, 0.25, 3},  {0.3, 0.3, 4},  {0.5, 0.5, 6},
        {1.0, 1.0, 12}, {2.0, 2.0, 24}, {3.0, 3.0, 36},   {0, 0.1, 2},    {-1, 0.1, 2},
        {nan, 0.1, 2},  {inf, 3.0, 36}, {1e300, 3.0, 36}, {-inf, 0.1, 2}, {3.5, 3.0, 36},
    };
    for (const Case& c : cases) {
        const double d = glide::duration(c.seconds);
        EXPECT_EQ(d, c.d) << c.seconds;
        EXPECT_EQ(glide::steps(d), c.n) << c.seconds;
    }
}

TEST(GlidePlan, WorkedExample) {
    Values now, target;
    // Windows 0 and 1 swap sides while window 2 grows in place, so the example covers a rising, a
    // falling and a constant value. The fields of a Move are the window, then start and end of X,
    // Y and size.
    window(now, 0, 1, -8, 0, 62);
    window(now, 1, 1, 11, 5, 26);
    window(now, 2, 1, 0, 0, 26);
    window(target, 0, 1, 8, 0, 62);
    window(target, 1, 1, -11, 5, 26);
    window(target, 2, 1, 0, 0, 62);
    const glide::Plan p = glide::plan(now, target, 0.5);
    ASSERT_EQ(p.steps, 6);
    ASSERT_EQ(p.moves.size(), 3);
    EXPECT_EQ(p.moves[0], (glide::Move{0, -8, 8, 0, 0, 62, 62}));
    EXPECT_TRUE(p.opening.isEmpty());

    // Each value is start + (end - start) * ease(k, 6). For k = 1 the ease is about 0.074, so
    // window 0 is at -8 + 16 * 0.074 = -6.8. Positions are rounded to tenths and sizes to whole
    // numbers: 26 + 36 * 0.074 = 28.67 becomes 29.
    const double x0[] = {-6.8, -3.9, 0.0, 3.9, 6.8};
    const double x1[] = {9.4, 5.3, 0.0, -5.3, -9.4};
    const double s2[] = {29, 35, 44, 53, 59};
    // Steps 1 to 5 are the ones between start and end. Here k is the step number and hides the key
    // helper of the same name.
    for (int k = 1; k < 6; ++k) {
        const QList<glide::Write> w = glide::step(p.moves, k, p.steps);
        // Three windows with X, Y and size each, in that order: the writes of the nth move start
        // at 3 * n, so w[8] is the size of window 2.
        ASSERT_EQ(w.size(), 9);
        EXPECT_EQ(w[0].id, QStringLiteral("multiSourceWindowXPosition"));
        EXPECT_EQ(w[0].index, 0);
        EXPECT_EQ(w[0].values, QList<JV>{JV(x0[k - 1])}) << k;
        EXPECT_EQ(w[1].values, QList<JV>{JV(0.0)});
        EXPECT_EQ(w[2].values, QList<JV>{JV(62.0)});
        EXPECT_EQ(w[3].values, QList<JV>{JV(x1[k - 1])}) << k;
        EXPECT_EQ(w[4].values, QList<JV>{JV(5.0)});
        EXPECT_EQ(w[8].id, QStringLiteral("multiSourceWindowSize"));
        EXPECT_EQ(w[8].values, QList<JV>{JV(s2[k - 1])}) << k;
        for (const glide::Write& x : w) EXPECT_TRUE(std::isfinite(x.values.first().num()));
    }
    EXPECT_NEAR(glide::ease(1, 6), 0.074074, 1e-6);
    EXPECT_EQ(glide::ease(3, 6), 0.5);
    // Halves round away from zero on both sides, so mirrored positions stay mirrored.
    EXPECT_EQ(glide::tenth(-0.25), -0.3);
    EXPECT_EQ(glide::tenth(0.25), 0.3);
}

TEST(GlidePlan, OpeningWritesAppearingAndDisappearingWindows) {
    Values now, target;
    now.insert(QStringLiteral("multiSourceFillSource"), {JV(3)});
    window(now, 0, 1, 1, 2, 30);
    window(now, 1, 1, 5, 5, 40);  // off in the target: not moved, not written
    window(now, 3, 0, 9, 9, 9);   // off now, visible in the target
    target.insert(QStringLiteral("multiSourceFillSource"), {JV(2001)});
    target.insert(QStringLiteral("multiSourcePlaceIn"), {JV(1)});
    target.insert(k("colorHue", 0), {JV(28)});
    target.insert(QStringLiteral("colorOdd#x"), {JV(1)});
    window(target, 0, 1, 10, std::nullopt, std::nullopt, 4);  // Y and size fall back to the start values
    window(target, 1, 0, 0, 0, 50);
    window(target, 3, 1, -3, 4, 25, 7);
    window(target, 5, 1, std::nullopt, std::nullopt, std::nullopt);  // defaults 0/0/50, appears
    target.insert(k("multiSourceWindowEnable", 6), {JV("x")});       // no number: not visible

    const glide::Plan p = glide::plan(now, target, 0.5);
    // The order matters: first the values that belong to no window, then the sources, then each
    // appearing window with position and size before its enable, so it is in place when it is
    // switched on. Window 0 is visible in both layouts, so its source is written here while its
    // position and size are left to the glide.
    EXPECT_EQ(
        texts(p.opening),
        (QStringList{"colorHue#0=28", "colorOdd#x=1", "multiSourceFillSource=2001", "multiSourcePlaceIn=1",
                     "multiSourceWindowSource#0=4", "multiSourceWindowSource#3=7", "multiSourceWindowXPosition#3=-3",
                     "multiSourceWindowYPosition#3=4", "multiSourceWindowSize#3=25", "multiSourceWindowEnable#3=1",
                     "multiSourceWindowXPosition#5=0", "multiSourceWindowYPosition#5=0", "multiSourceWindowSize#5=50",
                     "multiSourceWindowEnable#5=1"}));
    ASSERT_EQ(p.moves.size(), 1);
    // Target Y and size missing: 0 and 50, start values from the layout now.
    EXPECT_EQ(p.moves[0], (glide::Move{0, 1, 10, 2, 0, 30, 50}));

    // Start values missing: they fall back to the target's.
    Values bare;
    // Window 0 is on but has no position or size. The target gives X = 10 and, by default, Y = 0
    // and size 50; the start takes the same three values, so the window is written at each step
    // but does not move.
    window(bare, 0, 1, std::nullopt, std::nullopt, std::nullopt);
    const glide::Plan q = glide::plan(bare, target, 0.1);
    ASSERT_EQ(q.moves.size(), 1);
    EXPECT_EQ(q.moves[0], (glide::Move{0, 10, 10, 0, 0, 50, 50}));
    EXPECT_EQ(q.steps, 2);
    EXPECT_EQ(texts(glide::step(q.moves, 1, 2)),
              (QStringList{"multiSourceWindowXPosition#0=10", "multiSourceWindowYPosition#0=0",
                           "multiSourceWindowSize#0=50"}));
}

}  // namespace
