// The top bar's rules as tables: tags, link dot, status text and tooltip,
// spinner and re-read, the compact threshold and sizes, the placement of the
// three groups, the clock's formats and tick; and the timer hub's demo switch.

#include <gtest/gtest.h>

#include <QTimeZone>

#include "base/L10n.h"
#include "base/Settings.h"
#include "shell/TopBarFaults.h"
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

namespace {

// The three groups of a bar without the settings tag, the status text shown
// whole or not at all.
struct Groups {
    int width = 0;
    int margin = 0;
    int gap = 0;
    int left = 0;
    int middle = 0;
    int right = 0;       // with the status text
    int statusText = 0;  // what the status text adds to the right group (0: none)
};
struct Placement {
    int leftX = 0;
    int middleX = 0;
    int rightX = 0;
    bool statusText = true;  // whether the status text is shown
    friend bool operator==(const Placement&, const Placement&) = default;
};

Placement placeGroups(const Groups& g) {
    TopBarLogic::Bar b;
    b.width = g.width;
    b.margin = g.margin;
    b.gap = g.gap;
    b.left = g.left;
    b.middle = g.middle;
    b.right = g.right - g.statusText;
    b.statusText = b.statusLeast = g.statusText;
    const TopBarLogic::Arrangement a = TopBarLogic::arrange(b);
    return {g.margin, a.middleX, a.rightX, a.statusText > 0 || g.statusText == 0};
}

}  // namespace

TEST(TopBarLayout, ClockStaysCentredWithItsGapAndTheStatusTextGivesWayFirst) {
    struct Case {
        const char* what;
        Groups groups;     // width, margin, gap, left, middle, right (with the status text), status text
        Placement placed;  // leftX, middleX, rightX, status text shown
    };
    const Case cases[] = {
        {"wide, room to spare", {1000, 12, 14, 200, 100, 300, 0}, {12, 450, 688, true}},
        {"right group too wide: pushed left, keeping the gap", {1000, 12, 14, 200, 100, 500, 0}, {12, 374, 488, true}},
        {"left group too wide: pushed right, keeping the gap", {1000, 12, 14, 500, 100, 100, 0}, {12, 526, 888, true}},
        {"both too wide: the left group wins", {1000, 12, 14, 450, 100, 450, 0}, {12, 476, 538, true}},
        {"compact, the tags fit with the text", {640, 8, 14, 150, 90, 240, 70}, {8, 275, 392, true}},
        {"compact, exactly the gap left: the text stays", {640, 8, 14, 150, 90, 253, 70}, {8, 275, 379, true}},
        {"compact, REC LIVE FTB SIM: the text gives way, the clock stays centred",
         {640, 8, 14, 150, 90, 300, 70},
         {8, 275, 402, false}},
        {"compact, even without the text too wide: pushed, keeping the gap",
         {640, 8, 14, 150, 90, 380, 70},
         {8, 218, 322, false}},
        {"pushed right by the left group into the right one: the text gives way",
         {640, 8, 14, 300, 90, 250, 70},
         {8, 322, 452, false}},
        {"pushed right by the left group, still clear of the right one",
         {640, 8, 14, 300, 90, 200, 70},
         {8, 322, 432, true}},
    };
    for (const Case& c : cases) {
        const Placement p = placeGroups(c.groups);
        EXPECT_EQ(p, c.placed) << c.what << ": got " << p.leftX << " " << p.middleX << " " << p.rightX << " "
                               << p.statusText;
        // The clock never comes closer than the gap to the right group it was kept clear of.
        const int right = c.groups.right - (p.statusText ? 0 : c.groups.statusText);
        if (c.groups.left + c.groups.middle + right + 2 * c.groups.gap + 2 * c.groups.margin <= c.groups.width) {
            EXPECT_GE(p.rightX - (p.middleX + c.groups.middle), c.groups.gap) << c.what;
        }
    }
    EXPECT_EQ(TopBarLogic::groupGap(TopBarLogic::metrics(true)), 14);
}

