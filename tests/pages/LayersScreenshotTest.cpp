// Renders the layers page against the simulator into PNG files for a look by
// eye: <build>/screenshots/layers-<appearance>-<width>-<lang>.png. Key 1 is
// on air, key 2 (a chroma key) is armed for the next transition, DSK 1 is on
// air, and key 2 is the selected layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "base/AppStores.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "pages/Layers.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::waitUntil;

namespace {

class LayersScreenshots : public testsupport::ScreenshotFixture {};

bool lit(const MixerFace& m, const char* id, int index) {
    const QList<JV> v = m.val(QString::fromLatin1(id), index);
    return !v.isEmpty() && v.first().asBool();
}

TEST_F(LayersScreenshots, OneKeyOnAirOneTiedInEveryAppearanceWidthAndTwoLanguages) {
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

    int written = 0;
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (int width : {1400, 700}) {
            for (Lang lang : {Lang::de, Lang::zh}) {
                L10n::set(lang);
                AppStores stores;
                stores.mixer = &m;
                ThemeBackground host;
                auto* column = new QVBoxLayout(&host);
                column->setContentsMargins(0, 0, 0, 0);
                auto* page = new LayersPage(stores);
                column->addWidget(page);
                page->select({LayerRef::Kind::key, 1});
                host.resize(width, 1000);
                host.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
                QApplication::processEvents();
                ASSERT_EQ(page->rows().size(), 6);
                EXPECT_TRUE(page->rows()[5]->onAirKey()->on());
                EXPECT_TRUE(page->rows()[4]->tieKey()->on());
                const QString file = QStringLiteral("%1/layers-%2-%3-%4.png")
                                         .arg(dir(), QString::fromLatin1(appearance))
                                         .arg(width)
                                         .arg(LangInfo::code(lang));
                EXPECT_TRUE(host.grab().save(file)) << file.toStdString();
                ++written;
            }
        }
    }
    EXPECT_EQ(written, 8);
}

}  // namespace
