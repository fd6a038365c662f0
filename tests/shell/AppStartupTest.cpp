// The application object: its stores, the window, the start-up steps when the
// window is first shown, the menu "Mischer" and the appearance. The Mixer runs
// on the real link; the simulator it starts (TAVINOR_SIM) listens on a free
// loopback port. Also renders the whole window for a look by eye:
// <build>/screenshots/app-window-<dark|light>.png

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "base/L10n.h"
#include "base/L10nSettings.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/LogBook.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "multisource/MSEditBuffer.h"
#include "multisource/MSPresetStore.h"
#include "ptz/PTZStore.h"
#include "shell/App.h"
#include "shell/ConnectCard.h"
#include "shell/PageList.h"
#include "shell/PageRegistry.h"
#include "shell/SetupPage.h"
#include "shell/TopBar.h"
#include "show/ShowStore.h"
#include "support/LayoutCheck.h"
#include "support/MemorySecretStore.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

const char* const kVariables[] = {"TAVINOR_PANE",     "TAVINOR_SIM",           "TAVINOR_MSDEMO",
                                  "TAVINOR_SELFTEST", "TAVINOR_SELFTEST_SOAK", "TAVINOR_PTZSEARCH"};

class AppStartup : public testsupport::SimulatorFixture {
protected:
    void SetUp() override {
        Settings::shared().clear();
        for (const char* v : kVariables) qunsetenv(v);
        L10n::set(Lang::en);
        SimulatorFixture::SetUp();
        ASSERT_TRUE(logDir.isValid());
        DebugLog::shared().resetForTesting(logDir.path());
    }
    void TearDown() override {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const char* v : kVariables) qunsetenv(v);
        L10n::set(Lang::en);
        SimulatorFixture::TearDown();
        Settings::shared().clear();
    }

    // Deps whose Mixer uses the real link and this test's simulator; the
    // start-up inputs come from the settings and the environment.
    TavinorApp::Deps deps() {
        TavinorApp::Deps d;
        d.makeMixer = [this] {
            MixerDeps md;
            md.link = std::make_unique<DuRazizaLinkPort>(testsupport::quickLinkTiming());
            md.simulatorPort = 0;
            md.startSimulator = [this](quint16) -> quint16 {
                if (!sim->isServing()) sim->start();
                return sim->port();
            };
            md.stopSimulator = [this] { sim->stop(); };
            return makeMixer(std::move(md));
        };
        // The web remote listens on a free loopback port and keeps its key in memory.
        d.makeWeb = [this] {
            WebRemote::Options o;
            o.ports = {0};
            o.listenAddress = QHostAddress::LocalHost;
            o.secrets = &secrets;
            return std::make_unique<WebRemote>(o);
        };
        d.runSelfTest = [this](MixerFace& m) { selfTestRuns.append(&m); };
        d.storeMade = [this](QObject* store) { made.append(QString::fromLatin1(store->metaObject()->className())); };
        RootView::Options root = RootView::Options::fromEnvironment();
        root.setup.search = false;  // never browse the network from a test
        d.root = root;
        return d;
    }
    TavinorApp& makeApp(TavinorApp::Deps d) {
        app = std::make_unique<TavinorApp>(std::move(d));
        return *app;
    }
    TavinorApp& makeApp() { return makeApp(deps()); }

    static bool isConnected(const MixerFace& m) { return m.link().kind() == LinkState::Kind::connected; }

    QString debugLog() {
        DebugLog::shared().flush();
        QFile f(DebugLog::shared().file());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static QString shotDir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }

    QTemporaryDir logDir;
    testsupport::MemorySecretStore secrets;
    QStringList made;
    QList<MixerFace*> selfTestRuns;
    std::unique_ptr<TavinorApp> app;
};

const QList<StartupStep> kFixedSteps{StartupStep::debugLog, StartupStep::selfTest, StartupStep::webMixer,
                                     StartupStep::ptzMixer, StartupStep::transitionHooks};

// ---------------------------------------------------------------- stores and window

