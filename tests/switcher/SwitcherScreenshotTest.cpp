// The Master page, checked for cut text, controls outside their section and
// overlaps at the room the smallest window gives a page (four languages, both
// appearances) and wide (German and Chinese), and rendered into PNG files for
// a look by eye: <build>/screenshots/panel-<width>-<appearance>-<lang>.png
// (the default arrangement) and panel-custom-1400-<appearance>-<lang>.png (a
// stored arrangement with a collapsed section, a dragged section and its drop
// capsule showing).
// The mixer runs against the simulator on a free port: program 2 (red),
// preview 4 (green), moving meters, one MultiSource preset key with its
// thumbnail, one operator name long enough for two lines.
// master-<width>-<appearance>-<lang>.png: the working sections while the
// switcher records, stream 1 is live and stream 2 at status 2, KEY 2 and DSK 1
// are on air, with the output grid, the macros and the PTZ section (two
// cameras, one on program, store mode on); master-collapsed-1400-<appearance>-
// <lang>.png: the same with rec, stream and key collapsed to their summaries.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MeterHub.h"
#include "connection/MixerFace.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "support/LayoutCheck.h"
#include "support/RecordingTransport.h"
#include "support/ScreenshotFixture.h"
#include "support/TestSupport.h"
#include "switcher/BusGrid.h"
#include "switcher/OutputKeyerBlocks.h"
#include "switcher/PTZQuickBlock.h"
#include "switcher/PanelDrag.h"
#include "switcher/Sections.h"
#include "switcher/SwitcherView.h"
#include "switcher/TransitionSection.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

class PanelScreenshots : public testsupport::ScreenshotFixture {};

// The controls of a take that must show whole without scrolling, each
// named with where it lies when it does not: inside the page's view as the
// page opens (scrolled to the top).
QStringList cutFromFirstView(SwitcherView* view) {
    auto* block = qobject_cast<TransitionBlock*>(view->section("trans")->content());
    if (!block) return {QStringLiteral("no transition block")};
    const QList<QWidget*> needed{view->programGrid(), view->previewGrid(),     block->cutKey(),      block->autoKey(),
                                 block->ftbKey(),     block->durationSlider(), block->durationText()};
    QStringList out;
    if (view->verticalScrollBar()->value() != 0) out.append(QStringLiteral("the page opens scrolled"));
    const QRect shown(QPoint(0, 0), view->viewport()->size());
    for (QWidget* w : needed) {
        const QRect r(w->mapTo(view->viewport(), QPoint(0, 0)), w->size());
        if (!w->isVisible() || !shown.contains(r))
            out.append(layoutcheck::describe(w, view) + QStringLiteral(" not whole in the first view ") +
                       QStringLiteral("(%1 high)").arg(shown.height()));
    }
    return out;
}

