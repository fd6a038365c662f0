// The Master page with its PTZ section, cameras and the switcher's tally,
// checked for cut text, controls outside their section and overlaps, and
// rendered into PNG files for a look by eye:
//   <build>/screenshots/panel-ptz-<width>-<appearance>-<lang>.png
// Cameras on CAM 1, 2, 3 and 5; CAM 2 is on program (red), CAM 3 on preview
// (green), CAM 1 selected; CAM 5 has no input on the switcher.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "ptz/CamSlot.h"
#include "ptz/PTZStore.h"
#include "support/LayoutCheck.h"
#include "support/RecordingMixer.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"
#include "switcher/PTZQuickBlock.h"
#include "switcher/Sections.h"
#include "switcher/SwitcherView.h"
#include "widgets/Theme.h"

using testsupport::RecordingMixer;

// Sets up a mixer and a store in a known state, then has layoutcheck build, arrange and check a
// SwitcherView at two page sizes. The make callback creates the page from the shared stores, and
// the arrange callback checks the tiles and scrolls the PTZ section into view. The page works on
// the local mixer and store through raw pointers, so both have to outlive the shoot call. Cameras
// are assigned before one is selected, because the selection needs the id of an existing camera.
TEST(PTZSectionScreenshots, CamerasWithTallyFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    Settings::shared().clear();
    Theme::install();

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

    AppStores stores;
    stores.mixer = rig.mixer.get();
    stores.ptz = &ptz;
    for (const QSize size : {layoutcheck::pageArea(), QSize(1400, 1000)}) {
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("panel-ptz-%1").arg(size.width());
        shot.size = size;
        // Only the wider size narrows the languages to two; the smallest page keeps the default
        // set of the Shot.
        if (size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
        shot.make = [&] { return new SwitcherView(stores); };
        shot.arrange = [](QWidget* page) {
            auto* view = static_cast<SwitcherView*>(page);
            auto* block = view->findChild<PTZQuickBlock*>();
            ASSERT_NE(block, nullptr);
            const QList<CamSlot*>& tiles = block->camSlots();
            // The checks below read up to tiles[4]. A failed ASSERT leaves only this lambda, not
            // the whole test.
            ASSERT_GE(tiles.size(), 5);
            EXPECT_TRUE(tiles[0]->selected());
            EXPECT_TRUE(tiles[1]->tally().has_value());
            EXPECT_TRUE(tiles[2]->tally().has_value());
            EXPECT_NE(tiles[1]->tally(), tiles[2]->tally());
            // With program on 2 and preview on 3, inputs 1 and 5 are on neither bus, so their
            // tiles stay without colour.
            EXPECT_FALSE(tiles[0]->tally().has_value());
            EXPECT_FALSE(tiles[4]->tally().has_value());
            // The section in view.
            PanelSection* section = view->section(QStringLiteral("ptz"));
            ASSERT_NE(section, nullptr);
            // The view may itself be the scroll area or contain one; both are accepted.
            auto* area = qobject_cast<QScrollArea*>(view);
            if (!area) area = view->findChild<QScrollArea*>();
            ASSERT_NE(area, nullptr);
            area->ensureWidgetVisible(section, 0, 0);
            QApplication::processEvents();
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }
    // Settings and language are shared by the whole process, so they are put back for later tests.
    Settings::shared().remove(QStringLiteral("appearance"));
    L10n::set(Lang::en);
}
