// The record, stream, macro and PTZ rules of the Master page as tables: the
// duration text, the LIVE key, stream colours and words, macro titles, the
// camera tally and the zoom stick levels with a full sweep.

#include <gtest/gtest.h>

#include "base/L10n.h"
#include "switcher/MasterRules.h"

using namespace MasterRules;

namespace {

// The expected words, such as frei and Makro, are German, so the language is set before each test,
// whatever an earlier one left behind.
class MasterRulesTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::set(Lang::de); }
};

TEST_F(MasterRulesTest, ClockTexts) {
    // Numbers and numeric text are seconds: 3725 is 1 h, 2 min and 5 s, and 59.6 rounds to 60
    // before it is split, giving 00:01:00 and not a 60 in the last field. Hours are not capped at
    // two digits. Nothing, null and blank text show dashes, while other text and negative numbers
    // pass through as they are.
    const struct {
        std::optional<JV> in;
        const char* out;
    } cases[] = {
        {std::nullopt, "--:--:--"}, {JV(3725), "01:02:05"},    {JV("00:12:00"), "00:12:00"},
        {JV("95"), "00:01:35"},     {JV(59.6), "00:01:00"},    {JV(""), "--:--:--"},
        {JV::null(), "--:--:--"},   {JV("abc"), "abc"},        {JV(-5), "-5"},
        {JV(true), "00:00:01"},     {JV(360000), "100:00:00"}, {JV(1e14), "27777777777:46:40"},
        {JV(0), "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock(c.in), QString::fromUtf8(c.out)) << (c.in ? c.in->description().toStdString() : "none");
}

TEST_F(MasterRulesTest, RecordTitleAndFreeTime) {
    EXPECT_EQ(recordTitle(true), QStringLiteral("● REC"));
    EXPECT_EQ(recordTitle(false), QStringLiteral("REC"));
    // The time is the second value, 36000 s being 10 h. If it is absent or blank there is no text
    // at all, not the dashes that clock() would give.
    EXPECT_EQ(freeText({JV(1), JV(36000)}), QStringLiteral("frei: 10:00:00"));
    EXPECT_EQ(freeText({JV(36000)}), std::nullopt);
    EXPECT_EQ(freeText({JV(1), JV("")}), std::nullopt);
    EXPECT_EQ(freeText({}), std::nullopt);
}

TEST_F(MasterRulesTest, LiveKeyAndStreamLooks) {
    // One status of 1 is enough for the key to count as live, and the argument is then 0. A status
    // of 2 does not count.
    const LiveKey on = liveKey({0, 2, 1});
    EXPECT_TRUE(on.anyLive);
    EXPECT_EQ(on.title, QStringLiteral("● ON AIR"));
    EXPECT_EQ(on.argument, 0);
    const LiveKey off = liveKey({0, 2, 0});
    EXPECT_FALSE(off.anyLive);
    EXPECT_EQ(off.title, QStringLiteral("LIVE"));
    EXPECT_EQ(off.argument, 1);  // status 2 alone sends 1 again

    // Light and word are decided separately: only 0 reads Off, so a status outside 0 to 2 is gray
    // like 0 and still reads On.
    const struct {
        int status;
        StreamLight light;
        const char* word;
    } cases[] = {
        {0, {RoleColor::gray, 0.5}, "Off"}, {1, {RoleColor::red, 1.0}, "On"},   {2, {RoleColor::orange, 1.0}, "On"},
        {3, {RoleColor::gray, 0.5}, "On"},  {-1, {RoleColor::gray, 0.5}, "On"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamLight(c.status), c.light) << c.status;
        EXPECT_EQ(streamWord(c.status), QString::fromUtf8(c.word)) << c.status;
    }
}

TEST_F(MasterRulesTest, MacroTitles) {
    // The index counts from 0, the number shown from 1; it is used only when the macro has no
    // name.
    EXPECT_EQ(macroTitle({3, QString(), QString(), false}), QStringLiteral("Makro 4"));
    EXPECT_EQ(macroTitle({3, QStringLiteral("Intro"), QString(), true}), QStringLiteral("Intro"));
    L10n::set(Lang::en);
    EXPECT_EQ(macroTitle({0, QString(), QString(), false}), QStringLiteral("Macro 1"));
    L10n::set(Lang::de);
}

TEST_F(MasterRulesTest, Tally) {
    const QList<int> eight{1, 2, 3, 4, 5, 6, 7, 8};
    const QList<int> three{1, 2, 3};
    // Program is looked at before preview, so a camera on both shows program. It must also be
    // flagged as a camera and lie within the inputs: with three inputs, 4 gets nothing although
    // both buses carry it. An unreadable program value does not stop preview from being checked,
    // and the text "2" counts as 2.
    const struct {
        const char* name;
        int n;
        QList<int> inputs;
        bool camera;
        QList<JV> pgm, pvw;
        Tally out;
    } cases[] = {
        {"program", 2, eight, true, {JV(2)}, {JV(3)}, Tally::program},
        {"preview", 3, eight, true, {JV(2)}, {JV(3)}, Tally::preview},
        {"neither", 5, eight, true, {JV(2)}, {JV(3)}, Tally::none},
        {"program wins", 4, eight, true, {JV(4)}, {JV(4)}, Tally::program},
        {"no camera", 2, eight, false, {JV(2)}, {JV(3)}, Tally::none},
        {"slot 0", 0, eight, true, {JV(0)}, {}, Tally::none},
        {"three inputs, cam 4", 4, three, true, {JV(4)}, {JV(4)}, Tally::none},
        {"three inputs, cam 7", 7, three, true, {JV(7)}, {}, Tally::none},
        {"three inputs, cam 3", 3, three, true, {}, {JV(3)}, Tally::preview},
        {"non-integer", 2, eight, true, {JV("x")}, {JV(2)}, Tally::preview},
        {"text integer", 2, eight, true, {JV("2")}, {}, Tally::program},
        {"missing buses", 1, eight, true, {}, {}, Tally::none},
    };
    for (const auto& c : cases) EXPECT_EQ(tally(c.n, c.inputs, c.camera, c.pgm, c.pvw), c.out) << c.name;
}

TEST_F(MasterRulesTest, ZoomLevels) {
    const struct {
        double v;
        // Signed, from -7 to 7. Small deflections such as 0.05 give 0, and both directions behave
        // alike.
        int level;
    } cases[] = {{0.05, 0}, {0.12, 1}, {0.5, 4}, {-0.93, -7}, {1.0, 7}, {-0.05, 0}, {-0.12, -1}, {0.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(zoomLevel(c.v), c.level) << c.v;

    // The stick remembers the level it last sent and answers only when that changes. A call holds
    // the direction and the level as a share of 7, so 0.5 gives level 4 and 4/7.
    ZoomStick stick;
    EXPECT_EQ(stick.move(0.05), std::nullopt);  // at rest: no stop to send
    EXPECT_EQ(stick.move(0.5), (ZoomCall{1, 4 / 7.0}));
    // Going straight to the other side sends the new direction at once, with no stop between.
    EXPECT_EQ(stick.move(-0.93), (ZoomCall{-1, 1.0}));
    EXPECT_EQ(stick.move(0.05), (ZoomCall{0, 0}));
}

TEST_F(MasterRulesTest, ZoomSweep) {
    ZoomStick stick;
    QList<ZoomCall> calls;
    // 1001 positions give seven calls, one for each level reached, so a slow push does not flood
    // the link.
    for (int i = 0; i <= 1000; ++i)
        if (auto c = stick.move(i / 1000.0)) calls << *c;
    EXPECT_EQ(calls.size(), 7);
    for (int m = 1; m <= 7; ++m) EXPECT_EQ(calls.at(m - 1), (ZoomCall{1, m / 7.0}));
    EXPECT_EQ(stick.move(0.95), std::nullopt);  // within level 7
    calls.clear();
    for (int i = 1000; i >= 100; i -= 1) {
        // The way down also reports the lower levels; only stops are collected here. The sweep
        // ends at 0.1, already inside the dead zone, and further positions there must not repeat
        // the stop.
        if (auto c = stick.move(i / 1000.0); c && c->direction == 0) calls << *c;
    }
    EXPECT_EQ(calls.size(), 1);  // one stop below the dead zone
    // release() answers with a stop even though one has just been sent, whereas abort() stays
    // silent at rest.
    EXPECT_EQ(stick.release(), ZoomCall{});
    EXPECT_EQ(stick.sent(), 0);
    EXPECT_EQ(stick.abort(), std::nullopt);  // at rest nothing more
    // Sets the stick moving again, so that the first abort() has something to stop and the second
    // does not.
    stick.move(0.3);
    EXPECT_EQ(stick.abort(), ZoomCall{});
    EXPECT_EQ(stick.abort(), std::nullopt);
}

}  // namespace
