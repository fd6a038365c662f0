// Presets on the wire: the real link against a fake switcher. A Cut with the
// glide on sends one value per key and step, as planned, and ends on the
// target; a Program press right after a step (its values still waiting for
// the coalescing flush) is the last word on every key; a click on a bus
// preset key sends the layout before the bus change.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "multisource/GlidePlan.h"
#include "multisource/GlideRunner.h"
#include "multisource/MSPresetStore.h"
#include "multisource/PresetTestSupport.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "switcher/BusGrid.h"
#include "switcher/BusKeyModel.h"
#include "switcher/SwitcherView.h"
#include "widgets/AppStores.h"
#include "widgets/PanelButton.h"

using presettest::layout;
using testsupport::waitUntil;

namespace {

class PresetWire : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        m = &makeMixer();
        m->connect(sw.address());
        ASSERT_TRUE(waitUntil([&] { return m->link().kind() == LinkState::Kind::connected; }));
        ASSERT_TRUE(sw.waitForClient());
        sw.sendCmds({pus("multiSourceWindowCount", {JV(4)}), pus("pgmIndex", {JV(5001)}), pus("pvwIndex", {JV(5001)})});
        ASSERT_TRUE(waitUntil([&] { return m->val("pvwIndex") == QList<JV>{JV(5001)}; }));
        store = std::make_unique<MSPresetStore>();
        store->followTransitions(*m);
    }
    void TearDown() override {
        store.reset();
        MixerFixture::TearDown();
    }

    MSPreset addPreset(const QString& name, const MSPreset::Values& values) {
        MSPresetStore::apply(values, *m);
        store->add(name, *m);
        return store->presets().last();
    }

    // The "set" commands received since `fromNs`.
    QList<Cmd> setsSince(qint64 fromNs) const {
        QList<Cmd> out;
        for (const FakeSwitcher::Frame& f : sw.frames())
            if (f.atNs >= fromNs && f.cmd.type == QLatin1String("set")) out.append(f.cmd);
        return out;
    }
    // Every value a key got, in arrival order.
    static QList<QList<JV>> valuesOf(const QList<Cmd>& cmds, const QString& id, int index) {
        QList<QList<JV>> out;
        for (const Cmd& c : cmds)
            if (c.id == id && !c.value.isEmpty() && c.value.first() == JV(index)) out.append(c.value.mid(1));
        return out;
    }
    // Waits until the link has been quiet for a while.
    void settle() {
        qsizetype n = -1;
        while (n != sw.frames().size()) {
            n = sw.frames().size();
            testsupport::spin(150);  // until the switcher sees nothing new for a while
        }
    }

    FakeSwitcher sw;
    MixerFace* m = nullptr;
    std::unique_ptr<MSPresetStore> store;
};

const QString kX = QStringLiteral("multiSourceWindowXPosition");
const QString kY = QStringLiteral("multiSourceWindowYPosition");
const QString kSize = QStringLiteral("multiSourceWindowSize");

