// The top bar against a real mixer: the real switcher link to the simulated
// switcher on a free loopback port, or to a closed port.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <map>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "shell/ClockView.h"
#include "shell/TopBar.h"
#include "shell/TopBarFaults.h"
#include "support/HeldPort.h"
#include "support/LayoutCheck.h"
#include "support/SimulatorFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "widgets/Capsule.h"
#include "widgets/Spinner.h"

using testsupport::SimulatorFixture;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

// Delivers the layout requests a change posted (a group's request reaches
// the bar as one more, so a few rounds), without waiting for time to pass.
void layOutNow() {
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

class TopBarWidget : public SimulatorFixture {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
        SimulatorFixture::SetUp();
    }
    void TearDown() override {
        bar.reset();
        mixer.reset();
        SimulatorFixture::TearDown();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }

    // A mixer whose "simulator" is the fixture's, and a bar on it.
    TopBar& make(MixerTiming timing = quickTiming()) {
        MixerDeps deps;
        deps.timing = timing;
        deps.simulatorPort = port();
        deps.startSimulator = [p = port()](quint16) { return p; };
        deps.stopSimulator = [] {};
        mixer = makeMixer(std::move(deps));
        bar = std::make_unique<TopBar>(mixer.get(), &hub);
        bar->resize(1100, 52);
        bar->show();
        return *bar;
    }
    static MixerTiming quickTiming() {
        MixerTiming t;
        t.secondWaveMs = 50;
        t.thirdWaveMs = 50;
        return t;
    }
    bool connectedAndSynced() {
        return waitUntil([&] { return mixer->link().kind() == LinkState::Kind::connected && mixer->synced(); }, 15000);
    }

    TimerHub hub;
    std::unique_ptr<MixerFace> mixer;
    std::unique_ptr<TopBar> bar;
};

TEST_F(TopBarWidget, ConnectingConnectedReadingAndSynced) {
    MixerTiming slow = quickTiming();
    slow.secondWaveMs = 1500;  // a read-out long enough to see the spinner
    TopBar& b = make(slow);
    EXPECT_EQ(b.dotColor(), DotColor::gray);
    EXPECT_EQ(b.statusText(), "Nicht verbunden");
    EXPECT_FALSE(b.reReadEnabled());

    // What the bar shows right after every change of the link.
    struct Seen {
        LinkState::Kind kind;
        DotColor dot;
        QString text;
        QString tip;
        bool spinner;
    };
    QList<Seen> seen;
    QObject::connect(mixer.get(), &MixerFace::linkChanged, [&] {
        seen.append({mixer->link().kind(), b.dotColor(), b.statusText(), b.statusToolTip(), b.spinnerShown()});
    });
    mixer->connect(address());
    ASSERT_TRUE(waitUntil([&] { return mixer->link().kind() == LinkState::Kind::connected; }, 10000));
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen[0].kind, LinkState::Kind::connecting);
    EXPECT_EQ(seen[0].dot, DotColor::yellow);
    EXPECT_EQ(seen[0].text, "Nicht verbunden");
    EXPECT_EQ(seen[0].tip, "Verbinde mit " + address() + " …");
    EXPECT_FALSE(seen[0].spinner);
    EXPECT_EQ(seen.last().dot, DotColor::green);
    EXPECT_EQ(seen.last().text, "Verbunden");

    // Reading: the spinner turns, until the read-out is done.
    ASSERT_TRUE(waitUntil([&] { return b.spinnerShown(); }, 5000));
    EXPECT_FALSE(mixer->synced());
    ASSERT_TRUE(waitUntil([&] { return mixer->synced(); }, 15000));
    EXPECT_FALSE(b.spinnerShown());
    EXPECT_TRUE(b.reReadEnabled());
    // A real switcher: no simulator tag, no "SIMULATOR" line; firmware from "version".
    EXPECT_EQ(b.simulatorTagText(), std::nullopt);
    EXPECT_EQ(b.statusToolTip(), "Verbunden\nGerät: " + mixer->deviceTitle() + "\nIP-Adresse: " + address() +
                                     "\nFirmware " + mixer->val("version").first().asString());

    // The re-read button reads the whole state again.
    QSignalSpy synced(mixer.get(), &MixerFace::syncedChanged);
    QTest::mouseClick(b.reReadButton(), Qt::LeftButton);
    EXPECT_FALSE(mixer->synced());
    EXPECT_TRUE(b.spinnerShown());
    EXPECT_TRUE(waitUntil([&] { return mixer->synced(); }, 15000));
    EXPECT_FALSE(b.spinnerShown());

    // Off.
    mixer->disconnect();
    ASSERT_TRUE(waitUntil([&] { return mixer->link().kind() == LinkState::Kind::off; }, 5000));
    EXPECT_EQ(b.dotColor(), DotColor::gray);
    EXPECT_EQ(b.statusText(), "Nicht verbunden");
    EXPECT_EQ(b.statusToolTip(), "Nicht verbunden");
    EXPECT_FALSE(b.reReadEnabled());
    EXPECT_FALSE(b.spinnerShown());
}

