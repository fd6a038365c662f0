// The top bar's rules as tables: tags, link dot, status text and tooltip,
// spinner and re-read, the compact threshold and sizes, the placement of the
// three groups, the clock's formats and tick; and the timer hub's demo switch.

#include <QTimeZone>
#include <gtest/gtest.h>

#include "base/L10n.h"
#include "base/Settings.h"
#include "shell/TopBarLogic.h"
#include "timers/TimerHub.h"

using TopBarLogic::Snapshot;

namespace {

class TopBarRules : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        L10n::set(Lang::de);
    }
    void TearDown() override {
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
};

TEST_F(TopBarRules, TagsInOrderFromMixerState) {
    struct Case {
        bool recording;
        QList<int> live;
        std::optional<qint64> ftb;
        QStringList tags;
    };
    const Case cases[] = {
        {false, {0, 0, 0}, std::nullopt, {}},
        {true, {0, 0, 0}, std::nullopt, {"REC"}},
        {false, {0, 1, 0}, std::nullopt, {"LIVE"}},
        {false, {2, 3, 0}, std::nullopt, {}},  // only the state 1 is live
        {false, {}, 1, {"FTB"}},
        {false, {}, 0, {}},
        {false, {}, -1, {"FTB"}},
        {true, {1, 1, 1}, 1, {"REC", "LIVE", "FTB"}},
    };
    for (const Case& c : cases) {
        Snapshot s;
        s.recording = c.recording;
        s.liveStates = c.live;
        s.ftbStatus = c.ftb;
        EXPECT_EQ(TopBarLogic::tags(s), c.tags) << c.tags.join(",").toStdString();
    }
    EXPECT_EQ(TopBarLogic::simulatorTag(false), "SIMULATOR");
    EXPECT_EQ(TopBarLogic::simulatorTag(true), "SIM");
}

TEST_F(TopBarRules, LinkDotTextAndTooltipPerState) {
    struct Case {
        LinkState link;
        bool synced;
        DotColor dot;
        QString text;
        QString tooltip;
        bool spinner;
        bool reRead;
    };
    const Case cases[] = {
        {LinkState::connecting("192.168.1.20"), false, DotColor::yellow, "Nicht verbunden",
         "Verbinde mit 192.168.1.20 …", false, false},
        {LinkState::connected("192.168.1.20"), false, DotColor::green, "Verbunden",
         "Verbunden\nGerät: Studio\nIP-Adresse: 192.168.1.20\nFirmware 2.1", true, true},
        {LinkState::connected("192.168.1.20"), true, DotColor::green, "Verbunden",
         "Verbunden\nGerät: Studio\nIP-Adresse: 192.168.1.20\nFirmware 2.1", false, true},
        {LinkState::retrying("10.0.0.9:19110", "Verbindung abgelehnt"), false, DotColor::orange, "Nicht verbunden",
         "10.0.0.9:19110: Verbindung abgelehnt – neuer Versuch läuft", false, false},
        {LinkState::off(), false, DotColor::gray, "Nicht verbunden", "Nicht verbunden", false, false},
    };
    for (const Case& c : cases) {
        Snapshot s;
        s.link = c.link;
        s.synced = c.synced;
        s.deviceTitle = "Studio";
        s.version = "2.1";
        EXPECT_EQ(TopBarLogic::dotColor(c.link), c.dot) << c.tooltip.toStdString();
        EXPECT_EQ(TopBarLogic::statusText(c.link), c.text);
        EXPECT_EQ(TopBarLogic::fullText(s), c.tooltip);
        EXPECT_EQ(TopBarLogic::showSpinner(s), c.spinner) << c.tooltip.toStdString();
        EXPECT_EQ(TopBarLogic::reReadEnabled(c.link), c.reRead);
    }
}

TEST_F(TopBarRules, ConnectedTooltipLines) {
    Snapshot s;
    s.link = LinkState::connected("127.0.0.1:19110");
    s.deviceTitle = "DuRaziza";
    // No firmware: three lines; with the simulator four; with firmware five.
    EXPECT_EQ(TopBarLogic::fullText(s).split('\n').size(), 3);
    s.simulated = true;
    EXPECT_EQ(TopBarLogic::fullText(s), "Verbunden\nGerät: DuRaziza\nIP-Adresse: 127.0.0.1:19110\nSIMULATOR");
    s.version = "1.0.0-sim";
    EXPECT_EQ(TopBarLogic::fullText(s),
              "Verbunden\nGerät: DuRaziza\nIP-Adresse: 127.0.0.1:19110\nFirmware 1.0.0-sim\nSIMULATOR");
}

TEST_F(TopBarRules, TextsAreTranslatedButTheReasonAndSimulatorLineAreNot) {
    L10n::set(Lang::en);
    Snapshot s;
    s.link = LinkState::retrying("10.0.0.9", "Zeitüberschreitung");
    EXPECT_EQ(TopBarLogic::statusText(s.link), "Not connected");
    EXPECT_EQ(TopBarLogic::fullText(s), "10.0.0.9: Zeitüberschreitung – retrying");
    s.link = LinkState::connected("10.0.0.9");
    s.simulated = true;
    s.deviceTitle = "X";
    EXPECT_EQ(TopBarLogic::fullText(s), "Connected\nDevice: X\nIP address: 10.0.0.9\nSIMULATOR");
    EXPECT_EQ(TopBarLogic::statusText(s.link), "Connected");
}

