// The top bar against a real mixer: the real switcher link to the simulated
// switcher on a free loopback port, or to a closed port.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "shell/ClockView.h"
#include "shell/TopBar.h"
#include "support/HeldPort.h"
#include "support/SimulatorFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"

using testsupport::SimulatorFixture;
using testsupport::spin;
using testsupport::waitUntil;

namespace {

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

