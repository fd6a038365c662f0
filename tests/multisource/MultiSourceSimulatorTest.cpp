// The MultiSource page against the simulator: a canvas drag reaches the
// simulator (or only the preset buffer while MultiSource is on program), a
// saved preset glides the simulator there after a cut; and screenshots of the
// page and of the bus grid's preset keys, dark and light:
// <build>/screenshots/multisource-<what>-<appearance>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "multisource/MultiSourceCanvas.h"
#include "multisource/MultiSourcePresets.h"
#include "pages/ComposePage.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "switcher/BusGrid.h"
#include "widgets/AppStores.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Drives a real mixer connection against the simulator and reads the outcome back over a second
// connection, so a check of the simulator sees what arrived there and not what the mixer object
// assumes locally. SetUp links the mixer, waits until it is synced and lets the preset store
// follow its transitions; the pages under test get both through the same stores. Tests lay out
// four windows, act through mouse events, button clicks or mixer settings, then wait for the
// simulator's value or give it time to stay unchanged. The simulator, the settings and the
// language outlive a single page, so tests that loop put them back themselves.
class MultiSourceOnSimulator : public testsupport::MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Settings are emptied before the store is made, because a new store reads its presets
        // from them. German is set because button texts are compared literally.
        Settings::shared().clear();
        L10n::set(Lang::de);
        Theme::install();
        MixerTiming timing;
        timing.secondWaveMs = 50;
        timing.thirdWaveMs = 50;
        m = &makeMixer(timing);
        m->connect(address());
        ASSERT_TRUE(waitUntil([&] { return m->synced(); }, 15000));
        client = connectClient();
        store = std::make_unique<MSPresetStore>();
        // A short delay and step let a glide end well inside the 5000 ms that the cut test waits.
        MSPresetStore::GlideTiming fast;
        fast.delay = 0.01;
        fast.step = 0.01;
        store->setGlideTiming(fast);
        store->followTransitions(*m);
        stores.mixer = m;
        stores.presets = store.get();
    }
    void TearDown() override {
        // The client and the store go before the base fixture is torn down, since the store was
        // given the mixer to follow.
        client.reset();
        store.reset();
        L10n::set(Lang::en);
        Settings::shared().clear();
        MixerFixture::TearDown();
    }
    std::optional<double> simulatorX(int window) {
        // The answer carries the window number first and X second, so fewer than two values count
        // as no answer. An empty result compares unequal to any number, so a waitUntil around this
        // call simply asks again.
        const auto r = client->ask("multiSourceWindowXPosition", {JV(window)}, 1000);
        if (!r || r->value.size() < 2) return std::nullopt;
        return r->value[1].asDouble();
    }
    // Four windows at known places, all on.
    void fourWindows() {
        // The picture spans 32 units in X and 18 in Y, so these are the centres of its quarters.
        // At size 45 a window is 14.4 units wide while the centres are 16 apart: no two overlap,
        // and a press on a centre can hit just that window.
        const double xs[] = {-8, 8, -8, 8}, ys[] = {4.5, 4.5, -4.5, -4.5};
        for (int i = 0; i < 4; ++i) {
            m->set("multiSourceWindowEnable", i, {JV(1)});
            m->set("multiSourceWindowSource", i, {JV(i + 1)});
            m->set("multiSourceWindowXPosition", i, {JV(xs[i])});
            m->set("multiSourceWindowYPosition", i, {JV(ys[i])});
            m->set("multiSourceWindowSize", i, {JV(45)});
        }
        m->set("multiSourceFillSource", std::nullopt, {JV(1000)});
    }
    void drag(MultiSourceCanvas* canvas, int window, QPointF by) {
        QWidget* pic = canvas->picture();
        // The centre is worked out with Y pointing up, which holds as long as the Y-down setting
        // is off, as it is after SetUp.
        const QPointF at = MSGeometry::rects(*m, window, canvas->pictureSize(), false).vis.center();
        auto send = [&](QEvent::Type t, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
            QMouseEvent e(t, p, pic->mapToGlobal(p), b, held, Qt::NoModifier);
            QApplication::sendEvent(pic, &e);
        };
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // The fifth move already lands at the full distance. That matters because the release
        // sends nothing: the final position has to come from a move. A move carries no button of
        // its own, just the held one.
        for (int k = 1; k <= 5; ++k) send(QEvent::MouseMove, at + by * k / 5.0, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at + by, Qt::LeftButton, Qt::NoButton);
    }
    static QString shot(const QString& what, const char* appearance) {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return QStringLiteral("%1/multisource-%2-%3.png").arg(d, what, QString::fromLatin1(appearance));
    }

    MixerFace* m = nullptr;
    std::unique_ptr<testsupport::WireClient> client;
    std::unique_ptr<MSPresetStore> store;
    AppStores stores;
};

