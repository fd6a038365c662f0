// Renders the record and stream page (a stream key set: bullets), the inputs
// and outputs page (its top, its virtual-camera card with the feature on and
// crop 2 chosen and moved, its output rows at the end) against the simulator,
// checked for cut text, controls outside their card and overlaps, and rendered
// into PNG files for a look by eye:
// <build>/screenshots/io-<view>-<width>-<appearance>-<lang>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "pages/IOPage.h"
#include "pages/OutputPage.h"
#include "pages/VirtualCamera.h"
#include "support/LayoutCheck.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "widgets/AppStores.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

class IOScreens : public testsupport::ScreenshotFixture {};

TEST_F(IOScreens, RecordStreamAndInputsOutputsFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.set("liveStreamOutputKey", 0, {JV("a-stream-key-never-shown")});
    m.set("liveStreamOutputServiceName", 0, {JV("YouTube")});
    m.set("liveStreamOutputUrl", 0, {JV("rtmp://a.rtmp.youtube.com/live2")});
    m.set("hdmiScalingSize", 1, {JV(60)});
    m.set("hdmiScalingXPosition", 1, {JV(8)});
    m.set("hdmiScalingYPosition", 1, {JV(-3.5)});
    m.setName(2, "Pult");
    m.setName(4, "Bühne links");
    spin(600);  // past the echo hold: the simulator's answers are shown as they are

    AppStores stores;
    stores.mixer = &m;
    for (const char* name : {"output", "io", "vcam", "outputs"}) {
        const QString n = QString::fromLatin1(name);
        for (const QSize size : {layoutcheck::pageArea(), QSize(1400, 900)}) {
            layoutcheck::Shot shot;
            shot.name = QStringLiteral("io-%1-%2").arg(n).arg(size.width());
            shot.size = size;
            if (size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
            shot.make = [&]() -> QWidget* {
                if (n == "output") return new OutputPage(stores);
                return new IOPage(stores);
            };
            shot.arrange = [&](QWidget* page) {
                auto* io = qobject_cast<IOPage*>(page);
                if (n == "vcam") {
                    VirtualCameraCard* card = io->virtualCameras();
                    card->setActive(true);
                    card->setSelected(1);
                    QApplication::processEvents();
                    io->verticalScrollBar()->setValue(card->mapTo(io->widget(), QPoint(0, 0)).y() - 16);
                    EXPECT_FALSE(card->cropBlock()->isHidden());
                }
                if (n == "outputs") io->verticalScrollBar()->setValue(io->verticalScrollBar()->maximum());
                QApplication::processEvents();
            };
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
        }
    }
    // The feature back off, as the simulator started.
    for (int input : {1, 2, 3}) m.set("inputExternalPortType", input, {JV("HDMI")});
}

}  // namespace
