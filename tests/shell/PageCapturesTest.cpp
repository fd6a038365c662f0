// Every page in the window of the smallest size (1000 x 700), connected to the
// simulator, in German, English, Chinese and Russian, dark and light, for a
// look by eye: <build>/screenshots/pages/<appearance>-<lang>-<page>.png.
// A capture run, not a check (the layout checks hold what these show); run it
// with --gtest_also_run_disabled_tests.

#include <gtest/gtest.h>

#include <QDir>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "media/MediaUploader.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "shell/PageRegistry.h"
#include "shell/RootView.h"
#include "show/ShowStore.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Renders the main window page by page against the simulated mixer and saves each view as a
// picture. The fixture starts every run from empty settings and puts language and settings back
// afterwards, since both are shared by the whole test process. The test connects one mixer, then
// for each appearance and language builds a new window over the same stores and steps it through
// the pages.
class PageCaptures : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        Settings::shared().clear();
        MixerFixture::SetUp();
        qunsetenv("TAVINOR_PANE");
        Theme::install();
    }
    void TearDown() override {
        MixerFixture::TearDown();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
};

TEST_F(PageCaptures, DISABLED_EveryPageAtTheSmallestWindow) {
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots/pages");
    QDir().mkpath(dir);
    MixerFace& m = makeMixer();
    m.connect(address());
    // Stops here if the state has not arrived within 15 s, so no pictures are taken of an unsynced
    // mixer.
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    PTZStore ptz;
    WebRemote web;
    TimerHub timers;
    ShowStore show;
    for (int i = 0; i < 3; ++i) show.add();
    MSPresetStore presets;
    MediaUploader uploader;
    // Holds plain pointers to the locals above, which are declared before the window and so
    // outlive it.
    AppStores stores{&m, &ptz, &web, &timers, &show, &presets, &uploader};
    QList<std::optional<Pane>> panes{std::nullopt};
    for (Pane p : PaneInfo::allCases()) panes.append(p);
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (Lang lang : {Lang::de, Lang::en, Lang::zh, Lang::ru}) {
            // Set before the window is built, so its texts are created in this language.
            L10n::set(lang);
            RootView::Options o;
            o.setup.search = false;
            RootView root(stores, o);
            root.resize(1000, 700);
            root.show();
            for (const std::optional<Pane>& pane : panes) {
                root.setSection(pane);
                // Runs the event loop so that the new page can lay itself out and paint before the
                // grab.
                spin(250);
                QString name = pane ? PaneInfo::rawValue(*pane) : QStringLiteral("Master");
                // A slash would be taken as a folder: "Ein-/Ausgänge" becomes "Ein--Ausgänge".
                name.replace(u'/', u'-');
                const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(dir, QString::fromLatin1(appearance), LangInfo::code(lang), name);
                // An EXPECT, so one failed save is reported with its path and the remaining
                // pictures are still taken.
                EXPECT_TRUE(root.grab().save(file)) << file.toStdString();
            }
        }
    }
}

}  // namespace