TEST_F(PresetWire, ACutGlidesOneValuePerKeyAndStepAndEndsOnTheTarget) {
    const MSPreset a = addPreset("A", layout(-8, 1));
    const MSPreset b = addPreset("B", layout(8, 2));
    store->press(a, *m, true);
    store->press(b, *m, false);
    settle();
    const qint64 start = FakeSwitcher::nowNs();
    m->cut();
    ASSERT_TRUE(store->gliding());
    ASSERT_TRUE(waitUntil([&] { return !store->gliding(); }));
    settle();
    const QList<Cmd> sets = setsSince(start);

    // Planned: the current layout is A's, N = 6. Each moving key gets the
    // in-between values in order, at most one per step (a step that a busy
    // machine ran late may be coalesced with the next), then the target.
    const glide::Plan plan = glide::plan(a.values, b.values, 0.5);
    ASSERT_EQ(plan.steps, 6);
    ASSERT_EQ(plan.moves.size(), 2);
    ASSERT_FALSE(sets.isEmpty());
    EXPECT_EQ(sets.first(), Cmd("cutTransition", "set"));
    // The background is written first, before any in-between value.
    EXPECT_EQ(sets.mid(1, 2),
              (QList<Cmd>{Cmd("colorHue", "set", {JV(0), JV(20)}), Cmd("multiSourceFillSource", "set", {JV(2)})}));
    for (int w = 0; w < 2; ++w) {
        for (const QString& id : {kX, kY, kSize}) {
            SCOPED_TRACE(id.toStdString() + " " + std::to_string(w));
            QList<QList<JV>> planned;
            for (int k = 1; k < plan.steps; ++k)
                for (const glide::Write& x : glide::step(plan.moves, k, plan.steps))
                    if (x.id == id && x.index == w) planned.append(x.values);
            planned.append(b.values.value(id + u'#' + QString::number(w)));
            const QList<QList<JV>> got = valuesOf(sets, id, w);
            ASSERT_FALSE(got.isEmpty());
            EXPECT_LE(got.size(), plan.steps);
            EXPECT_GE(got.size(), 2);
            qsizetype at = 0;  // `got` is a subsequence of `planned`
            for (const QList<JV>& v : got) {
                while (at < planned.size() && planned[at] != v) ++at;
                EXPECT_LT(at, planned.size()) << "unplanned value " << v.first().asString().toStdString();
                ++at;
            }
            EXPECT_EQ(got.last(), planned.last());
        }
    }
}

TEST_F(PresetWire, AProgramPressRightAfterAStepIsTheLastWordOnEveryKey) {
    const MSPreset a = addPreset("A", layout(-8, 1));
    const MSPreset b = addPreset("B", layout(8, 2));
    const MSPreset c = addPreset("C", layout(30, 3));
    store->press(a, *m, true);
    store->press(b, *m, false);
    settle();
    const qint64 start = FakeSwitcher::nowNs();
    bool pressed = false;
    store->glideRunner().onEvent = [&](int event, qint64, qint64) {
        if (event != 2) return;
        QTimer::singleShot(10, Qt::PreciseTimer, store.get(), [&] {
            store->press(c, *m, true);
            pressed = true;
        });
    };
    m->cut();
    ASSERT_TRUE(waitUntil([&] { return pressed; }));
    EXPECT_FALSE(store->gliding());
    settle();
    const QList<Cmd> sets = setsSince(start);
    for (int w = 0; w < 2; ++w) {
        for (const QString& id : {kX, kY, kSize}) {
            const QList<QList<JV>> got = valuesOf(sets, id, w);
            ASSERT_FALSE(got.isEmpty());
            EXPECT_EQ(got.last(), c.values.value(id + u'#' + QString::number(w))) << id.toStdString() << w;
            // Steps 1 and 2 went out, step 3 was withdrawn (or, on a busy
            // machine, flushed before the press came), then C.
            EXPECT_LE(got.size(), 4) << id.toStdString() << w;
        }
    }
    EXPECT_EQ(m->val(kX, 0), QList<JV>{JV(30)});
}

TEST_F(PresetWire, AClickOnABusPresetKeySendsTheLayoutBeforeTheBus) {
    sw.sendCmds({pus("pgmIndex", {JV(1)}), pus("inputList", {JV("1,2,3")})});
    ASSERT_TRUE(waitUntil([&] { return m->val("pgmIndex") == QList<JV>{JV(1)}; }));
    const MSPreset a = addPreset("A", layout(-8, 1));
    addPreset("B", layout(8, 2));
    settle();
    AppStores stores;
    stores.mixer = m;
    stores.presets = store.get();
    SwitcherView view(stores);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PanelButton* key = view.programGrid()->keyButton(BusKeyModel::presetKey(a.id));
    ASSERT_NE(key, nullptr);
    const qint64 start = FakeSwitcher::nowNs();
    QTest::mouseClick(key, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(store->programID(), a.id);
    settle();
    const QList<Cmd> sets = setsSince(start);
    ASSERT_EQ(sets.size(), a.values.size() + 1);
    EXPECT_EQ(sets.last(), Cmd("pgmIndex", "set", {JV(5001)}));
    EXPECT_EQ(sets.first(), Cmd("colorHue", "set", {JV(0), JV(10)}));
}

}  // namespace
