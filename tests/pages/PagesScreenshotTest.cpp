// Renders the transition, key, DSK, MultiSource and audio pages against the
// simulator into PNG files for a look by eye:
// <build>/screenshots/pages-<page>-<appearance>-<width>-<lang>.png.
// The key page shows a chroma key, the audio page has channel 1301 open, the
// MultiSource page is scrolled so the miniature floats over its corner.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "base/AppStores.h"
#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourceMini.h"
#include "pages/AudioPage.h"
#include "pages/ComposePage.h"
#include "pages/TransitionPages.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

class PageScreenshots : public testsupport::ScreenshotFixture {};

TEST_F(PageScreenshots, FivePagesInEveryAppearanceWidthAndTwoLanguages) {
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    MSPresetStore presets;
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.set("keyType", 0, {JV("Chroma")});
    ASSERT_TRUE(m.indices(Scope::audio).contains(1301)) << "the simulator reports no microphone 1301";

    int written = 0;
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (int width : {1400, 700}) {
            for (Lang lang : {Lang::de, Lang::zh}) {
                L10n::set(lang);
                AppStores stores;
                stores.mixer = &m;
                stores.presets = &presets;
                for (const char* name : {"transition", "key", "dsk", "compose", "audio"}) {
                    ThemeBackground host;
                    auto* column = new QVBoxLayout(&host);
                    column->setContentsMargins(0, 0, 0, 0);
                    const QString n = QString::fromLatin1(name);
                    Page* page = nullptr;
                    if (n == "transition") page = new TransitionPage(stores);
                    if (n == "key") page = new KeyPage(stores);
                    if (n == "dsk") page = new DSKPage(stores);
                    if (n == "compose") page = new ComposePage(stores, MiniatureTiming{0});
                    if (n == "audio") page = new AudioPage(stores);
                    column->addWidget(page);
                    host.resize(width, 900);
                    host.show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
                    QApplication::processEvents();
                    if (auto* audio = qobject_cast<AudioPage*>(page)) {
                        for (AudioChannelCard* c : audio->cards())
                            if (c->channel() == 1301) {
                                c->moreButton()->click();
                                QApplication::processEvents();
                                audio->ensureWidgetVisible(c, 0, 0);
                                // Its card at the top of the page.
                                audio->verticalScrollBar()->setValue(c->mapTo(audio->widget(), QPoint(0, 0)).y() - 16);
                            }
                    }
                    if (auto* compose = qobject_cast<ComposePage*>(page)) {
                        compose->verticalScrollBar()->setValue(
                            compose->marker()->mapTo(compose->widget(), QPoint()).y() - 100);
                        EXPECT_TRUE(
                            waitUntil([&] { return compose->miniature() && compose->miniature()->isVisible(); }));
                        spin(50);
                    }
                    QApplication::processEvents();
                    const QString file = QStringLiteral("%1/pages-%2-%3-%4-%5.png")
                                             .arg(dir(), n, QString::fromLatin1(appearance))
                                             .arg(width)
                                             .arg(LangInfo::code(lang));
                    EXPECT_TRUE(host.grab().save(file)) << file.toStdString();
                    ++written;
                }
            }
        }
    }
    EXPECT_EQ(written, 40);
}

}  // namespace
