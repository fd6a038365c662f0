// The transition, key, DSK, MultiSource and audio pages against the
// simulator, checked for cut text, controls outside their card and overlaps,
// and rendered into PNG files for a look by eye:
// <build>/screenshots/pages-<page>-<width>-<appearance>-<lang>.png.
// The key page shows a chroma key, the audio page has channel 1301 open, the
// MultiSource page is scrolled so the miniature floats over its corner.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourceMini.h"
#include "pages/AudioPage.h"
#include "pages/ComposePage.h"
#include "pages/TransitionPages.h"
#include "support/LayoutCheck.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "widgets/AppStores.h"
#include "widgets/Theme.h"

using testsupport::waitUntil;

namespace {

class PageScreenshots : public testsupport::ScreenshotFixture {};

// Each page at the room the smallest window gives it, in four languages and
// both appearances, and wide in German and Chinese: nothing cut, outside its
// card or on top of another control.
TEST_F(PageScreenshots, FivePagesFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    MSPresetStore presets;
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.set("keyType", 0, {JV("Chroma")});
    ASSERT_TRUE(m.indices(Scope::audio).contains(1301)) << "the simulator reports no microphone 1301";

    AppStores stores;
    stores.mixer = &m;
    stores.presets = &presets;
    for (const char* name : {"transition", "key", "dsk", "compose", "audio"}) {
        const QString n = QString::fromLatin1(name);
        for (const QSize size : {layoutcheck::pageArea(), QSize(1400, 900)}) {
            layoutcheck::Shot shot;
            shot.name = QStringLiteral("pages-%1-%2").arg(n).arg(size.width());
            shot.size = size;
            if (size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
            shot.make = [&]() -> QWidget* {
                if (n == "transition") return new TransitionPage(stores);
                if (n == "key") return new KeyPage(stores);
                if (n == "dsk") return new DSKPage(stores);
                if (n == "compose") return new ComposePage(stores, MiniatureTiming{0});
                return new AudioPage(stores);
            };
            shot.arrange = [&](QWidget* page) {
                if (auto* audio = qobject_cast<AudioPage*>(page)) {
                    bool opened = false;
                    for (AudioChannelCard* c : audio->cards())
                        if (c->channel() == 1301) {
                            c->moreButton()->click();
                            QApplication::processEvents();
                            // Its card at the top of the page.
                            audio->verticalScrollBar()->setValue(c->mapTo(audio->widget(), QPoint(0, 0)).y() - 16);
                            opened = true;
                        }
                    EXPECT_TRUE(opened);
                }
                if (auto* compose = qobject_cast<ComposePage*>(page)) {
                    compose->verticalScrollBar()->setValue(compose->marker()->mapTo(compose->widget(), QPoint()).y() -
                                                           100);
                    EXPECT_TRUE(waitUntil([&] { return compose->miniature() && compose->miniature()->isVisible(); }));
                }
                QApplication::processEvents();
            };
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
        }
    }
}

}  // namespace
