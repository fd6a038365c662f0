/*
 * Checks how a flat list of meter values becomes one level between 0 and 1 for each source, and
 * when listeners are told. An update reads the list in groups of five and merges the results into
 * the levels already held, so sources that are not reported stay as they were until a clear. The
 * signal is expected once per update that changes something, however many sources it touches.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "connection/MeterHub.h"

namespace {

// Fills the third and fifth place of each group, which have no influence on the level.
const JV any("x");

// A group is source id, level, filler, level, filler. The expected map is complete: a source
// missing from it must not appear in the hub either.
struct UpdateCase {
    const char* name;
    QList<JV> values;
    QMap<int, double> expected;
};

}  // namespace

TEST(MeterHub, UpdateTable) {
    // Levels up to 0 are decibels, mapped as (dB + 60) / 60, so -20 gives 40 / 60. Levels above 0
    // are percent, so 1 gives 0.01 while 0 gives 1.0. "nan" is tried in both places because NaN
    // compares false with everything, which would make a plain maximum depend on the order.
    const UpdateCase cases[] = {
        {"fewer than five values change nothing", {JV(3), JV(-10), any, JV(-10)}, {}},
        {"larger of the two levels", {JV(3), JV(-30), any, JV(-20), any}, {{3, 40.0 / 60}}},
        {"-60 dB is silence", {JV(1), JV(-60), any, JV(-60), any}, {{1, 0.0}}},
        {"-30 dB is half", {JV(1), JV(-30), any, JV(-45), any}, {{1, 0.5}}},
        {"0 dB is full", {JV(3), JV(0), any, JV(-10), any}, {{3, 1.0}}},
        {"missing levels count as -90", {JV(3), JV(), any, JV(), any}, {{3, 0.0}}},
        {"text levels count as -90", {JV(3), JV("loud"), any, JV(-30), any}, {{3, 0.5}}},
        {"text \"nan\" counts as -90, in either place",
         {JV(3), JV("nan"), any, JV(-30), any, JV(4), JV(-30), any, JV("nan"), any},
         {{3, 0.5}, {4, 0.5}}},
        {"text infinities are no numbers: -90",
         {JV(3), JV("inf"), any, JV(-90), any, JV(4), JV("-inf"), any, JV(), any},
         {{3, 0.0}, {4, 0.0}}},
        {"numeric text is a number", {JV(3), JV("-30"), any, JV(), any}, {{3, 0.5}}},
        {"positive levels are percent", {JV(3), JV(20), any, JV(10), any}, {{3, 0.2}}},
        {"1 is one percent, not full", {JV(3), JV(1), any, JV(-90), any}, {{3, 0.01}}},
        {"above 100 percent clamps", {JV(3), JV(150), any, JV(0), any}, {{3, 1.0}}},
        {"below -60 clamps", {JV(3), JV(-120), any, JV(-61), any}, {{3, 0.0}}},
        {"null source id is skipped", {JV(), JV(-30), any, JV(-30), any}, {}},
        {"text source id is skipped",
         {JV("mic"), JV(-30), any, JV(-30), any, JV(5), JV(0), any, JV(0), any},
         {{5, 1.0}}},
        {"fractional source id rounds", {JV(3.6), JV(-30), any, JV(-30), any}, {{4, 0.5}}},
        {"twelve values: two groups, rest ignored",
         {JV(1), JV(-30), any, JV(-30), any, JV(2), JV(0), any, JV(0), any, JV(3), JV(0)},
         {{1, 0.5}, {2, 1.0}}},
        {"a later group replaces an earlier one",
         {JV(1), JV(-30), any, JV(-30), any, JV(1), JV(0), any, JV(0), any},
         {{1, 1.0}}},
    };
    for (const auto& c : cases) {
        // Levels carry over between updates, so each row needs a hub of its own.
        MeterHub hub;
        hub.update(c.values);
        const auto& got = hub.levels();
        // Comparing the keys first catches extra sources, which the loop below would not visit.
        EXPECT_EQ(got.keys(), c.expected.keys()) << c.name;
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_NEAR(got.value(it.key(), -1), it.value(), 1e-9) << c.name;
    }
}

TEST(MeterHub, NotifiesOnlyOnRealChanges) {
    MeterHub hub;
    QSignalSpy spy(&hub, &MeterHub::levelsChanged);
    hub.update({JV(1), JV(-30), any, JV(-30), any});
    EXPECT_EQ(spy.count(), 1);
    // The second level dropped, but the larger one is still -30 dB, so the result stays 0.5.
    hub.update({JV(1), JV(-30), any, JV(-40), any});  // same level
    EXPECT_EQ(spy.count(), 1);
    hub.update({JV(2), JV(-60), any, JV(-60), any});  // a new source, even at 0
    EXPECT_EQ(spy.count(), 2);
    hub.update({JV(1), JV(-30)});  // nothing readable
    EXPECT_EQ(spy.count(), 2);
    // A NaN stored as a level would differ from itself and notify on each update; as 0.0 the
    // repeat is quiet.
    hub.update({JV(3), JV("nan"), any, JV("nan"), any});  // silent, then the same again
    hub.update({JV(3), JV("nan"), any, JV("nan"), any});
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(hub.levels().value(3, -1), 0.0);
    // Two groups, both equal to what is held: 0.5 for source 1 and 0 for source 3.
    hub.update({JV(1), JV(-30), any, JV(-30), any, JV(3), JV(-60), any, JV(-60), any});
    EXPECT_EQ(spy.count(), 3);

    // Sources not reported keep their level.
    hub.update({JV(2), JV(0), any, JV(0), any});
    EXPECT_EQ(spy.count(), 4);
    // Source 1 was last reported two updates ago and still holds its 0.5.
    EXPECT_NEAR(hub.levels().value(1), 0.5, 1e-9);
    EXPECT_NEAR(hub.levels().value(2), 1.0, 1e-9);
}

TEST(MeterHub, ClearEmptiesOnceAndIsQuietWhenEmpty) {
    MeterHub hub;
    QSignalSpy spy(&hub, &MeterHub::levelsChanged);
    hub.clear();
    EXPECT_EQ(spy.count(), 0);
    hub.update({JV(1), JV(-30), any, JV(-30), any});
    // The second signal comes from this clear, the first from the update before it.
    hub.clear();
    EXPECT_TRUE(hub.levels().isEmpty());
    EXPECT_EQ(spy.count(), 2);
    hub.clear();
    EXPECT_EQ(spy.count(), 2);
}