TEST_F(TopBarWidget, RetryingAgainstAClosedPort) {
    HeldPort held;  // nothing listens there, and nobody else takes it
    ASSERT_TRUE(held.ok());
    const QString closed = held.address();

    TopBar& b = make();
    mixer->connect(closed);
    ASSERT_TRUE(waitUntil([&] { return mixer->link().kind() == LinkState::Kind::retrying; }, 15000));
    EXPECT_EQ(b.dotColor(), DotColor::orange);
    EXPECT_EQ(b.statusText(), "Nicht verbunden");
    EXPECT_TRUE(b.statusToolTip().startsWith(closed + ": ")) << b.statusToolTip().toStdString();
    EXPECT_TRUE(b.statusToolTip().endsWith(" – neuer Versuch läuft"));
    EXPECT_EQ(b.statusToolTip(), closed + ": " + mixer->link().reason() + " – neuer Versuch läuft");
    EXPECT_FALSE(b.reReadEnabled());
    EXPECT_FALSE(b.spinnerShown());
    // Clicking the disabled button sends nothing and starts no read-out.
    QTest::mouseClick(b.reReadButton(), Qt::LeftButton);
    EXPECT_FALSE(b.spinnerShown());
}

TEST_F(TopBarWidget, SimulatorTagTooltipLineAndTimerDemo) {
    TopBar& b = make();
    QSignalSpy requested(&b, &TopBar::sectionRequested);
    EXPECT_FALSE(hub.demoRunning());  // shown while not simulated

    mixer->connectSimulator();
    ASSERT_TRUE(connectedAndSynced());
    EXPECT_TRUE(hub.demoRunning());  // follows the change of `simulated`
    EXPECT_EQ(b.simulatorTagText(), "SIMULATOR");
    EXPECT_TRUE(b.statusToolTip().endsWith("\nSIMULATOR"));

    QTest::mouseClick(b.simulatorTag(), Qt::LeftButton);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).value<std::optional<Pane>>(), Pane::setup);

    b.setCompact(true);
    EXPECT_EQ(b.simulatorTagText(), "SIM");

    // Going back to a real switcher ends the demo.
    mixer->connect(address());
    ASSERT_TRUE(waitUntil([&] { return !mixer->simulated(); }, 5000));
    EXPECT_FALSE(hub.demoRunning());
    EXPECT_EQ(b.simulatorTagText(), std::nullopt);
}

TEST_F(TopBarWidget, DemoStartsWhenShownOnAnAlreadySimulatedMixer) {
    TopBar& b = make();
    mixer->connectSimulator();
    ASSERT_TRUE(connectedAndSynced());
    b.hide();
    hub.setDemo(false);
    b.show();
    EXPECT_TRUE(hub.demoRunning());
}