TEST_F(AppStartup, StoresInOrderAndOneWindow) {
    TavinorApp& a = makeApp();
    EXPECT_EQ(made, (QStringList{"Mixer", "PTZStore", "WebRemote", "TimerHub", "ShowStore", "MSPresetStore",
                                 "MediaUploader"}));
    const AppStores& s = a.stores();
    EXPECT_EQ(s.mixer, &a.mixer());
    EXPECT_EQ(s.ptz, &a.ptz());
    EXPECT_EQ(s.web, &a.web());
    EXPECT_EQ(s.timers, &a.timers());
    EXPECT_EQ(s.show, &a.show());
    EXPECT_EQ(s.presets, &a.msPresets());
    EXPECT_EQ(s.uploader, &a.uploader());

    QMainWindow* w = a.window();
    EXPECT_EQ(w->windowTitle(), "NORVALE Tavinor 12");
    EXPECT_EQ(w->size(), QSize(1180, 820));
    EXPECT_EQ(w->minimumSize(), QSize(1000, 620));
    EXPECT_EQ(w->centralWidget(), a.rootView());
    w->show();
    w->resize(600, 400);  // smaller than allowed: no effect below the minimum
    ASSERT_TRUE(waitUntil([&] { return w->width() >= 1000 && w->height() >= 620; }, 2000));
    EXPECT_GE(w->width(), 1000);
    EXPECT_GE(w->height(), 620);
    // Inside the window the root view always has the wide layout.
    EXPECT_FALSE(a.rootView()->isCompact());

    // Nothing connects without a stored address; the web remote has made its
    // key and keeps it in the secret store, not in the settings.
    EXPECT_EQ(a.mixer().link().kind(), LinkState::Kind::off);
    ASSERT_TRUE(waitUntil([&] { return secrets.values.contains("webKey"); }));
    EXPECT_EQ(secrets.values.value("webKey"), a.web().key());
    EXPECT_EQ(a.web().key().size(), 10);
    EXPECT_FALSE(Settings::shared().contains("webKey"));
}

TEST_F(AppStartup, StoredAddressConnectsAtOnce) {
    Settings::shared().setText("address", address());
    TavinorApp& a = makeApp();
    EXPECT_EQ(a.mixer().address(), address());
    ASSERT_TRUE(waitUntil([&] { return a.mixer().synced(); }, 15000));
    a.window()->show();
    EXPECT_EQ(a.rootView()->section(), Pane::panel);  // an address is stored: no Setup
}

// ---------------------------------------------------------------- start-up steps

TEST_F(AppStartup, StepsRunOnceWhenTheWindowIsFirstShown) {
    TavinorApp& a = makeApp();
    MixerFace& m = a.mixer();
    EXPECT_TRUE(a.stepsRun().isEmpty());
    EXPECT_EQ(a.web().mixer(), nullptr);
    EXPECT_EQ(a.ptz().mixer(), nullptr);
    EXPECT_FALSE(a.msPresets().followsTransitions());

    a.window()->show();
    EXPECT_EQ(a.stepsRun(), kFixedSteps);
    EXPECT_EQ(selfTestRuns, QList<MixerFace*>{&m});
    EXPECT_EQ(a.web().mixer(), &m);
    EXPECT_EQ(a.ptz().mixer(), &m);
    EXPECT_TRUE(a.msPresets().followsTransitions());
    // Nothing may start: no web remote, no simulator.
    spin(50);
    EXPECT_FALSE(a.web().running());  // "webEnabled" missing
    EXPECT_FALSE(m.simulated());
    // The debug log started with the language code.
    EXPECT_TRUE(debugLog().contains(", language en, ")) << debugLog().toStdString();
    // First start without an address: the Setup page, logged after the log's header.
    EXPECT_EQ(a.rootView()->section(), Pane::setup);
    const QString log = debugLog();
    ASSERT_TRUE(log.contains("[ui] page: Setup"));
    EXPECT_LT(log.indexOf("==== Tavinor "), log.indexOf("[ui] page: Setup"));

    // Hidden and shown again: nothing runs a second time.
    a.window()->hide();
    a.window()->show();
    EXPECT_EQ(a.stepsRun(), kFixedSteps);
    EXPECT_EQ(selfTestRuns.size(), 1);
    EXPECT_EQ(debugLog().count("==== Tavinor "), 1);
}

TEST_F(AppStartup, TransitionHooksRunAroundCutAndAuto) {
    TavinorApp& a = makeApp();
    a.window()->show();
    MixerFace& m = a.mixer();
    // The preset store follows the transitions; watch the order beside it.
    ASSERT_TRUE(a.msPresets().followsTransitions());
    QStringList order;
    QObject::connect(&m, &MixerFace::transitionStarting, [&] { order << "before"; });
    QObject::connect(&m, &MixerFace::transitionEnded, [&] { order << "after"; });
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    auto client = connectClient();
    m.cut();
    m.autoTransition();
    EXPECT_EQ(order, (QStringList{"before", "after", "before", "after"}));
    // Not connected: the hooks still run, nothing fails.
    m.disconnect();
    m.cut();
    EXPECT_EQ(order.size(), 6);
}

