#pragma once
// The root view's tests share this: a Mixer on the real link to a simulated
// switcher on a free loopback port, the stores a root view is handed, and
// root views made on them.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

#include "base/L10n.h"
#include "connection/DebugLog.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "shell/RootView.h"
#include "show/ShowStore.h"
#include "support/MixerFixture.h"
#include "support/TapLink.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"
#include "widgets/Theme.h"

class RootViewTest : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        qunsetenv("TAVINOR_PANE");
        L10n::set(Lang::en);
        Theme::install();
        ASSERT_TRUE(logDir.isValid());
        DebugLog::shared().resetForTesting(logDir.path());
    }
    void TearDown() override {
        roots.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // deferred deletions run
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }

    // The root view on the given mixer, shown at `width` x 700.
    RootView& makeRoot(MixerFace& m, std::optional<QString> pane, int width = 1000) {
        stores.mixer = &m;
        RootView::Options o;
        o.pane = std::move(pane);
        o.setup.search = false;  // never browse the network from a test
        roots.push_back(std::make_unique<RootView>(stores, o));
        RootView& r = *roots.back();
        r.resize(width, 700);
        r.show();
        return r;
    }

    // A mixer connected to the simulator and read, its link's traffic
    // recorded in `*tap`.
    MixerFace& tappedMixer(testsupport::TapLink** tap) {
        auto link = std::make_unique<testsupport::TapLink>(testsupport::quickLinkTiming());
        *tap = link.get();
        MixerFace& m = makeMixer({}, std::move(link));
        m.connect(address());
        EXPECT_TRUE(testsupport::waitUntil([&] { return m.synced(); }, 15000));
        return m;
    }

    // Debug-log lines written since the last call.
    QStringList newLogLines() {
        DebugLog::shared().flush();
        QFile f(DebugLog::shared().file());
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QStringList all = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        const QStringList fresh = all.mid(seenLines);
        seenLines = all.size();
        return fresh;
    }
    // Lines containing `part` (of the given lines).
    static QStringList matching(const QStringList& lines, const QString& part) {
        QStringList out;
        for (const QString& l : lines)
            if (l.contains(part)) out << l;
        return out;
    }

    static bool isConnected(const MixerFace& m) { return m.link().kind() == LinkState::Kind::connected; }
    static QString pageClass(const RootView& r) { return QString::fromLatin1(r.page()->metaObject()->className()); }

    QTemporaryDir logDir;
    qsizetype seenLines = 0;
    PTZStore ptz;
    WebRemote web;
    TimerHub timers;
    ShowStore show;
    MSPresetStore presets;
    AppStores stores{nullptr, &ptz, &web, &timers, &show, &presets};
    std::vector<std::unique_ptr<RootView>> roots;
};