TEST_F(TopBarWidget, RecordingLiveAndFadeTagsFollowTheSwitcher) {
    TopBar& b = make();
    mixer->connect(address());
    ASSERT_TRUE(connectedAndSynced());
    EXPECT_TRUE(b.visibleTags().isEmpty());

    auto client = connectClient();
    client->send("ftb", "set");
    ASSERT_TRUE(waitUntil([&] { return b.visibleTags() == QStringList{"FTB"}; }, 5000));
    client->send("recordStart", "set");
    client->send("liveStreamOutputEnable", "set", {JV(1), JV(1)});
    client->send("live", "set", {JV(true)});
    ASSERT_TRUE(waitUntil(
        [&] {
            return b.visibleTags() == QStringList({"REC", "LIVE", "FTB"});
        },
        5000))
        << b.visibleTags().join(",").toStdString();
    client->send("recordStop", "set");
    client->send("ftb", "set");
    ASSERT_TRUE(waitUntil([&] { return b.visibleTags() == QStringList{"LIVE"}; }, 5000))
        << b.visibleTags().join(",").toStdString();
    client->send("live", "set", {JV(false)});
    EXPECT_TRUE(waitUntil([&] { return b.visibleTags().isEmpty(); }, 5000));
}

// A narrow bar with every tag showing: the clock stays centred and keeps its
// gap to the tags; the status text gives way, never a tag.
TEST_F(TopBarWidget, CompactBarWithEveryTagKeepsTheClockCentred) {
    TopBar& b = make();
    mixer->connectSimulator();
    ASSERT_TRUE(connectedAndSynced());
    auto client = connectClient();
    client->send("ftb", "set");
    client->send("recordStart", "set");
    client->send("liveStreamOutputEnable", "set", {JV(1), JV(1)});
    client->send("live", "set", {JV(true)});
    ASSERT_TRUE(waitUntil([&] { return b.visibleTags() == QStringList({"REC", "LIVE", "FTB"}); }, 5000));

    for (const int width : {640, 600, 1100}) {
        b.setCompact(width < 700);
        b.resize(width, b.height());
        waitUntil([&] {
            return b.visibleTags() == QStringList({"REC", "LIVE", "FTB"}) &&
                   b.simulatorTagText() == (width < 700 ? "SIM" : "SIMULATOR");
        });
        EXPECT_EQ(b.visibleTags(), QStringList({"REC", "LIVE", "FTB"})) << width;
        EXPECT_EQ(b.simulatorTagText(), width < 700 ? "SIM" : "SIMULATOR");
        const QWidget* middle = b.clock()->parentWidget();
        const QRect mid(middle->mapTo(&b, QPoint(0, 0)), middle->size());
        // The simulator's demo timer shows its chip beside the clock: in 600
        // points the middle group no longer fits centred and moves towards
        // the left as far as needed, never into the tags.
        if (width == 600) {
            EXPECT_LE(mid.center().x() - width / 2, 1) << width << ": the clock moved towards the tags";
        } else {
            EXPECT_LE(std::abs(mid.center().x() - width / 2), 1) << width << ": the clock is off centre";
        }
        const StatusTag* rec = b.findChildren<StatusTag*>().first();
        ASSERT_EQ(rec->text(), "REC");
        const int recX = rec->mapTo(&b, QPoint(0, 0)).x();
        EXPECT_GE(recX - (mid.right() + 1), 14) << width << ": the clock is pushed against REC";
        EXPECT_EQ(b.statusTextShown(), width > 700) << width;
    }
}

