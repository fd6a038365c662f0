#pragma once
// Helpers of the show's widget tests: a mixer on a fake switcher (so scenes
// fire), stores with numbered scenes, windows that are really active (the
// number keys are window shortcuts), and menu actions found by their text.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <memory>

#include "connection/MixerFace.h"
#include "show/ShowStore.h"
#include "show/ShowTestSupport.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"

namespace showtest {

class ViewTest : public testsupport::MixerFixture, public ShowTest {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        Theme::install();
    }

    static bool connected(const MixerFace& m) { return m.link().kind() == LinkState::Kind::connected; }

    // A mixer whose link is up (to a fake switcher that says nothing).
    MixerFace& linkedMixer() {
        MixerFace& m = makeMixer();
        m.connect(sw.address());
        EXPECT_TRUE(testsupport::waitUntil([&] { return connected(m); }));
        EXPECT_TRUE(sw.waitForClient());
        return m;
    }
    // Makes the switcher report a value, and waits until the mixer holds it.
    void feed(MixerFace& m, const QString& id, const QList<JV>& value, std::optional<int> index = std::nullopt) {
        sw.sendCmds({Cmd(id, QStringLiteral("pus"), value)});
        QList<JV> expected = value;
        if (index) expected.removeFirst();
        EXPECT_TRUE(testsupport::waitUntil([&] { return m.val(id, index) == expected; })) << id.toStdString();
    }

    // A store with `n` scenes named "Szene 1" ... as "Neue Szene" makes them.
    ShowStore& storeWith(int n) {
        ShowStore& s = makeStore();
        for (int i = 0; i < n; ++i) s.add();
        return s;
    }

    // Shows the widget as the active window.
    static void activate(QWidget* w) {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w->window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
        testsupport::spin(20);  // the layouts settle
    }

    // The ids of the stored list, in order.
    static QList<QUuid> order(const ShowStore& s) {
        QList<QUuid> out;
        for (const ShowScene& sc : s.scenes()) out << sc.id;
        return out;
    }
    // The ids as "showScenes" holds them.
    static QList<QUuid> storedOrder() {
        QList<QUuid> out;
        if (auto list = SceneCodec::decode(Settings::shared().text(ShowSettings::scenes).toUtf8()))
            for (const ShowScene& sc : *list) out << sc.id;
        return out;
    }

    FakeSwitcher sw;
};

// The action of a menu with that text (none: nullptr).
inline QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}
inline QStringList actionTexts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

}  // namespace showtest