// The settings tag takes its room from what matters least on air: the status
// text (elided, then gone), then the product title, then the clock's centre;
// it is cut only when nothing else is left to give, and never stands over a
// group, a left group reaching past the clock's centre included.
TEST(TopBarLogic, TheSettingsTagTakesItsRoomFromWhatMattersLeastFirst) {
    using TopBarLogic::Arrangement;
    using TopBarLogic::Bar;
    using Side = TopBarLogic::TagPlacement::Side;
    struct Case {
        const char* what;
        // width, margin, gap, spacing, left, title, middle, right, rightMost,
        // statusText, statusLeast, tagWanted, tagLeast
        Bar bar;
        Arrangement arranged;  // middleX, rightX, title, statusText, tag {side, x, width}
    };
    const Case cases[] = {
        {"room for all: against the right group, nothing gives way",
         {1400, 12, 14, 10, 150, 90, 270, 200, 300, 80, 40, 190, 50},
         {565, 1108, true, 80, {Side::right, 908, 190}}},
        {"the status text elided for the tag",
         {1000, 12, 14, 10, 150, 90, 120, 150, 150, 80, 40, 190, 50},
         {440, 774, true, 64, {Side::right, 574, 190}}},
        {"the status text gone for the tag",
         {1000, 12, 14, 10, 150, 90, 120, 200, 200, 80, 40, 190, 50},
         {440, 788, true, 0, {Side::right, 588, 190}}},
        {"timer and every red tag: the title gives way, the clock moves a little, the tag on the left",
         {1000, 12, 14, 10, 142, 90, 269, 279, 305, 70, 40, 194, 50},
         {372, 655, false, 54, {Side::left, 164, 194}}},
        {"nothing else left: the tag cut to the rest",
         {1000, 12, 14, 10, 142, 90, 269, 400, 400, 70, 40, 194, 50},
         {305, 588, false, 0, {Side::left, 164, 127}}},
        {"not even its least: no tag, the groups as without it",
         {1000, 12, 14, 10, 142, 90, 269, 500, 500, 70, 40, 194, 50},
         {205, 488, false, 0, {}}},
        {"a left group reaching past the clock's centre: the tag after the pushed clock",
         {1400, 12, 14, 10, 700, 0, 200, 100, 100, 0, 0, 150, 50},
         {726, 1288, false, 0, {Side::right, 1128, 150}}},
        {"no tag", {1000, 12, 14, 10, 150, 90, 120, 200, 300, 80, 40, 0, 0}, {440, 708, true, 80, {}}},
    };
    for (const Case& c : cases) {
        const Arrangement a = TopBarLogic::arrange(c.bar);
        EXPECT_EQ(a, c.arranged) << c.what << ": got " << a.middleX << " " << a.rightX << " " << a.title << " "
                                 << a.statusText << " " << int(a.tag.side) << " " << a.tag.x << " " << a.tag.width;
        const QStringList faults = topbarcheck::arrangementFaults(c.bar, a);
        EXPECT_TRUE(faults.isEmpty()) << c.what << ": " << faults.join(", ").toStdString();
    }
}

TEST(ClockFormat, TwentyFourHourTimeAndDayLinePerLanguage) {
    const QDateTime t(QDate(2020, 12, 15), QTime(21, 5, 9), QTimeZone::utc());
    // German keeps its fixed pattern; every other language shows the locale's
    // own long date, without the year.
    struct Case {
        Lang lang;
        const char* day;
    };
    const Case cases[] = {
        {Lang::de, "Dienstag, 15. Dezember"},  {Lang::en, "Tuesday, December 15"}, {Lang::fr, "mardi 15 décembre"},
        {Lang::es, "martes, 15 de diciembre"}, {Lang::ru, "вторник, 15 декабря"},  {Lang::zh, "12月15日星期二"},
    };
    for (const Case& c : cases) {
        const ClockFormat f(c.lang, QLocale(LangInfo::code(c.lang)));
        EXPECT_EQ(f.time(t), "21:05:09") << LangInfo::code(c.lang).toStdString();
        EXPECT_EQ(f.day(t), QString::fromUtf8(c.day)) << LangInfo::code(c.lang).toStdString();
        EXPECT_FALSE(f.day(t).contains(QStringLiteral("2020"))) << LangInfo::code(c.lang).toStdString();
    }
    // One shared pair per language, made once; the current one follows the language.
    EXPECT_EQ(&ClockFormat::of(Lang::fr), &ClockFormat::of(Lang::fr));
    EXPECT_NE(&ClockFormat::of(Lang::fr), &ClockFormat::of(Lang::de));
    L10n::set(Lang::de);
    EXPECT_EQ(ClockFormat::current().day(t), QString::fromUtf8("Dienstag, 15. Dezember"));
    L10n::set(Lang::en);
    EXPECT_EQ(ClockFormat::current().day(t), "Tuesday, December 15");
}

TEST(ClockFormat, YearAndItsJoiningWordsLeaveTheLongDate) {
    struct Case {
        const char* pattern;
        const char* without;
    };
    const Case cases[] = {
        {"dddd, MMMM d, yyyy", "dddd, MMMM d"},                // year last, joined by a comma
        {"dddd, d 'de' MMMM 'de' yyyy", "dddd, d 'de' MMMM"},  // joined by a quoted word
        {"dddd, d MMMM yyyy 'г'.", "dddd, d MMMM"},            // a suffix of its own
        {"yyyy年M月d日dddd", "M月d日dddd"},                    // year first with its sign
        {"d MMMM yyyy, dddd", "d MMMM, dddd"},                 // year in the middle
        {"dddd d MMMM", "dddd d MMMM"},                        // no year
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockFormat::withoutYear(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.without)) << c.pattern;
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