// The settings tag in every language, at 1000, 1400 and 1920 points, with
// none, one, two or all three red tags, with the show timer and without, and
// with the tag's text of the quit: whole, on one side whatever red tags show,
// clear of every group, the status text giving way first. The widths are the
// real bar's in each language; the table goes through the bar's placement.
TEST_F(TopBarWidget, TheSettingsTagIsWholeOnOneSideInEveryLanguageWidthAndShow) {
    using Side = TopBarLogic::TagPlacement::Side;
    make();
    mixer->connectSimulator();
    ASSERT_TRUE(connectedAndSynced());
    bar.reset();
    int statusElided = 0, statusGone = 0, titleGone = 0, clockMoved = 0, rows = 0;
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        TopBar b(mixer.get(), &hub);
        b.resize(1000, 52);
        b.show();
        b.setSettingsNote(Settings::problemText(SettingsProblem::locked));
        const int spacing = TopBarLogic::metrics(false).rightSpacing;
        std::map<QString, int> tagWidth;  // what each red tag adds to the right group
        for (StatusTag* t : b.findChildren<StatusTag*>()) tagWidth[t->text()] = t->sizeHint().width() + spacing;
        for (const bool timer : {true, false}) {
            SCOPED_TRACE(LangInfo::code(lang).toStdString() + (timer ? " timer" : " no timer"));
            hub.setDemo(timer);
            ASSERT_TRUE(waitUntil([&] { return hub.demoRunning() == timer; }));
            layOutNow();  // the chip's change
            ASSERT_TRUE(b.visibleTags().isEmpty());
            ASSERT_FALSE(b.spinnerShown());
            const TopBarLogic::Bar base = b.arranged().first;
            ASSERT_GT(base.tagWanted, 0);
            ASSERT_EQ(base.rightMost, base.right + tagWidth["REC"] + tagWidth["LIVE"] + tagWidth["FTB"] +
                                          b.findChild<Spinner*>()->sizeHint().width() + spacing);
            const std::pair<QString, int> texts[] = {
                {L10n::tr("Einstellungen nicht gespeichert"), base.tagWanted},
                {L10n::tr("Letzte Änderungen gehen verloren"),
                 b.settingsTag()->widthFor(L10n::tr("Letzte Änderungen gehen verloren"))}};
            for (const int width : {1000, 1400, 1920})
                for (const auto& [text, wanted] : texts) {
                    std::optional<Side> side;
                    for (const QStringList& shown : {QStringList{}, QStringList{"REC"}, QStringList{"REC", "LIVE"},
                                                     QStringList{"REC", "LIVE", "FTB"}}) {
                        const std::string row =
                            std::to_string(width) + " " + text.toStdString() + " " + shown.join('+').toStdString();
                        TopBarLogic::Bar bar = base;
                        bar.width = width;
                        bar.tagWanted = wanted;
                        for (const QString& t : shown) bar.right += tagWidth[t];
                        const TopBarLogic::Arrangement a = TopBarLogic::arrange(bar);
                        ++rows;
                        EXPECT_EQ(a.tag.width, wanted) << row << ": the tag is cut";
                        EXPECT_NE(a.tag.side, Side::none) << row;
                        if (!side) side = a.tag.side;
                        EXPECT_EQ(a.tag.side, *side) << row << ": the tag changed sides as the red tags came";
                        const QStringList faults = topbarcheck::arrangementFaults(bar, a);
                        EXPECT_TRUE(faults.isEmpty()) << row << ": " << faults.join(", ").toStdString();
                        if (a.statusText > 0 && a.statusText < bar.statusText) ++statusElided;
                        if (a.statusText == 0) ++statusGone;
                        if (!a.title) ++titleGone;
                        const int centred = bar.margin + (bar.width - 2 * bar.margin - bar.middle) / 2;
                        if (a.middleX != centred) ++clockMoved;
                    }
                }
        }
    }
    // The table reaches each way of giving way.
    std::printf("[ figures ] %d rows: status text elided in %d, gone in %d; title gone in %d; clock moved in %d\n",
                rows, statusElided, statusGone, titleGone, clockMoved);
    EXPECT_GT(statusElided, 0);
    EXPECT_GT(statusGone, 0);
    EXPECT_GT(titleGone, 0);
}