TEST_F(PanelScreenshots, BothRowsFitTheSmallestWindowInFourLanguagesAndBothAppearances) {
    MixerTiming timing;
    timing.secondWaveMs = 50;
    timing.thirdWaveMs = 50;
    MixerFace& m = makeMixer(timing);
    MSPresetStore store;
    MSPreset p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Zwei Sprecher");
    p.values.insert(QStringLiteral("multiSourceFillSource"), {JV(2001)});
    p.values.insert(QStringLiteral("colorHue#0"), {JV(212)});
    p.values.insert(QStringLiteral("colorSaturation#0"), {JV(70)});
    p.values.insert(QStringLiteral("colorBrightness#0"), {JV(65)});
    store.setPresets({p});
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    m.setName(3, QStringLiteral("Kamera Bühne links"));
    auto client = connectClient();
    client->send("pgmIndex", "set", {JV(2)});
    client->send("pvwIndex", "set", {JV(4)});
    ASSERT_TRUE(waitUntil(
        [&] {
            return m.val("pgmIndex") == QList<JV>{JV(2)} && m.val("pvwIndex") == QList<JV>{JV(4)} &&
                   m.meters().levels().size() >= 6;
        },
        5000));

    AppStores stores;
    stores.mixer = &m;
    stores.presets = &store;
    // At the window's real minimum (1000 × 620) the take shows without
    // scrolling: both buses, CUT, AUTO, FTB and the duration.
    const QSize shortest = layoutcheck::shortestPageArea();
    for (const QSize size : {layoutcheck::pageArea(), shortest, QSize(1400, 900)}) {
        layoutcheck::Shot shot;
        shot.name = size == shortest ? QStringLiteral("panel-%1x%2").arg(size.width()).arg(size.height())
                                     : QStringLiteral("panel-%1").arg(size.width());
        shot.size = size;
        if (size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
        shot.make = [&] { return new SwitcherView(stores); };
        shot.arrange = [size](QWidget* page) {
            auto* view = static_cast<SwitcherView*>(page);
            spin(300);  // a meter answer or two, for the picture
            EXPECT_TRUE(view->programGrid()->keyButton("s2")->on());
            EXPECT_TRUE(view->previewGrid()->keyButton("s4")->on());
            EXPECT_TRUE(layoutcheck::clean(cutFromFirstView(view)))
                << size.width() << "×" << size.height() << " " << LangInfo::code(L10n::current()).toStdString();
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }

    // A custom arrangement: transition left of the grids, preview collapsed
    // (its name tag in the header), "rec" being dragged over the top of "out".
    Settings::shared().setText(QStringLiteral("panelLayout"),
                               QStringLiteral("trans;pgm,pvw|out;rec|stream;key|ptz|return"));
    Settings::shared().setText(QStringLiteral("panelWeights"), QStringLiteral("pgm:2.0,trans:1.5"));
    Settings::shared().setText(QStringLiteral("panelCollapsed"), QStringLiteral("pvw"));
    layoutcheck::Shot custom;
    custom.name = QStringLiteral("panel-custom-1400");
    custom.size = QSize(1400, 900);
    custom.langs = {Lang::de, Lang::zh};
    custom.make = [&] { return new SwitcherView(stores); };
    custom.arrange = [](QWidget* page) {
        auto* view = static_cast<SwitcherView*>(page);
        // Within one tick of the drag's button watch (no button is down here).
        view->drag()->begin(QStringLiteral("rec"));
        view->drag()->updated(QStringLiteral("out"), DropZone::Above);
        QApplication::processEvents();
        EXPECT_TRUE(view->drag()->dragging());
    };
    custom.finish = [](QWidget* page) { static_cast<SwitcherView*>(page)->drag()->end(); };
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(custom)));
}

TEST_F(PanelScreenshots, WorkingSectionsWhileRecordingAndLiveFitTheSmallestWindow) {
    // The read-out's waves at their own pace: the outputs' sources are read
    // once the output list has arrived.
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    auto client = connectClient();
    client->send("recordStart", "set", {JV(0)});
    client->send("liveStreamOutputEnable", "set", {JV(0), JV(1)});
    client->send("liveStreamOutputEnable", "set", {JV(1), JV(1)});
    client->send("liveStreamOutputStatus", "set", {JV(0), JV(1)});
    client->send("liveStreamOutputStatus", "set", {JV(1), JV(2)});
    client->send("keyOnAir", "set", {JV(1), JV(1)});
    client->send("dskOnAir", "set", {JV(0), JV(1)});
    client->send("outSource", "set", {JV(21002), JV(3)});
    m.setName(20001, QStringLiteral("Regie-Monitor"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return m.recording() && m.liveStates().value(1) == 2 && !m.macros().isEmpty() &&
                   m.val("dskOnAir", 0).value(0).asBool() && m.val("outSource", 21002).value(0).asInt() == 3;
        },
        5000));

    PTZStore ptz(std::make_unique<RecordingTransport>());
    PTZCamera a;
    a.name = QStringLiteral("Bühne");
    a.ip = QStringLiteral("127.0.0.1");
    a.slot = 1;
    PTZCamera b;
    b.name = QStringLiteral("Pult");
    b.ip = QStringLiteral("127.0.0.2");
    b.slot = 2;
    ptz.setCameras({a, b});
    ptz.setSelected(a.id);

    const QString layout = QStringLiteral("rec;stream|out|key;ptz|macro|pgm|pvw;trans|return");
    Settings::shared().setText(QStringLiteral("panelLayout"), layout);
    AppStores stores;
    stores.mixer = &m;
    stores.ptz = &ptz;
    struct Variant {
        const char* name;
        QSize size;
        bool collapsed;
    };
    const Variant variants[] = {{"master", layoutcheck::pageArea(), false},
                                {"master", QSize(1400, 1300), false},
                                {"master-collapsed", QSize(1400, 900), true}};
    for (const Variant& v : variants) {
        Settings::shared().setText(QStringLiteral("panelCollapsed"),
                                   v.collapsed ? QStringLiteral("rec,stream,key") : QString());
        layoutcheck::Shot shot;
        shot.name = QStringLiteral("%1-%2").arg(QString::fromLatin1(v.name)).arg(v.size.width());
        shot.size = v.size;
        if (v.size.width() > layoutcheck::pageArea().width()) shot.langs = {Lang::de, Lang::zh};
        shot.make = [&] { return new SwitcherView(stores); };
        shot.arrange = [](QWidget* page) {
            auto* view = static_cast<SwitcherView*>(page);
            auto* quick = qobject_cast<PTZQuickBlock*>(view->section("ptz")->content());
            ASSERT_NE(quick, nullptr);
            quick->setSaving(true);
            auto* summary = view->section("key")->findChild<KeyerSummary*>();
            ASSERT_NE(summary, nullptr);
            EXPECT_EQ(summary->tagWidgets().size(), 2);
            spin(300);  // a meter answer or two, for the picture
        };
        EXPECT_TRUE(layoutcheck::clean(layoutcheck::shoot(shot))) << shot.name.toStdString();
    }
}