struct StepCase {
    const char* name;
    bool webEnabled;
    bool timerWasConnected;
    const char* sim;  // TAVINOR_SIM value, null: absent
    QList<StartupStep> extra;
};

class AppSteps : public AppStartup, public ::testing::WithParamInterface<StepCase> {};

TEST_P(AppSteps, SettingsAndVariablesChooseTheOptionalSteps) {
    const StepCase& c = GetParam();
    if (c.webEnabled) Settings::shared().setFlag("webEnabled", true);
    if (c.timerWasConnected) Settings::shared().setFlag("timerWasConnected", true);
    if (c.sim) qputenv("TAVINOR_SIM", c.sim);
    TavinorApp& a = makeApp();
    a.window()->show();
    EXPECT_EQ(a.stepsRun(), kFixedSteps + c.extra);
    if (c.webEnabled) {
        EXPECT_TRUE(waitUntil([&] { return a.web().running() && a.web().port() != 0; }));
    }
    EXPECT_EQ(a.mixer().simulated(), c.sim != nullptr);
    if (c.sim) {
        ASSERT_TRUE(waitUntil([&] { return a.mixer().synced(); }, 15000));
        EXPECT_EQ(a.mixer().address(), address());
    } else {
        spin(50);  // nothing may start: no address, no connection
        EXPECT_EQ(a.mixer().link().kind(), LinkState::Kind::off);
    }
    EXPECT_EQ(a.web().running(), c.webEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppSteps,
    ::testing::Values(StepCase{"none", false, false, nullptr, {}},
                      StepCase{"web", true, false, nullptr, {StartupStep::webStart}},
                      StepCase{"timer", false, true, nullptr, {StartupStep::timerConnect}},
                      StepCase{"simEmptyValue", false, false, "", {StartupStep::simulator}},
                      StepCase{"simAndWeb", true, false, "1", {StartupStep::webStart, StartupStep::simulator}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppStartup, MultiSourceDemoRunsOnceTwoAndAHalfSecondsLater) {
    qputenv("TAVINOR_SIM", "");
    qputenv("TAVINOR_MSDEMO", "");
    TavinorApp& a = makeApp();
    MixerFace& m = a.mixer();
    // Listening before the window shows: on a loaded machine the read-out can
    // take longer than the demo's 2.5 s.
    auto client = connectClient();
    // The demo's wait starts while the window shows: its least time counts
    // from before.
    QElapsedTimer shown;
    shown.start();
    a.window()->show();
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    // Three layouts written and stored, then the first opened for editing
    // (and, MultiSource not on program, written again).
    int writes = 0;
    qint64 firstAt = -1;
    auto onSize = [&] {
        client->pump();
        for (const Cmd& c : client->received.mid(client->taken))
            if (c.id == "multiSourceWindowSize" && c.type == "pus") {
                ++writes;
                if (firstAt < 0) firstAt = shown.elapsed();
            }
        client->forget();
    };
    MSPresetStore& presets = a.msPresets();
    ASSERT_TRUE(waitUntil(
        [&] {
            onSize();
            return presets.presets().size() == 3 && MSEditBuffer::of(m).draft().has_value() && writes >= 5;
        },
        10000));
    EXPECT_GE(firstAt, 2400);
    QStringList names;
    for (const MSPreset& p : presets.presets()) names << p.name;
    EXPECT_EQ(names, (QStringList{"Speaker left", "Speaker right", "Full screen"}));
    EXPECT_EQ(presets.selectedID(), presets.presets().first().id);
    EXPECT_EQ(presets.presets()[2].values.value("multiSourceWindowSize#0"), QList<JV>{JV(100)});
    // "Speaker left" stands on the switcher.
    ASSERT_TRUE(waitUntil([&] { return m.val("multiSourceWindowXPosition", 0).value(0).asInt() == -8; }));
    EXPECT_EQ(m.val("multiSourceWindowSize", 1).value(0).asInt(), 26);
    // Once only.
    spin(500);  // the push after the presets' arrival has gone out
    onSize();
    const int settled = writes;
    spin(3000);  // nothing more may go out: once only
    onSize();
    EXPECT_EQ(writes, settled);
    EXPECT_EQ(presets.presets().size(), 3);
}

TEST_F(AppStartup, TavinorPaneFromTheEnvironment) {
    qputenv("TAVINOR_PANE", "Keyer");
    TavinorApp& a = makeApp();
    a.window()->show();
    EXPECT_EQ(a.rootView()->section(), Pane::key);  // no address, but the variable is present
    EXPECT_FALSE(a.rootView()->page()->isEnabled());
}

// ---------------------------------------------------------------- menu

TEST_F(AppStartup, ReReadCommandOnlyWhileConnected) {
    TavinorApp& a = makeApp();
    QAction* reRead = a.reReadAction();
    EXPECT_EQ(a.mixerMenu()->title(), "Switcher");  // English: the translated "Mischer"
    EXPECT_EQ(reRead->text(), L10n::tr(Lang::en, "Zustand neu einlesen"));
    EXPECT_EQ(reRead->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(a.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(reRead->isEnabled());

    a.window()->show();
    a.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(a.window()));
    MixerFace& m = a.mixer();
    m.connect(address());
    EXPECT_FALSE(reRead->isEnabled());  // connecting
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    EXPECT_TRUE(reRead->isEnabled());

    // Ctrl+R starts a new full read-out.
    QStringList readOuts;
    QObject::connect(&m.log(), &LogBook::linesChanged, &m, [&] {
        const LogLine& l = m.log().lines().last();
        if (l.dir == "•" && l.text().startsWith("Zustand wird eingelesen (")) readOuts << l.text();
    });
    bool wentFalse = false;
    QObject::connect(&m, &MixerFace::syncedChanged, &m, [&] { wentFalse |= !m.synced(); });
    QTest::keyClick(a.rootView(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(wentFalse);
    EXPECT_TRUE(waitUntil([&] { return readOuts.size() == 1; }, 5000));  // the catalog wave's line
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));

    // Dropped link: disabled again.
    sim->stop();
    ASSERT_TRUE(waitUntil([&] { return !isConnected(m); }, 10000));
    EXPECT_FALSE(reRead->isEnabled());
    QTest::keyClick(a.rootView(), Qt::Key_R, Qt::ControlModifier);
    spin(300);  // nothing may start: no read-out while not connected
    EXPECT_EQ(readOuts.size(), 1);
}

TEST_F(AppStartup, LanguageChangeRetitlesTheMenuAndRebuildsTheWindow) {
    TavinorApp& a = makeApp();
    a.window()->show();
    QPointer<TopBar> bar = a.rootView()->topBar();
    L10n::set(Lang::de);
    EXPECT_EQ(a.mixerMenu()->title(), "Mischer");
    EXPECT_EQ(a.reReadAction()->text(), "Zustand neu einlesen");
    ASSERT_TRUE(waitUntil([&] { return bar.isNull(); }, 3000));
    EXPECT_EQ(a.rootView()->section(), Pane::setup);
    EXPECT_EQ(a.rootView()->builds(), 2);
}

// ---------------------------------------------------------------- appearance

TEST_F(AppStartup, AppearanceSettingAppliesAtStartAndLive) {
    struct Case {
        const char* value;  // null: no setting
        Appearance shown;
    };
    // "system" follows the platform, which the offscreen platform gives as light.
    const Case cases[] = {{nullptr, Appearance::dark},
                          {"light", Appearance::light},
                          {"dark", Appearance::dark},
                          {"Light", Appearance::dark},
                          {"nonsense", Appearance::dark}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        if (c.value)
            Settings::shared().setText("appearance", c.value);
        else
            Settings::shared().remove("appearance");
        app.reset();
        TavinorApp& a = makeApp();
        a.window()->show();
        EXPECT_EQ(Theme::current(), c.shown);
        EXPECT_EQ(Theme::appearanceOf(a.rootView()), c.shown);
    }
    // Live: the setup page's choice changes the window at once.
    Settings::shared().setText("appearance", "light");
    EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(app->rootView()) == Appearance::light; }, 1000));
    Settings::shared().setText("appearance", "dark");
    EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(app->rootView()) == Appearance::dark; }, 1000));
}

