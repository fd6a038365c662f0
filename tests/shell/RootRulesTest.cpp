// The widget-free rules of the root view and the start-up plan.

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "shell/PageRegistry.h"
#include "shell/RootRules.h"
#include "shell/StartupPlan.h"
#include "support/TestSupport.h"

namespace {

// Pins down the decisions the shell makes without any widget: which page opens first, which pages
// work without a mixer, when the layout turns compact, what is logged, and which steps run at
// start-up. Two tables drive the page and plan rules, one row per case, while the other tests call
// the rules directly. The tests that read the environment or the settings change state shared by
// the whole process, so they set what they need first and clear it again at the end.
struct PaneCase {
    const char* name;
    std::optional<QString> env;
    Pane initial;
    // With no stored address, the page the first appearance switches to.
    std::optional<Pane> withoutAddress;
};

class InitialPane : public ::testing::TestWithParam<PaneCase> {};

// Two rules meet here. The text of the variable picks the page by exact match, falling back to the
// Master page, while its mere presence stops the switch to Setup when no address is stored. For
// "Protokoll " with its trailing space, nothing matches, so the page is Pane::panel, yet
// firstAppearance still returns nothing because the variable is there.
TEST_P(InitialPane, FollowsTavinorPaneExactly) {
    const PaneCase& c = GetParam();
    EXPECT_EQ(RootRules::initialPane(c.env), c.initial);
    EXPECT_EQ(RootRules::firstAppearance(QString(), c.env.has_value()), c.withoutAddress);
    // A stored address never sends the first appearance anywhere.
    EXPECT_EQ(RootRules::firstAppearance(QStringLiteral("10.0.0.5"), c.env.has_value()), std::nullopt);
}

// The name of each row becomes part of the test's name, where GoogleTest takes only letters,
// digits and underscores; hence "trailingSpace" in one word. The "emptyValue" row holds an empty
// string inside the optional, which counts as present, unlike the nullopt of "absent".
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialPane,
    ::testing::Values(PaneCase{"absent", std::nullopt, Pane::panel, Pane::setup},
                      PaneCase{"console", QStringLiteral("Protokoll"), Pane::console, std::nullopt},
                      PaneCase{"io", QStringLiteral("Ein-/Ausgänge"), Pane::io, std::nullopt},
                      PaneCase{"setup", QStringLiteral("Setup"), Pane::setup, std::nullopt},
                      PaneCase{"compose", QStringLiteral("MultiSource & Farben"), Pane::compose, std::nullopt},
                      PaneCase{"lowerCase", QStringLiteral("protokoll"), Pane::panel, std::nullopt},
                      PaneCase{"trailingSpace", QStringLiteral("Protokoll "), Pane::panel, std::nullopt},
                      PaneCase{"caseName", QStringLiteral("console"), Pane::panel, std::nullopt},
                      PaneCase{"emptyValue", QString(), Pane::panel, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RootRules, EnvironmentPresenceCountsEvenWhenEmpty) {
    qunsetenv("TAVINOR_PANE");
    EXPECT_EQ(RootRules::paneFromEnvironment(), std::nullopt);
    qputenv("TAVINOR_PANE", "");
    // Compared with an empty string, not nullopt: the optional must hold a value even though the
    // text has no characters.
    EXPECT_EQ(RootRules::paneFromEnvironment(), QString());
    qputenv("TAVINOR_PANE", "Ein-/Ausgänge");
    EXPECT_EQ(RootRules::paneFromEnvironment(), QStringLiteral("Ein-/Ausgänge"));
    // The environment belongs to the process, so a value left here would reach later tests.
    qunsetenv("TAVINOR_PANE");
}

TEST(RootRules, OnlyEightPagesNeedALiveSwitcher) {
    // Checked against every case of Pane, so a page added later must work without a link or be
    // entered here.
    const QList<Pane> needLink{Pane::compose, Pane::transition, Pane::layers, Pane::key,
                               Pane::dsk,     Pane::audio,      Pane::media,  Pane::output};
    for (Pane p : PaneInfo::allCases()) {
        SCOPED_TRACE(PaneInfo::rawValue(p).toStdString());
        EXPECT_EQ(RootRules::pageEnabled(p, false), !needLink.contains(p));
        EXPECT_TRUE(RootRules::pageEnabled(p, true));
    }
    // No page chosen is the Master page.
    EXPECT_TRUE(RootRules::pageEnabled(std::nullopt, false));
}

// The limit itself, 700, is no longer compact, and a width of 0 is. The drawer takes 0.8 of the
// width up to 260: 699 would give 559 and is cut to 260.
TEST(RootRules, CompactBelowSevenHundredAndDrawerWidth) {
    EXPECT_TRUE(RootRules::compact(699));
    EXPECT_FALSE(RootRules::compact(700));
    EXPECT_TRUE(RootRules::compact(0));
    EXPECT_EQ(RootRules::drawerWidth(300), 240);  // 0.8 of the area
    EXPECT_EQ(RootRules::drawerWidth(699), 260);  // capped
    // Here share and cap meet: 0.8 of 325 is exactly 260.
    EXPECT_EQ(RootRules::drawerWidth(325), 260);
}

TEST(RootRules, LogLines) {
    using Line = std::pair<QString, QString>;
    EXPECT_EQ(RootRules::pageLine(Pane::io), Line("ui", "page: Ein-/Ausgänge"));
    EXPECT_EQ(RootRules::pageLine(std::nullopt), Line("ui", "page: -"));
    EXPECT_EQ(RootRules::connectedLine(true, false, "192.168.1.20"),
              Line("mixer", "connected = true, simulator = false, address 192.168.1.20"));
    EXPECT_EQ(RootRules::connectedLine(false, true, "127.0.0.1:19110"),
              Line("mixer", "connected = false, simulator = true, address 127.0.0.1:19110"));
    // The first part of the pair changes with the state as well: "synced" when true, but "mixer"
    // when false.
    EXPECT_EQ(RootRules::syncedLine(true), Line("synced", "synced = true"));
    EXPECT_EQ(RootRules::syncedLine(false), Line("mixer", "synced = false"));
}

// ---------------------------------------------------------------- start-up plan

struct PlanCase {
    const char* name;
    StartupInputs in;
    QList<StartupStep> extra;  // after the five fixed steps
};

class Plan : public ::testing::TestWithParam<PlanCase> {};

// The whole list is compared, so a missing, additional or reordered step fails. The requested
// steps come after the fixed ones.
TEST_P(Plan, FixedStepsThenTheRequestedOnesInOrder) {
    const QList<StartupStep> fixed{StartupStep::debugLog, StartupStep::selfTest, StartupStep::webMixer,
                                   StartupStep::ptzMixer, StartupStep::transitionHooks};
    EXPECT_EQ(StartupPlan::steps(GetParam().in), fixed + GetParam().extra);
}

// Inputs not named in a row stay off, so each of the single rows shows one input adding one step.
// The "all" row fills the four by position and is the one that fixes the order of the requested
// steps among themselves.
INSTANTIATE_TEST_SUITE_P(Cases, Plan,
                         ::testing::Values(PlanCase{"nothing", {}, {}},
                                           PlanCase{"web", {.webEnabled = true}, {StartupStep::webStart}},
                                           PlanCase{"timer", {.timerWasConnected = true}, {StartupStep::timerConnect}},
                                           PlanCase{"sim", {.simulator = true}, {StartupStep::simulator}},
                                           PlanCase{"demo", {.msDemo = true}, {StartupStep::msDemo}},
                                           PlanCase{"all",
                                                    {true, true, true, true},
                                                    {StartupStep::webStart, StartupStep::timerConnect,
                                                     StartupStep::simulator, StartupStep::msDemo}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two sources are read differently: a stored flag counts by its value, a variable by being set
// at all. So timerWasConnected stored as false stays off, while TAVINOR_MSDEMO set to "0" turns
// the demo on.
TEST(StartupInputs, ReadFromSettingsAndVariablePresence) {
    Settings::shared().clear();
    qunsetenv("TAVINOR_SIM");
    qunsetenv("TAVINOR_MSDEMO");
    // The baseline: with settings cleared and both variables unset, none of the four inputs may be
    // on.
    StartupInputs none = StartupInputs::current();
    EXPECT_FALSE(none.webEnabled || none.timerWasConnected || none.simulator || none.msDemo);

    Settings::shared().setFlag("webEnabled", true);
    Settings::shared().setFlag("timerWasConnected", false);
    qputenv("TAVINOR_SIM", "");      // present, empty
    qputenv("TAVINOR_MSDEMO", "0");  // any value counts
    StartupInputs some = StartupInputs::current();
    EXPECT_TRUE(some.webEnabled);
    EXPECT_FALSE(some.timerWasConnected);
    EXPECT_TRUE(some.simulator);
    EXPECT_TRUE(some.msDemo);
    qunsetenv("TAVINOR_SIM");
    qunsetenv("TAVINOR_MSDEMO");
    Settings::shared().clear();
}

}  // namespace
