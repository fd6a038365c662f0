// The Master page against the simulator on a free loopback port: the space key
// cuts, AUTO swaps the buses and starts the AUTO light, and FTB lights with the
// switcher's answer; an output is routed, a DSK put on air, a recording
// started and a macro run from the working sections.

#include <gtest/gtest.h>

#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "switcher/AutoLight.h"
#include "switcher/BusGrid.h"
#include "switcher/OutputKeyerBlocks.h"
#include "switcher/RecordBlocks.h"
#include "switcher/Sections.h"
#include "switcher/SwitcherView.h"
#include "switcher/TransitionSection.h"
#include "widgets/PanelButton.h"
#include "widgets/ParamViews.h"

using testsupport::waitUntil;

namespace {

class PanelEndToEnd : public testsupport::MixerFixture {
protected:
    void TearDown() override {
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
};

std::optional<qint64> first(MixerFace& m, const char* id) {
    const QList<JV> v = m.val(QString::fromLatin1(id));
    return v.isEmpty() ? std::nullopt : v.first().asInt();
}

TEST_F(PanelEndToEnd, SpaceAutoAndFtbReachTheSwitcher) {
    L10n::set(Lang::de);
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    auto client = connectClient();
    client->send("pgmIndex", "set", {JV(1)});
    client->send("pvwIndex", "set", {JV(3)});
    ASSERT_TRUE(waitUntil([&] { return first(m, "pgmIndex") == 1 && first(m, "pvwIndex") == 3; }, 5000));

    AppStores stores;
    stores.mixer = &m;
    SwitcherView view(stores);
    view.resize(1400, 900);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return first(m, "pgmIndex") == 3 && first(m, "pvwIndex") == 1; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return view.programGrid()->keyButton("s3")->on(); }, 2000));

    QTest::mouseClick(view.transitionBlock()->autoKey(), Qt::LeftButton);
    EXPECT_TRUE(view.light()->lit());
    ASSERT_TRUE(waitUntil([&] { return first(m, "pgmIndex") == 1; }, 5000));

    PanelButton* ftb = view.transitionBlock()->ftbKey();
    EXPECT_FALSE(ftb->on());
    QTest::mouseClick(ftb, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return ftb->on(); }, 5000));
}

TEST_F(PanelEndToEnd, WorkingSectionsReachTheSwitcher) {
    L10n::set(Lang::de);
    // The read-out's waves at their own pace: the outputs' sources and ranges
    // are read once the output list has arrived.
    MixerTiming timing;
    timing.refreshFirstMs = 50;
    timing.refreshSecondMs = 150;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    AppStores stores;
    stores.mixer = &m;
    SwitcherView view(stores);
    view.resize(1400, 1200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto client = connectClient();

    // Outputs: the simulator's five, HDMI Out 1 routed to input 2.
    auto* outputs = qobject_cast<OutputGrid*>(view.section("out")->content());
    ASSERT_NE(outputs, nullptr);
    EXPECT_EQ(outputs->outputs(), (QList<int>{21001, 21002, 20001, 20002, 22001}));
    SourcePicker* picker = outputs->cell(21001)->picker();
    ASSERT_TRUE(waitUntil([&] { return picker->count() > 2; }, 5000));
    int two = -1;
    for (int i = 0; i < picker->count(); ++i)
        if (picker->pickerModel().numberAt(i) == 2) two = i;
    ASSERT_GE(two, 0);
    emit picker->activated(two);
    // The switcher reports the change to every client.
    EXPECT_TRUE(client->waitFor([](const Cmd& c) {
        return c.id == "outSource" && c.value == QList<JV>{JV(21001), JV(2)};
    }));

    // Keyers: ON AIR of DSK 2 reaches the switcher and the header tag shows.
    auto* keyers = qobject_cast<KeyerBlock*>(view.section("key")->content());
    ASSERT_NE(keyers, nullptr);
    EXPECT_EQ(keyers->ids(), (QStringList{"k0", "k1", "k2", "k3", "d0", "d1"}));
    EXPECT_EQ(keyers->cell("k1")->subLabel()->text(), "Chroma");
    QTest::mouseClick(keyers->cell("d1")->airKey(), Qt::LeftButton);
    EXPECT_TRUE(client->waitFor([](const Cmd& c) {
        return c.id == "dskOnAir" && c.value.size() == 2 && c.value[0].asInt() == 1 && c.value[1].asBool();
    }));
    auto* tags = view.section("key")->findChild<KeyerSummary*>();
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->tags(), QStringList{"DSK 2"});

    // Record: REC starts, the key and the header follow the switcher.
    auto* record = qobject_cast<RecordBlock*>(view.section("rec")->content());
    ASSERT_NE(record, nullptr);
    QTest::mouseClick(record->recKey(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return m.recording() && record->recKey()->on(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return view.section("rec")->findChild<RecSummary*>() != nullptr; }, 2000));
    QTest::mouseClick(record->stopKey(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !m.recording() && !record->recKey()->on(); }, 5000));

    // Macros: the first key starts its macro.
    auto* macros = qobject_cast<MacroBlock*>(view.section("macro")->content());
    ASSERT_NE(macros, nullptr);
    ASSERT_FALSE(macros->keys().isEmpty());
    client->forget();
    QTest::mouseClick(macros->keys().first(), Qt::LeftButton);
    const auto run = client->waitFor("macroRunStart", "pus");
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->value, QList<JV>{JV(m.macros().first().id)});

    // The link down: the switching sections disabled, the tag kept.
    m.disconnect();
    EXPECT_TRUE(waitUntil([&] { return !view.section("key")->content()->isEnabled(); }, 5000));
    EXPECT_FALSE(view.section("out")->content()->isEnabled());
    EXPECT_EQ(tags->tags(), QStringList{"DSK 2"});
}

}  // namespace