TEST_F(MultiSourceOnSimulator, DragsReachTheSimulatorOrOnlyTheBufferAndGlideAfterACut) {
    fourWindows();
    // Stored before the page is built, so the presets card finds a preset to open. It keeps window
    // 1 at X 8, which the later steps count from.
    store->add("Vier", *m);
    ComposePage page(stores);
    page.resize(900, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();
    ASSERT_TRUE(MSEditBuffer::of(*m).draft());  // the card opened the preset
    MultiSourceCanvas* canvas = page.canvas();
    const double w = canvas->pictureSize().width();

    // Not on program: the drag goes live to the simulator.
    drag(canvas, 0, QPointF(w / 32, 0));  // X + 1
    EXPECT_EQ(page.window(), 0);
    EXPECT_TRUE(waitUntil([&] { return simulatorX(0) == -7.0; }, 3000));

    // On program: the same drag changes only the buffer.
    m->set("pgmIndex", std::nullopt, {JV(5001)});
    // Opening the stored preset again starts the buffer from its saved values, so window 1 is at 8
    // and a drag of two units left must give 6.
    store->edit(store->presets().first(), *m);
    drag(canvas, 1, QPointF(-w / 16, 0));  // X - 2 in the buffer
    // Draft keys join the command name and the window number with #, and the value list holds what
    // follows the window number, so X is at position 0.
    EXPECT_EQ(MSEditBuffer::of(*m).draft()->value("multiSourceWindowXPosition#1").value(0).asDouble(), 6.0);
    spin(200);  // nothing may reach the switcher while editing
    EXPECT_EQ(simulatorX(1), 8.0);
    auto* card = page.findChild<MultiSourcePresetsCard*>();
    ASSERT_TRUE(card);
    // Qt ignores click() on a disabled button, so without this check a failed save would show up
    // only much later, at the glide.
    ASSERT_TRUE(card->saveButton()->isEnabled());
    card->saveButton()->click();

    // Put on preview and cut: the preset glides the simulator to the saved layout.
    m->set("pgmIndex", std::nullopt, {JV(1)});
    store->press(store->presets().first(), *m, false);
    m->set("pvwIndex", std::nullopt, {JV(5001)});
    // Putting X back to 8 gives the glide a distance to cover; if the simulator were already at 6,
    // the final wait would pass without any glide.
    m->set("multiSourceWindowXPosition", 1, {JV(8)});  // moved away on the switcher
    m->cut();
    EXPECT_TRUE(waitUntil([&] { return simulatorX(1) == 6.0; }, 5000));
}

// "Neu" in each state the card can be in: the switcher's picture changes only
// as the card says, and what the card calls saved is what a new start reads.
TEST_F(MultiSourceOnSimulator, NewPresetIsOpenForEditingInEveryState) {
    struct Case {
        const char* name;
        bool storedPreset;  // a preset is stored before the page opens
        bool beforeLink;    // the page opened before the switcher was connected
        bool onProgram;     // MultiSource is on program
    };
    const Case cases[] = {
        {"no presets", false, false, false},
        {"page opened before the link", true, true, false},
        {"MultiSource on program", false, false, true},
        {"a preset open", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by all cases, so it is emptied here. The settings key is removed as
        // well, because the restarted store at the end counts what it finds there.
        store->setPresets({});
        Settings::shared().remove("multiSourcePresets");
        m->set("pgmIndex", std::nullopt, {JV(c.onProgram ? 5001 : 1)});
        fourWindows();
        // The previous case left window 0 at 10. Waiting for -8 makes sure the later checks start
        // from this case's layout.
        ASSERT_TRUE(waitUntil([&] { return simulatorX(0) == -8.0; }, 3000));
        if (c.storedPreset) store->add("Vier", *m);
        if (c.beforeLink) {
            // The card below is built while the link is down, so it has to open its preset later,
            // when the mixer has synced again.
            m->disconnect();
            ASSERT_TRUE(waitUntil([&] { return m->link().kind() != LinkState::Kind::connected; }, 5000));
        }
        // Each case gets its own card, deleted with its host at the end of the pass, so no card
        // from an earlier case reacts to the next one.
        auto host = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(host.get());
        auto* card = new MultiSourcePresetsCard(*m, *store, host.get());
        col->addWidget(card);
        host->resize(800, 400);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        if (c.beforeLink) {
            m->connect(address());
            ASSERT_TRUE(waitUntil([&] { return m->synced(); }, 15000));
            client = connectClient();
            // The selected preset is opened once the switcher is read.
            ASSERT_TRUE(waitUntil([&] { return MSEditBuffer::of(*m).draft().has_value(); }, 3000));
        }
        card->addTile()->click();
        // Checked right after the click with no waiting: the draft has to exist when click()
        // returns.
        ASSERT_TRUE(MSEditBuffer::of(*m).draft()) << "the new preset is open for editing";
        EXPECT_EQ(card->saveButton()->text(), "Gespeichert");
        // Ten steps of window 0, as the canvas makes them.
        for (int x = 1; x <= 10; ++x) m->set("multiSourceWindowXPosition", 0, {JV(x)});
        EXPECT_EQ(card->saveButton()->text(), "Speichern");
        EXPECT_TRUE(card->saveButton()->isEnabled());
        if (c.onProgram) {
            spin(200);  // nothing may reach the switcher while it is on program
            EXPECT_EQ(simulatorX(0), -8.0);
        } else {
            EXPECT_TRUE(waitUntil([&] { return simulatorX(0) == 10.0; }, 3000));
        }
        card->saveButton()->click();
        EXPECT_EQ(card->saveButton()->text(), "Gespeichert");
        EXPECT_FALSE(card->saveButton()->isEnabled());
        // A new start reads the presets back: the new one holds the steps.
        MSPresetStore restarted;
        // The new preset comes on top of the one stored before the page opened, if there was one,
        // and stands last in the list.
        ASSERT_EQ(restarted.presets().size(), c.storedPreset ? 2 : 1);
        EXPECT_EQ(restarted.presets().last().values.value("multiSourceWindowXPosition#0").value(0).asDouble(), 10.0);
        if (c.storedPreset) {
            // The preset that was open before still holds -8, so the ten steps went into the new
            // one and did not leak into it.
            EXPECT_EQ(restarted.presets().first().values.value("multiSourceWindowXPosition#0").value(0).asDouble(),
                      -8.0);
        }
        host.reset();
    }
}

TEST_F(MultiSourceOnSimulator, ComposePageAndBusKeysFitInFourLanguagesAndBothAppearances) {
    fourWindows();
    store->add("Vier", *m);
    // The changes add up: Klein has window 1 at size 30, and Drei has that as well as window 3
    // switched off. The preset keys thus show three different layouts.
    m->set("multiSourceWindowSize", 1, {JV(30)});
    store->add("Klein", *m);
    m->set("multiSourceWindowEnable", 3, {JV(0)});
    store->add("Drei", *m);
    store->edit(store->presets().first(), *m);
    store->press(store->presets().first(), *m, true);
    m->set("pgmIndex", std::nullopt, {JV(5001)});
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        for (const Lang lang : layoutcheck::languages())
            for (const int width : {layoutcheck::pageArea().width(), 1000}) {
                // The wider layout is taken in German and Chinese alone, while the normal page
                // width is taken in each language. With four languages that makes six pictures per
                // appearance.
                if (width > layoutcheck::pageArea().width() && lang != Lang::de && lang != Lang::zh) continue;
                // Set before the page is built, so its texts are created in this language.
                L10n::set(lang);
                ThemeBackground host;
                auto* column = new QVBoxLayout(&host);
                column->setContentsMargins(0, 0, 0, 0);
                auto* page = new ComposePage(stores, MiniatureTiming{0});
                column->addWidget(page);
                host.resize(width, width > layoutcheck::pageArea().width() ? 1300 : layoutcheck::pageArea().height());
                host.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
                QApplication::processEvents();
                page->setWindow(1);
                // A drag hovering over the picture.
                QMimeData data;
                data.setText("src|3");
                // No leave or drop follows, so the picture stays marked as a drop target while the
                // layout is checked and the screenshot is taken.
                QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(page->canvas()->picture(), &enter);
                ASSERT_TRUE(page->canvas()->targeted());
                QApplication::processEvents();
                EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&host)))
                    << width << ' ' << appearance << ' ' << LangInfo::code(lang).toStdString();
                const QString name = QStringLiteral("compose-%1-%2").arg(width).arg(LangInfo::code(lang));
                EXPECT_TRUE(host.grab().save(shot(name, appearance)));
            }
        // The language loop ends on whichever language came last; the bus key picture is taken
        // once per appearance, in German.
        L10n::set(Lang::de);
        {
            ThemeBackground host;
            auto* column = new QVBoxLayout(&host);
            BusGrid::Row row;
            // Fixed answers stand in for the mixer's buses, so the grid shows MultiSource as
            // active and source 1 as incoming. Nothing is clicked, so pick may do nothing.
            row.active = [] { return std::optional<int>(5001); };
            row.incoming = [] { return std::optional<int>(1); };
            row.pick = [](int) {};
            column->addWidget(new BusGrid(m, store.get(), row));
            column->addStretch(1);
            host.resize(900, 260);
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            QApplication::processEvents();
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(&host))) << appearance;
            EXPECT_TRUE(host.grab().save(shot("buskeys", appearance)));
        }
    }
}

}  // namespace
