// Presets around the buses: the presses on either row, what Cut and Auto
// write before the transition command and how the ids follow the sources,
// and the glide runner (cancellation, a newer glide, a lost link, bounded
// durations) against a mixer on a recording link.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <cmath>
#include <limits>

#include "multisource/GlidePlan.h"
#include "multisource/GlideRunner.h"
#include "multisource/PresetTestSupport.h"
#include "support/TestSupport.h"

using namespace presettest;

namespace {

class Transitions : public PresetFixture {};

TEST_F(Transitions, CutAndAutoOverBusesGlideSameIdAndStale) {
    struct Case {
        bool pgm, pvw, glide, same, stale;
    };
    QList<Case> cases;
    for (int bits = 0; bits < 32; ++bits)
        cases.append(Case{bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8), bool(bits & 16)});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pgm " << c.pgm << " pvw " << c.pvw << " glide " << c.glide << " same "
                                        << c.same << " stale " << c.stale);
        TearDown();
        SetUp();
        store->setGlideTiming({3600, 1.0 / 12});  // the glide would start long after the test
        const MSPreset a = addPreset(QStringLiteral("A"), layout(-8, 1));
        const MSPreset b = addPreset(QStringLiteral("B"), layout(8, 2));
        const MSPreset& onPreview = c.same ? a : b;
        buses(5001, 5001);
        // Stale: saved while on air, so the preview preset's stored layout is
        // newer than what the switcher showed.
        auto saveOnAir = [&](const MSPreset& p) {
            store->edit(p, *mixer);
            store->save(*mixer);
            store->edit(std::nullopt, *mixer);
        };
        if (c.stale && !c.same) {
            store->press(b, *mixer, true);
            saveOnAir(b);
        }
        store->press(a, *mixer, true);
        store->press(onPreview, *mixer, false);
        if (c.stale && c.same) saveOnAir(a);
        buses(c.pgm ? 5001 : 1, c.pvw ? 5001 : 2);
        store->setGlideOn(c.glide);
        link->sends.clear();

        const bool auto_ = c.stale != c.same;  // both commands, spread over the table
        if (auto_)
            mixer->autoTransition();
        else
            mixer->cut();

        const bool change = !c.same || c.stale;
        const bool both = c.pgm && c.pvw;
        QStringList expected;
        if (both && !c.glide && change)
            expected = c.same ? QStringList{"colorHue [0, 10]", "multiSourceFillSource [1]"}
                              : QStringList{"colorHue [0, 20]", "multiSourceFillSource [2]"};
        QStringList before = sent();
        const qsizetype at = before.indexOf(auto_ ? "autoTransition" : "cutTransition");
        ASSERT_GE(at, 0);
        before = before.mid(0, at);
        // The window keys follow the two background keys in key order.
        EXPECT_EQ(before.mid(0, 2), expected);
        EXPECT_EQ(before.size(), expected.isEmpty() ? 0 : 10);

        EXPECT_EQ(store->programID(), c.pvw ? std::optional<QUuid>(onPreview.id) : std::nullopt);
        EXPECT_EQ(store->previewID(), c.pgm ? std::optional<QUuid>(a.id) : std::nullopt);
        EXPECT_EQ(store->gliding(), both && c.glide && change);
        EXPECT_EQ(buffer().paused(), both && c.glide && change);
        EXPECT_TRUE(link->latest.isEmpty());

        // The stale mark is gone: the next Cut of the same pair writes nothing.
        if (c.stale && c.same && both && !c.glide) {
            buses(5001, 5001);
            link->sends.clear();
            mixer->cut();
            EXPECT_EQ(sent(), QStringList{"cutTransition"});
        }
    }
}

TEST_F(Transitions, PressesOnEitherRow) {
    const MSPreset a = addPreset(QStringLiteral("A"), layout(-8, 1));
    const MSPreset b = addPreset(QStringLiteral("B"), layout(8, 2));
    buses(5001, 1);
    store->press(b, *mixer, false);  // MultiSource on program: only remembered
    EXPECT_EQ(store->previewID(), b.id);
    EXPECT_TRUE(sent().isEmpty());
    buses(1, 2);
    store->press(b, *mixer, false);
    EXPECT_EQ(sent().size(), 10);
    link->sends.clear();
    buffer().setPaused(true);
    store->press(a, *mixer, true);
    EXPECT_EQ(store->programID(), a.id);
    EXPECT_FALSE(buffer().paused());
    EXPECT_EQ(sent().first(), QStringLiteral("colorHue [0, 10]"));
    // No snapshot: an after-transition hook alone does nothing.
    store->didTransition(*mixer);
    EXPECT_EQ(store->programID(), a.id);
}

// --- The runner ---------------------------------------------------------------

class Glide : public PresetFixture {
protected:
    void SetUp() override {
        PresetFixture::SetUp();
        store->setGlideTiming({0.0, 0.02});
        from = addPreset(QStringLiteral("from"), layout(-8, 1));
        to = addPreset(QStringLiteral("to"), layout(8, 2));
        MSPresetStore::apply(from.values, *mixer);
        link->sends.clear();
    }
    MSPreset from, to;
};

