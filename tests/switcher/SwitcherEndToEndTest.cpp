// The Master page against the simulator on a free loopback port: the space key
// cuts, AUTO swaps the buses and starts the AUTO light, and FTB lights with the
// switcher's answer.

#include <gtest/gtest.h>

#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/Mixer.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "switcher/AutoLight.h"
#include "switcher/BusGrid.h"
#include "switcher/PanelButton.h"
#include "switcher/SwitcherView.h"
#include "switcher/TransitionSection.h"

using testsupport::waitUntil;

namespace {

class PanelEndToEnd : public testsupport::MixerFixture {
protected:
    void TearDown() override {
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
};

std::optional<qint64> first(Mixer& m, const char* id) {
    const QList<JV> v = m.val(QString::fromLatin1(id));
    return v.isEmpty() ? std::nullopt : v.first().asInt();
}

TEST_F(PanelEndToEnd, SpaceAutoAndFtbReachTheSwitcher) {
    L10n::set(Lang::de);
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    Mixer& m = makeMixer(timing);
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

}  // namespace
