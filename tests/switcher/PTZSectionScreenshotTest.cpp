// The Master page's PTZ section with cameras and the switcher's tally,
// rendered into PNG files for a look by eye:
//   <build>/screenshots/panel-ptz-<appearance>-<lang>.png
// Cameras on CAM 1, 2, 3 and 5; CAM 2 is on program (red), CAM 3 on preview
// (green), CAM 1 selected; CAM 5 has no input on the switcher.

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "ptz/CamSlot.h"
#include "ptz/PTZStore.h"
#include "support/RecordingMixer.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "switcher/PTZQuickBlock.h"
#include "switcher/Sections.h"
#include "switcher/SwitcherView.h"
#include "widgets/Theme.h"

using testsupport::RecordingMixer;
using testsupport::spin;

TEST(PTZSectionScreenshots, CamerasWithTallyDarkAndLight) {
    Settings::shared().clear();
    Theme::install();
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);

    RecordingMixer rig;
    rig.push("inputList", {JV("1,2,3,4,5,6,7,8")});
    rig.push("pgmIndex", {JV(2)});
    rig.push("pvwIndex", {JV(3)});
    PTZStore ptz(std::make_unique<RecordingTransport>());
    ptz.setPushToMixer(false);
    const struct {
        int slot;
        const char* ip;
    } cams[] = {{1, "10.0.0.11"}, {2, "10.0.0.12"}, {3, "10.0.0.13"}, {5, "10.0.0.15"}};
    for (const auto& c : cams)
        ptz.assign(c.slot, QStringLiteral("CAM %1").arg(c.slot), QString::fromLatin1(c.ip), PTZCamera::Proto::udp,
                   1259);
    ptz.setSelected(ptz.camera(1)->id);

    int written = 0;
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (const Lang lang : {Lang::de, Lang::zh}) {
            L10n::set(lang);
            AppStores stores;
            stores.mixer = rig.mixer.get();
            stores.ptz = &ptz;
            ThemeBackground host;
            auto* column = new QVBoxLayout(&host);
            column->setContentsMargins(0, 0, 0, 0);
            auto* view = new SwitcherView(stores);
            column->addWidget(view);
            host.resize(1400, 1000);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            spin(100);

            auto* block = view->findChild<PTZQuickBlock*>();
            ASSERT_NE(block, nullptr);
            const QList<CamSlot*>& tiles = block->camSlots();
            ASSERT_GE(tiles.size(), 5);
            EXPECT_TRUE(tiles[0]->selected());
            EXPECT_TRUE(tiles[1]->tally().has_value());
            EXPECT_TRUE(tiles[2]->tally().has_value());
            EXPECT_NE(tiles[1]->tally(), tiles[2]->tally());
            EXPECT_FALSE(tiles[0]->tally().has_value());
            EXPECT_FALSE(tiles[4]->tally().has_value());

            PanelSection* section = view->section(QStringLiteral("ptz"));
            ASSERT_NE(section, nullptr);
            const QRect area(section->mapTo(&host, QPoint(0, 0)), section->size());
            const QString file = QStringLiteral("%1/panel-ptz-%2-%3.png")
                                     .arg(dir, QString::fromLatin1(appearance), LangInfo::code(lang));
            EXPECT_TRUE(host.grab(area.adjusted(-12, -12, 12, 12)).save(file)) << file.toStdString();
            ++written;
        }
    }
    EXPECT_EQ(written, 4);
    Settings::shared().remove(QStringLiteral("appearance"));
    L10n::set(Lang::en);
}
