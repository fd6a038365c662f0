// The layers page against the simulator, checked for cut text, controls
// outside their card and overlaps, and rendered into PNG files for a look by
// eye: <build>/screenshots/layers-<width>-<appearance>-<lang>.png. Key 1 is
// on air, key 2 (a chroma key) is armed for the next transition, DSK 1 is on
// air, and key 2 is the selected layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "pages/Layers.h"
#include "support/LayoutCheck.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "widgets/AppStores.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::waitUntil;

namespace {

class LayersScreenshots : public testsupport::ScreenshotFixture {};

bool lit(const MixerFace& m, const char* id, int index) {
    const QList<JV> v = m.val(QString::fromLatin1(id), index);
    return !v.isEmpty() && v.first().asBool();
}

TEST_F(LayersScreenshots, OneKeyOnAirOneTiedFitsTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.set("keyType", 1, {JV("Chroma")});
    m.set("keyOnAir", 0, {JV(1)});
    m.set("keyEnable", 1, {JV(1)});
    m.set("dskOnAir", 0, {JV(1)});
    // The simulator's echoes confirm what the page shows.
    ASSERT_TRUE(waitUntil([&] { return lit(m, "keyOnAir", 0) && lit(m, "keyEnable", 1) && lit(m, "dskOnAir", 0); }));

    AppStores stores;
    stores.mixer = &m;
    for (const QSize size : {layoutcheck::pageArea(), QSize(1400, 1000)}) {
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("layers-%1").arg(size.width());
        shot.size = size;
        if (size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
        shot.make = [&] {
            auto* page = new LayersPage(stores);
            page->select({LayerRef::Kind::key, 1});
            return page;
        };
        shot.arrange = [](QWidget* view) {
            auto* page = static_cast<LayersPage*>(view);
            ASSERT_EQ(page->rows().size(), 6);
            EXPECT_TRUE(page->rows()[5]->onAirKey()->on());
            EXPECT_TRUE(page->rows()[4]->tieKey()->on());
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }
}

}  // namespace