TEST(TopBarLayout, CompactThresholdAndSizes) {
    struct Case {
        int width;
        bool compact;
    };
    for (const Case& c : {Case{699, true}, Case{700, false}, Case{0, true}, Case{1000, false}})
        EXPECT_EQ(TopBarLogic::isCompact(c.width), c.compact) << c.width;
    const auto wide = TopBarLogic::metrics(false);
    const auto compact = TopBarLogic::metrics(true);
    EXPECT_EQ(std::tuple(wide.height, wide.margin, wide.brandSize, wide.clockSize), std::tuple(52, 12, 15, 28));
    EXPECT_EQ(std::tuple(compact.height, compact.margin, compact.brandSize, compact.clockSize),
              std::tuple(44, 8, 12, 18));
    EXPECT_TRUE(wide.productTitle && wide.dayLine && wide.reReadButton);
    EXPECT_FALSE(compact.productTitle || compact.dayLine || compact.reReadButton);
}

TEST(TopBarLayout, MiddleGroupCentredUnlessASideGroupIsTooWide) {
    struct Case {
        int width, margin, left, middle, right;
        int middleX, rightX;
    };
    const Case cases[] = {
        {1000, 12, 200, 100, 300, 450, 688},  // centred
        {1000, 12, 200, 100, 500, 388, 488},  // right group too wide: pushed left
        {1000, 12, 500, 100, 100, 512, 888},  // left group too wide: pushed right
        {640, 8, 150, 90, 250, 275, 382},
    };
    for (const Case& c : cases) {
        const auto p = TopBarLogic::place(c.width, c.margin, c.left, c.middle, c.right);
        EXPECT_EQ(p.leftX, c.margin);
        EXPECT_EQ(p.middleX, c.middleX) << c.width << " " << c.left << " " << c.right;
        EXPECT_EQ(p.rightX, c.rightX);
    }
}

TEST(ClockFormat, TwentyFourHourTimeAndDayLinePerLanguage) {
    const QDateTime t(QDate(2020, 12, 15), QTime(21, 5, 9), QTimeZone::utc());
    struct Case {
        Lang lang;
        const char* day;
    };
    const Case cases[] = {
        {Lang::de, "Dienstag, 15. Dezember"},
        {Lang::en, "Tuesday, 15. December"},
        {Lang::fr, "mardi, 15. décembre"},
        {Lang::es, "martes, 15. diciembre"},
        {Lang::zh, "星期二, 15. 十二月"},
    };
    for (const Case& c : cases) {
        const ClockFormat f(c.lang, QLocale(LangInfo::code(c.lang)));
        EXPECT_EQ(f.time(t), "21:05:09") << LangInfo::code(c.lang).toStdString();
        EXPECT_EQ(f.day(t), QString::fromUtf8(c.day)) << LangInfo::code(c.lang).toStdString();
    }
    // Russian names the month in the form that follows a day.
    const ClockFormat ru(Lang::ru);
    EXPECT_TRUE(ru.day(t).startsWith(QString::fromUtf8("вторник, 15. "))) << ru.day(t).toStdString();
    // The shared pair is made once.
    EXPECT_EQ(&ClockFormat::shared(), &ClockFormat::shared());
}

TEST(ClockFormat, ReArmsJustPastTheNextFullSecond) {
    struct Case {
        qint64 now;
        int wait;
    };
    const Case cases[] = {{1'000'000, 1003}, {1'000'001, 1002}, {1'000'500, 503}, {1'000'999, 4}, {999, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClockFormat::msToNextSecond(c.now), c.wait) << c.now;
        // Landing after the boundary: the second shown at the tick is the next one.
        EXPECT_EQ((c.now + c.wait) / 1000, c.now / 1000 + 1) << c.now;
    }
}

TEST(TimerHub, DemoFollowsTheSimulator) {
    TimerHub hub;
    EXPECT_EQ(hub.status(), "Nicht verbunden");
    EXPECT_FALSE(hub.connected());
    int changes = 0;
    QObject::connect(&hub, &TimerHub::stateChanged, [&] { ++changes; });

    hub.setDemo(false);  // not running: nothing
    EXPECT_EQ(changes, 0);
    hub.setDemo(true);
    EXPECT_TRUE(hub.demoRunning());
    EXPECT_EQ(hub.status(), "Demo (Simulator)");
    EXPECT_EQ(changes, 1);
    hub.setDemo(true);  // already running: nothing
    EXPECT_EQ(changes, 1);
    hub.setDemo(false);
    EXPECT_FALSE(hub.demoRunning());
    EXPECT_FALSE(hub.connected());
    EXPECT_EQ(hub.status(), "Nicht verbunden");
    EXPECT_EQ(changes, 2);
}

TEST(TimerHub, ConnectWithoutASourceStopsTheDemoAndStaysDisconnected) {
    TimerHub hub;
    hub.setDemo(true);
    hub.connect();
    EXPECT_FALSE(hub.demoRunning());
    EXPECT_FALSE(hub.connected());
    EXPECT_FALSE(hub.connecting());
    EXPECT_EQ(hub.status(), "Nicht verbunden");
}

}  // namespace