// The real bar at its narrowest with the show timer, every red tag and the
// tag in a language with a long text: the tag whole and clear of every group,
// the status text elided or gone with its whole text in its tooltip; as the
// red tags go and come back while the tag shows, it is placed again, on the
// same side (at 1400 points against the red tags, so placed anew as they come
// and go). Pictures for a look by eye:
// <build>/screenshots/topbar-settings-tag-1000-<language>.png
TEST_F(TopBarWidget, TheSettingsTagFollowsTheRedTagsOnItsSide) {
    TopBar& first = make();
    mixer->connectSimulator();
    ASSERT_TRUE(connectedAndSynced());
    (void)first;
    auto client = connectClient();
    auto redTags = [&](bool on) {
        if (on != mixer->recording()) client->send(on ? "recordStart" : "recordStop", "set");
        client->send("liveStreamOutputEnable", "set", {JV(1), JV(1)});
        client->send("live", "set", {JV(on)});
        if (on != bar->visibleTags().contains("FTB")) client->send("ftb", "set");
        return waitUntil([&] { return bar->visibleTags().size() == (on ? 3 : 0); }, 5000);
    };
    // At 1000 points the tag stands left of the clock, at 1400 against the
    // red tags, which move it as they come and go.
    for (const auto& [lang, width] : std::vector<std::pair<Lang, int>>{{Lang::de, 1000},
                                                                       {Lang::en, 1000},
                                                                       {Lang::fr, 1000},
                                                                       {Lang::es, 1000},
                                                                       {Lang::ru, 1000},
                                                                       {Lang::zh, 1000},
                                                                       {Lang::de, 1400},
                                                                       {Lang::ru, 1400}}) {
        SCOPED_TRACE(LangInfo::code(lang).toStdString() + " " + std::to_string(width));
        L10n::set(lang);
        bar = std::make_unique<TopBar>(mixer.get(), &hub);
        bar->resize(width, 52);
        bar->show();
        ASSERT_TRUE(hub.demoRunning());
        ASSERT_TRUE(redTags(false));  // the tag comes before them
        bar->setSettingsNote(Settings::problemText(SettingsProblem::locked));
        std::optional<bool> leftOfClock;
        for (const bool on : {true, false, true}) {
            ASSERT_TRUE(redTags(on)) << bar->visibleTags().join(',').toStdString();
            layOutNow();
            Capsule* tag = bar->settingsTag();
            ASSERT_TRUE(tag->isVisible());
            EXPECT_EQ(tag->shownText(), tag->text()) << on;
            EXPECT_LE(tag->widthFor(tag->shownText()), tag->width());
            for (QWidget* group : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (group == tag || !group->isVisible()) continue;
                EXPECT_FALSE(group->geometry().intersects(tag->geometry()))
                    << on << " " << group->metaObject()->className();
            }
            const bool left = tag->x() < bar->clock()->mapTo(bar.get(), QPoint()).x();
            if (!leftOfClock) leftOfClock = left;
            EXPECT_EQ(left, *leftOfClock) << "the tag changed sides as the red tags " << (on ? "came" : "went");
            EXPECT_TRUE(bar->statusShownText().isEmpty() || bar->statusShownText() == bar->statusText() ||
                        bar->statusShownText().endsWith(QChar(0x2026)))
                << bar->statusShownText().toStdString();
            EXPECT_TRUE(bar->statusToolTip().startsWith(bar->statusText()));
        }
        if (width == 1000)
            layoutcheck::savePicture(
                bar->grab(),
                layoutcheck::shotDir() + QStringLiteral("/topbar-settings-tag-1000-%1.png").arg(LangInfo::code(lang)));
    }
    L10n::set(Lang::de);
}

// The settings tag's texts in every language: whole when held to the width
// the tag asks for, elided one point narrower, and never drawn wider than it
// is held to; one measure sizes the tag and decides the cut.
TEST(SettingsTag, WholeAtTheWidthItAsksForInEveryLanguage) {
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        for (const QString& text :
             {L10n::tr("Einstellungen nicht gespeichert"), L10n::tr("Letzte Änderungen gehen verloren")}) {
            SCOPED_TRACE(text.toStdString());
            StatusTag tag(text);
            const int wanted = tag.widthFor(text);
            for (const int held : {wanted, wanted - 1, wanted / 2, 30}) {
                tag.setMaxWidth(held);
                EXPECT_EQ(tag.shownText() == text, held >= wanted) << held << ": " << tag.shownText().toStdString();
                EXPECT_LE(tag.sizeHint().width(), held) << tag.shownText().toStdString();
                // The text as the capsule draws it fits inside its padding.
                EXPECT_LE(QFontMetricsF(tag.font()).horizontalAdvance(tag.shownText()), held - 14 + 0.001);
            }
        }
    }
    L10n::set(Lang::de);
}