TEST_F(Glide, RunsThroughItsStepsAndEndsOnTheTarget) {
    QSignalSpy gliding(store.get(), &MSPresetStore::glidingChanged);
    store->glide(to, *mixer, 0);
    EXPECT_TRUE(store->gliding());
    EXPECT_TRUE(buffer().paused());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !store->gliding(); }));
    EXPECT_FALSE(buffer().paused());
    EXPECT_EQ(gliding.count(), 2);
    // d = 0.5: five in-between steps, three values for each of two windows.
    EXPECT_EQ(link->latest.size(), 5 * 6);
    EXPECT_EQ(latestTexts().first(), QStringLiteral("multiSourceWindowXPosition [0, -6.8]"));
    // Opening: the two background keys; then the whole target.
    const QStringList s = sent();
    ASSERT_EQ(s.size(), 2 + 10);
    EXPECT_EQ(s.mid(0, 2), (QStringList{"colorHue [0, 20]", "multiSourceFillSource [2]"}));
    EXPECT_EQ(mixer->val(QStringLiteral("multiSourceWindowXPosition"), 0), QList<JV>{JV(8)});
}

TEST_F(Glide, AProgramPressStopsItAtOnce) {
    store->glide(to, *mixer, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return link->latest.size() >= 12; }));
    const MSPreset other = store->presets().first();
    store->press(other, *mixer, true);
    EXPECT_FALSE(store->gliding());
    EXPECT_FALSE(buffer().paused());
    const qsizetype latest = link->latest.size();
    const QStringList after = sent();
    testsupport::spin(200);  // nothing more may go out
    EXPECT_EQ(link->latest.size(), latest);
    EXPECT_EQ(sent(), after);
    EXPECT_EQ(mixer->val(QStringLiteral("multiSourceWindowXPosition"), 0), QList<JV>{JV(-8)});
    EXPECT_FALSE(store->glideRunner().running());
}

TEST_F(Glide, ANewerGlideStartsWhereTheOldOneStopped) {
    store->glide(to, *mixer, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return link->latest.size() >= 12; }));
    const double x = mixer->val(QStringLiteral("multiSourceWindowXPosition"), 0).first().num();
    EXPECT_GT(x, -8);
    EXPECT_LT(x, 8);
    const MSPreset back = addPreset(QStringLiteral("back"), layout(-20, 3));
    // addPreset wrote `back` to the mirror; put the glide's position back.
    MSPresetStore::apply(layout(x, 2), *mixer);
    link->latest.clear();
    store->glide(back, *mixer, 0);
    EXPECT_TRUE(store->gliding());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !store->gliding(); }));
    ASSERT_FALSE(link->latest.isEmpty());
    const double first = glide::tenth(x + (-20 - x) * glide::ease(1, 6));
    EXPECT_EQ(link->latest.first().second.value, (QList<JV>{JV(0), JV(first)}));
    EXPECT_EQ(link->latest.size(), 30);
    EXPECT_EQ(mixer->val(QStringLiteral("multiSourceWindowXPosition"), 0), QList<JV>{JV(-20)});
}

TEST_F(Glide, ALostLinkDropsTheWritesButTheGlideCompletes) {
    store->glide(to, *mixer, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return link->latest.size() >= 6; }));
    link->report(LinkState::retrying(QStringLiteral("sw"), QStringLiteral("gone")));
    const qsizetype latest = link->latest.size();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !store->gliding(); }));
    EXPECT_FALSE(buffer().paused());
    EXPECT_EQ(link->latest.size(), latest);

    // No start while not connected, and a running one would go on.
    store->glide(from, *mixer, 0);
    EXPECT_FALSE(store->gliding());
    EXPECT_FALSE(buffer().paused());
}

TEST_F(Glide, StoredDurationsAreBounded) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    store->setGlideTiming({0.0, 0.001});
    struct Case {
        double seconds;
        int steps;
    };
    for (const Case c : {Case{nan, 2}, Case{inf, 36}, Case{1e300, 36}, Case{-1, 2}}) {
        SCOPED_TRACE(c.seconds);
        store->setGlideSeconds(c.seconds);
        link->latest.clear();
        link->sends.clear();
        store->glide(to, *mixer, 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !store->gliding(); }));
        EXPECT_EQ(link->latest.size(), 6 * (c.steps - 1));
        MSPresetStore::apply(from.values, *mixer);
    }
}

TEST_F(Glide, RealTimingsPutTheFinalWriteAboutHalfASecondAfterTheStart) {
    store->setGlideTiming({});
    QList<qint64> at;
    store->glideRunner().onEvent = [&](int, qint64, qint64 actual) { at.append(actual); };
    QElapsedTimer clock;
    clock.start();
    store->glide(to, *mixer, store->glideTiming().delay);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !store->gliding(); }));
    const qint64 took = clock.elapsed();
    ASSERT_EQ(at.size(), 6);
    EXPECT_GE(at.first(), 100'000'000);
    EXPECT_GE(at.last(), 516'000'000);
    EXPECT_GE(took, 516);
    EXPECT_LT(took, 3000);  // generous: the machine may be busy
    EXPECT_EQ(link->latest.size(), 30);
}

}  // namespace
