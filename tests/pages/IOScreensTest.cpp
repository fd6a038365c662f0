// Renders the record and stream page (a stream key set: bullets), the inputs
// and outputs page (its top, its virtual-camera card with the feature on and
// crop 2 chosen and moved, its output rows at the end) against the simulator into PNG files for a look by eye:
// <build>/screenshots/io-<view>-<appearance>-<width>-<lang>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "base/AppStores.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "pages/IOPage.h"
#include "pages/OutputPage.h"
#include "pages/VirtualCamera.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

class IOScreens : public testsupport::ScreenshotFixture {};

TEST_F(IOScreens, RecordStreamAndInputsOutputsInEveryAppearanceWidthAndTwoLanguages) {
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

    int written = 0;
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (int width : {1400, 700}) {
            for (Lang lang : {Lang::de, Lang::zh}) {
                L10n::set(lang);
                AppStores stores;
                stores.mixer = &m;
                for (const char* name : {"output", "io", "vcam", "outputs"}) {
                    ThemeBackground host;
                    auto* column = new QVBoxLayout(&host);
                    column->setContentsMargins(0, 0, 0, 0);
                    const QString n = QString::fromLatin1(name);
                    Page* page = nullptr;
                    if (n == "output") page = new OutputPage(stores);
                    IOPage* io = nullptr;
                    if (n != "output") page = io = new IOPage(stores);
                    column->addWidget(page);
                    host.resize(width, 900);
                    host.show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
                    QApplication::processEvents();
                    if (n == "vcam") {
                        VirtualCameraCard* card = io->virtualCameras();
                        card->setActive(true);
                        card->setSelected(1);
                        QApplication::processEvents();
                        io->verticalScrollBar()->setValue(card->mapTo(io->widget(), QPoint(0, 0)).y() - 16);
                        EXPECT_FALSE(card->cropBlock()->isHidden());
                    }
                    if (n == "outputs") io->verticalScrollBar()->setValue(io->verticalScrollBar()->maximum());
                    spin(60);
                    const QString file = QStringLiteral("%1/io-%2-%3-%4-%5.png")
                                             .arg(dir(), n, QString::fromLatin1(appearance))
                                             .arg(width)
                                             .arg(LangInfo::code(lang));
                    EXPECT_TRUE(host.grab().save(file)) << file.toStdString();
                    ++written;
                }
            }
        }
    }
    EXPECT_EQ(written, 32);
    // The feature back off, as the simulator started.
    for (int input : {1, 2, 3}) m.set("inputExternalPortType", input, {JV("HDMI")});
}

}  // namespace