TEST_F(TopBarWidget, CompactLayout) {
    TopBar& b = make();
    EXPECT_EQ(b.height(), 52);
    EXPECT_TRUE(b.productTitleShown());
    EXPECT_TRUE(b.reReadShown());
    EXPECT_FALSE(b.clock()->isCompact());
    b.setCompact(true);
    EXPECT_EQ(b.height(), 44);
    EXPECT_FALSE(b.productTitleShown());
    EXPECT_FALSE(b.reReadShown());
    EXPECT_TRUE(b.clock()->isCompact());
    b.setCompact(false);
    EXPECT_EQ(b.height(), 52);
    EXPECT_TRUE(b.reReadShown());
}

TEST_F(TopBarWidget, ShadowFallsOverTheAreaBelow) {
    QWidget window;
    window.resize(900, 400);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 52, 900, 348);
    const auto made = makeMixer(MixerDeps::fromEnvironment());
    MixerFace& m = *made;
    auto* b = new TopBar(&m, &hub, &window);
    b->setGeometry(0, 0, 900, 52);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(b->shadow(), nullptr);
    EXPECT_EQ(b->shadow()->parentWidget(), &window);
    EXPECT_EQ(b->shadow()->geometry().top(), 52);
    EXPECT_EQ(b->shadow()->width(), 900);
    EXPECT_TRUE(b->shadow()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Stacked above the page area.
    EXPECT_GT(window.children().indexOf(b->shadow()), window.children().indexOf(page));
}

// A language switch shows in the day line at once, in a clock made before the
// switch as in one made after it, without waiting for the next tick.
TEST(ClockView, TheDayLineFollowsALanguageSwitchAtOnce) {
    const auto fixed = [] { return QDateTime(QDate(2020, 12, 15), QTime(9, 30, 0)); };
    L10n::set(Lang::de);
    ClockView before(false);
    before.setClock(fixed);
    EXPECT_EQ(before.dayText(), "Dienstag, 15. Dezember");
    struct Case {
        Lang lang;
        const char* day;
    };
    const Case cases[] = {
        {Lang::en, "Tuesday, December 15"},
        {Lang::fr, "mardi 15 décembre"},
        {Lang::zh, "12月15日星期二"},
        {Lang::de, "Dienstag, 15. Dezember"},
    };
    for (const Case& c : cases) {
        L10n::set(c.lang);
        EXPECT_EQ(before.dayText(), QString::fromUtf8(c.day)) << LangInfo::code(c.lang).toStdString();
        ClockView after(false);
        after.setClock(fixed);
        EXPECT_EQ(after.dayText(), QString::fromUtf8(c.day)) << LangInfo::code(c.lang).toStdString();
    }
    EXPECT_EQ(before.timeText(), "09:30:00");
    L10n::set(Lang::en);
}

TEST(ClockView, TicksOnEveryFullSecondAndShowsTheDayUnlessCompact) {
    ClockView clock(false);
    clock.setClock([] { return QDateTime(QDate(2020, 12, 15), QTime(9, 30, 0)); });
    EXPECT_EQ(clock.timeText(), "09:30:00");
    EXPECT_FALSE(clock.dayText().isEmpty());
    const QSize wide = clock.sizeHint();
    clock.setCompact(true);
    EXPECT_LT(clock.sizeHint().height(), wide.height());
    EXPECT_LT(clock.sizeHint().width(), wide.width());

    clock.setClock({});
    clock.show();
    // Re-armed to just past the next full second.
    EXPECT_GE(clock.nextTickMs(), 0);
    EXPECT_LE(clock.nextTickMs(), 1003);
    QList<QString> shown;
    QObject::connect(&clock, &ClockView::ticked, [&] { shown.append(clock.timeText()); });
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 3; }, 6000));
    // One tick per second, each a new second, none skipped.
    for (int i = 1; i < shown.size(); ++i) {
        const QTime a = QTime::fromString(shown[i - 1], "HH:mm:ss");
        const QTime b = QTime::fromString(shown[i], "HH:mm:ss");
        EXPECT_EQ(a.secsTo(b), 1) << shown[i - 1].toStdString() << " -> " << shown[i].toStdString();
    }
    clock.hide();
    EXPECT_EQ(clock.nextTickMs(), -1);
}

}  // namespace