// Started with the simulator straight onto Setup: the connection card is made
// before the simulator connects; once it has, the card shows what the link is
// connected to, not "Connected" beside an empty field.
TEST_F(AppStartup, TheSimulatorStraightOntoSetupShowsItsAddressInTheCard) {
    qputenv("TAVINOR_SIM", "");
    qputenv("TAVINOR_PANE", "Setup");
    TavinorApp& a = makeApp();
    a.window()->show();
    ASSERT_EQ(a.rootView()->section(), Pane::setup);
    ASSERT_TRUE(waitUntil([&] { return a.mixer().synced(); }, 15000));
    auto* setup = qobject_cast<SetupPage*>(a.rootView()->page());
    ASSERT_NE(setup, nullptr);
    ConnectCard* card = setup->connectCard();
    EXPECT_EQ(card->statusLabel()->text(), "Connected");
    EXPECT_EQ(card->addressField()->text(), address());
    EXPECT_TRUE(card->connectButton()->isEnabled());
    EXPECT_TRUE(card->disconnectButton()->isVisible());
}

// ---------------------------------------------------------------- screenshots

// The window at its opening size, the Master page and Setup, in both
// appearances; a page that needs the switcher while it is not connected; and
// the drawer of a narrow root view. Each is laid out cleanly (no text cut, no
// control outside its card or the window, none on top of another) and saved
// for a look by eye: <build>/screenshots/app-window-*.png, app-root-compact-*.png
TEST_F(AppStartup, WindowScreenshots) {
    qputenv("TAVINOR_SIM", "");
    Settings::shared().setFlag("sidebarOpen", true);
    TavinorApp& a = makeApp();
    a.window()->show();
    ASSERT_TRUE(waitUntil([&] { return a.mixer().synced(); }, 15000));
    layoutcheck::Options options;
    options.handPlaced = {a.rootView()->topBar()};
    // The appearance applied to the window, then its layout settled.
    auto look = [&](const char* appearance) {
        Settings::shared().setText("appearance", appearance);
        const Appearance want = QByteArray(appearance) == "dark" ? Appearance::dark : Appearance::light;
        EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(a.window()) == want; })) << appearance;
        layoutcheck::settle();
    };
    for (Pane p : {Pane::panel, Pane::setup}) {
        a.rootView()->setSection(p);
        for (const char* appearance : {"dark", "light"}) {
            look(appearance);
            const char* page = p == Pane::setup ? "setup" : "master";
            EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(a.window(), options))) << page << ' ' << appearance;
            const QString name = QStringLiteral("%1/app-window-%2-%3.png").arg(shotDir(), appearance, page);
            EXPECT_TRUE(a.window()->grab().save(name)) << name.toStdString();
        }
    }
    // A page that needs the switcher, while it is not connected: shown, dimmed
    // and taking no input.
    a.mixer().disconnect();
    ASSERT_TRUE(waitUntil([&] { return !isConnected(a.mixer()); }, 5000));
    a.rootView()->setSection(Pane::audio);
    look("dark");
    EXPECT_TRUE(a.rootView()->page()->isVisible());
    EXPECT_FALSE(a.rootView()->page()->isEnabled());
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(a.window(), options)));
    EXPECT_TRUE(a.window()->grab().save(shotDir() + "/app-window-dark-offline.png"));
    // The drawer of a narrow root view, once it has slid in.
    RootView::Options o;
    o.pane = QStringLiteral("Keyer");
    o.setup.search = false;
    RootView narrow(a.stores(), o);
    narrow.resize(680, 560);
    narrow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow));
    ASSERT_TRUE(waitUntil([&] { return narrow.isCompact(); }));
    narrow.toggleSidebar();
    ASSERT_TRUE(narrow.drawerOpen());
    QWidget* panel = narrow.drawerList()->parentWidget();
    ASSERT_TRUE(waitUntil([&] { return narrow.drawerOverlay()->isVisible() && panel->x() == 0; }, 3000));
    layoutcheck::settle();
    layoutcheck::Options drawer;
    drawer.handPlaced = {narrow.topBar()};
    // The page under the scrim is covered on purpose: only the drawer is looked at.
    EXPECT_TRUE(layoutcheck::clean(layoutcheck::check(panel, drawer)));
    EXPECT_TRUE(narrow.grab().save(shotDir() + "/app-root-compact-drawer-dark.png"));
}