// Key states side by side, three times enlarged, dark above light, only drawn
// for a look by eye: <build>/screenshots/panel-keys-closeup.png. Unlit, lit
// red, a mix at 0.3, pressed, yellow at 0.5 and 0.51, blue, disabled, full
// meter on an unlit key, thumbnail. It asserts the keys hold the states drawn.
TEST_F(PanelScreenshots, KeyStatesCloseUpOnlyDraws) {
    L10n::set(Lang::de);
    MeterHub hub;
    hub.update({JV(1), JV(0), JV(0), JV(0), JV(0), JV(2), JV(-20), JV(0), JV(-20), JV(0)});
    QImage sheet;
    QPainter* sheetPainter = nullptr;
    int row = 0;
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText(QStringLiteral("appearance"), QString::fromLatin1(appearance));
        ThemeBackground host;
        host.resize(10 * 100 + 20, 80);
        struct State {
            const char* title;
            bool on;
            RoleColor color;
            double level;
            std::optional<int> meter;
            bool thumb, pressed, disabled;
        };
        const State states[] = {
            {"In 1", false, RoleColor::red, 1, 1, false, false, false},
            {"In 2", true, RoleColor::red, 1, 2, false, false, false},
            {"Mix 0.3", true, RoleColor::red, 0.3, 2, false, false, false},
            {"Gedrückt", false, RoleColor::green, 1, 1, false, true, false},
            {"Gelb 0.5", true, RoleColor::yellow, 0.5, std::nullopt, false, false, false},
            {"Gelb 0.51", true, RoleColor::yellow, 0.51, std::nullopt, false, false, false},
            {"Makro", true, RoleColor::blue, 1, std::nullopt, false, false, false},
            {"Aus", true, RoleColor::green, 1, 1, false, false, true},
            {"Pegel voll", false, RoleColor::red, 1, 1, false, false, false},
            {"Zwei Sprecher", false, RoleColor::green, 1, std::nullopt, true, false, false},
        };
        int x = 10;
        QList<PanelButton*> keys;
        for (const State& st : states) {
            auto* b = new PanelButton(&hub, &host);
            keys.append(b);
            b->setGeometry(x, 17, 92, 46);
            b->setTitle(QString::fromUtf8(st.title));
            b->setOn(st.on);
            b->setColor(st.color);
            b->setLevel(st.level);
            b->setMeter(st.meter);
            if (st.thumb) b->setThumb(MSPreset::Values{{QStringLiteral("multiSourceFillSource"), {JV(1000)}}});
            if (st.pressed) b->setDown(true);
            b->setEnabled(!st.disabled);
            x += 100;
        }
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const State& st = states[i];
            EXPECT_EQ(keys[i]->on(), st.on) << st.title;
            EXPECT_EQ(keys[i]->isDown(), st.pressed) << st.title;
            EXPECT_EQ(keys[i]->isEnabled(), !st.disabled) << st.title;
            EXPECT_EQ(keys[i]->title(), QString::fromUtf8(st.title));
        }
        const QImage shot = host.grab().toImage();
        if (sheet.isNull()) {
            sheet = QImage(shot.width() * 3, shot.height() * 3 * 2, QImage::Format_ARGB32_Premultiplied);
            sheetPainter = new QPainter(&sheet);
        }
        sheetPainter->drawImage(QPoint(0, row * shot.height() * 3), shot.scaled(shot.size() * 3));
        ++row;
    }
    delete sheetPainter;
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(sheet.save(dir() + QStringLiteral("/panel-keys-closeup.png")));
}

}  // namespace