// Every page in the window at 1000 × 700 and at its real minimum of
// 1000 × 620, as the operator sees it, in four languages and both
// appearances: no text cut, no control outside its card or the window, no two
// controls on top of each other. One case per height and language (each a
// window of its own, with the time of a case however busy the machine is).
// The language is switched as the Setup page does (the window rebuilds its
// content), the appearance in place:
// <build>/screenshots/app-<page>-<appearance>-<lang>.png (700 high) and
// app-620-<page>-<appearance>-<lang>.png.
struct PagesRoom {
    int height;
    Lang lang;
};

void PrintTo(const PagesRoom& r, std::ostream* os) { *os << r.height << ' ' << LangInfo::code(r.lang).toStdString(); }

class AppPages : public AppStartup, public ::testing::WithParamInterface<PagesRoom> {};

TEST_P(AppPages, EveryPageFitsTheSmallestWindowInFourLanguagesAndBothAppearances) {
    const int height = GetParam().height;
    const Lang lang = GetParam().lang;
    qputenv("TAVINOR_SIM", "");
    Settings::shared().setFlag("sidebarOpen", true);
    TavinorApp& a = makeApp();
    QMainWindow* w = a.window();
    w->resize(layoutcheck::minimumWindowWidth, layoutcheck::minimumWindowHeight);
    w->show();
    ASSERT_TRUE(waitUntil([&] { return a.mixer().synced(); }, 30000));
    ASSERT_EQ(w->size(), QSize(layoutcheck::minimumWindowWidth, layoutcheck::minimumWindowHeight));
    w->resize(layoutcheck::minimumWindowWidth, height);
    layoutcheck::settle();
    ASSERT_EQ(w->size(), QSize(layoutcheck::minimumWindowWidth, height));
    auto switchTo = [&](Lang to) {
        const int builds = a.rootView()->builds();
        L10n::set(to);
        Settings::shared().set(L10nSettings::lang, LangInfo::code(to));
        ASSERT_TRUE(waitUntil([&] { return a.rootView()->builds() > builds; }, 15000))
            << LangInfo::code(to).toStdString();
    };
    // The window starts in English: English is reached from German.
    if (lang == Lang::en) {
        ASSERT_NO_FATAL_FAILURE(switchTo(Lang::de));
    }
    ASSERT_NO_FATAL_FAILURE(switchTo(lang));
    QStringList findings;
    for (const Pane pane : PaneInfo::allCases()) {
        a.rootView()->setSection(pane);
        layoutcheck::settle();
        // The screenshot tests check a page in no more room than it has
        // here (the menu bar's height follows the language's font).
        const QSize room = a.rootView()->page()->size();
        EXPECT_EQ(room.width(), layoutcheck::pageArea(height).width());
        EXPECT_GE(room.height(), layoutcheck::pageArea(height).height());
        if (lang == Lang::zh) {
            EXPECT_EQ(room.height(), layoutcheck::pageArea(height).height());
        }
        layoutcheck::Options options;
        options.handPlaced = {a.rootView()->topBar()};
        const QString name = PaneInfo::rawValue(pane);
        const QString slug = name.toLower().replace(QRegularExpression(QStringLiteral("[^[:alnum:]]+")), "-");
        for (const QString& appearance : layoutcheck::appearances()) {
            Settings::shared().setText("appearance", appearance);
            layoutcheck::settle();
            for (const QString& f : layoutcheck::check(w, options))
                findings.append(QStringLiteral("%1 %2 %3 %4: %5")
                                    .arg(QString::number(height), LangInfo::code(lang), appearance, name, f));
            const QString prefix =
                height == layoutcheck::minimumWindowHeight ? QStringLiteral("app") : QStringLiteral("app-620");
            const QString file =
                QStringLiteral("%1/%2-%3-%4-%5.png").arg(shotDir(), prefix, slug, appearance, LangInfo::code(lang));
            EXPECT_TRUE(layoutcheck::savePicture(w->grab(), file)) << file.toStdString();
        }
    }
    EXPECT_TRUE(layoutcheck::clean(findings));
}

std::vector<PagesRoom> pagesRooms() {
    std::vector<PagesRoom> rooms;
    for (const int height : {layoutcheck::minimumWindowHeight, layoutcheck::shortestWindowHeight})
        for (const Lang lang : layoutcheck::languages()) rooms.push_back({height, lang});
    return rooms;
}

INSTANTIATE_TEST_SUITE_P(Rooms, AppPages, ::testing::ValuesIn(pagesRooms()),
                         [](const ::testing::TestParamInfo<PagesRoom>& info) {
                             return "h" + std::to_string(info.param.height) + "_" +
                                    LangInfo::code(info.param.lang).toStdString();
                         });

}  // namespace
