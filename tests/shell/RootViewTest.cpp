// The root view against a Mixer on the real link and a simulated switcher on a
// free loopback port: which page opens first, which pages take input while the
// link is down, the sidebar and the drawer, the debug-log lines of page and
// link changes, and the rebuild on a language change.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "connection/ParamIds.h"
#include "multisource/MSPresetStore.h"
#include "pages/Pages.h"
#include "ptz/PTZStore.h"
#include "shell/ClockView.h"
#include "shell/PageList.h"
#include "shell/PageRegistry.h"
#include "shell/RootView.h"
#include "shell/RootViewFixture.h"
#include "shell/TopBar.h"
#include "show/ShowStore.h"
#include "support/LayoutCheck.h"
#include "support/MixerFixture.h"
#include "support/TapLink.h"
#include "support/TestSupport.h"
#include "switcher/BusGrid.h"
#include "switcher/Sections.h"
#include "switcher/SwitcherView.h"
#include "switcher/TransitionSection.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"
#include "widgets/Buttons.h"
#include "widgets/KeyGuard.h"
#include "widgets/PanelButton.h"
#include "widgets/Theme.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace {

// ---------------------------------------------------------------- first page

struct StartCase {
    const char* name;
    std::optional<QString> pane;  // TAVINOR_PANE
    bool addressStored;
    Pane shown;
    const char* pageClass;
    bool logsSetup;  // "page: Setup" in the debug log at start
};

class FirstPage : public RootViewTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FirstPage, FollowsTavinorPaneAndTheStoredAddress) {
    const StartCase& c = GetParam();
    if (c.addressStored) Settings::shared().setText("address", address());
    MixerFace& m = makeMixer();
    if (c.addressStored) {
        // The stored address connects at once, without the root view.
        EXPECT_EQ(m.address(), address());
        ASSERT_TRUE(waitUntil([&] { return isConnected(m); }, 10000));
    }
    newLogLines();
    RootView& r = makeRoot(m, c.pane);
    EXPECT_EQ(r.section(), c.shown);
    EXPECT_EQ(pageClass(r), QString::fromLatin1(c.pageClass));
    EXPECT_EQ(r.sidebar()->section(), c.shown);
    EXPECT_EQ(r.sidebar()->setupButton()->isActive(), c.shown == Pane::setup);
    const QStringList pageLines = matching(newLogLines(), "[ui] page: ");
    if (c.logsSetup) {
        ASSERT_EQ(pageLines.size(), 1) << pageLines.join('\n').toStdString();
        EXPECT_TRUE(pageLines.first().endsWith("[ui] page: Setup"));
    } else {
        EXPECT_TRUE(pageLines.isEmpty()) << pageLines.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPage,
    ::testing::Values(StartCase{"noPaneNoAddress", std::nullopt, false, Pane::setup, "SetupPage", true},
                      StartCase{"noPaneWithAddress", std::nullopt, true, Pane::panel, "SwitcherView", false},
                      StartCase{"console", QStringLiteral("Protokoll"), false, Pane::console, "ConsolePage", false},
                      StartCase{"io", QStringLiteral("Ein-/Ausgänge"), false, Pane::io, "IOPage", false},
                      StartCase{"setupByName", QStringLiteral("Setup"), true, Pane::setup, "SetupPage", false},
                      // Unknown or wrongly cased: the Master page, and Setup does not open
                      // even without an address, because the variable is present.
                      StartCase{"lowerCase", QStringLiteral("protokoll"), false, Pane::panel, "SwitcherView", false},
                      StartCase{"unknown", QStringLiteral("Nirgendwo"), false, Pane::panel, "SwitcherView", false},
                      StartCase{"empty", QString(), false, Pane::panel, "SwitcherView", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- input while not connected

TEST_F(RootViewTest, PagesNeedingTheSwitcherTakeNoInputUntilConnected) {
    MixerFace& m = makeMixer();
    RootView& r = makeRoot(m, QStringLiteral("Übergänge"));
    const QList<Pane> needLink{Pane::compose, Pane::transition, Pane::layers, Pane::key,
                               Pane::dsk,     Pane::audio,      Pane::media,  Pane::output};
    for (Pane p : PaneInfo::allCases()) {
        r.setSection(p);
        EXPECT_EQ(r.page()->isEnabled(), !needLink.contains(p)) << PaneInfo::rawValue(p).toStdString();
        EXPECT_TRUE(r.page()->isVisible());  // shown, only dimmed
    }
    r.setSection(std::nullopt);  // the Master page
    EXPECT_TRUE(r.page()->isEnabled());

    // The page already shown becomes usable the moment the link connects.
    r.setSection(Pane::audio);
    QWidget* audio = r.page();
    EXPECT_FALSE(audio->isEnabled());
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return isConnected(m); }, 10000));
    EXPECT_EQ(r.page(), audio);
    EXPECT_TRUE(audio->isEnabled());
    for (Pane p : PaneInfo::allCases()) {
        r.setSection(p);
        EXPECT_TRUE(r.page()->isEnabled()) << PaneInfo::rawValue(p).toStdString();
    }

    // And unusable again when the link drops.
    r.setSection(Pane::key);
    sim->stop();
    ASSERT_TRUE(waitUntil([&] { return !isConnected(m); }, 10000));
    EXPECT_FALSE(r.page()->isEnabled());
}

// ---------------------------------------------------------------- debug log

TEST_F(RootViewTest, PageChangesAreLogged) {
    MixerFace& m = makeMixer();
    RootView& r = makeRoot(m, QStringLiteral("Protokoll"));
    newLogLines();
    r.setSection(Pane::key);
    r.setSection(Pane::key);                // no change, no line
    r.sidebar()->list()->clearSelection();  // the operator clears the list: the Master page
    EXPECT_EQ(r.section(), std::nullopt);
    EXPECT_EQ(pageClass(r), "SwitcherView");
    r.sidebar()->setupButton()->click();
    const QStringList lines = matching(newLogLines(), "[ui] ");
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith("[ui] page: Keyer"));
    EXPECT_TRUE(lines[1].endsWith("[ui] page: -"));
    EXPECT_TRUE(lines[2].endsWith("[ui] page: Setup"));
}

TEST_F(RootViewTest, LinkChangesAndTheEndOfTheReadOutAreLogged) {
    MixerFace& m = makeMixer();
    makeRoot(m, QStringLiteral("Protokoll"));
    newLogLines();

    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    QStringList lines = newLogLines();
    const QString up = "[mixer] connected = true, simulator = false, address " + address();
    ASSERT_EQ(matching(lines, "connected = ").size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(matching(lines, "connected = ").first().endsWith(up));
    // "synced = true" ends the read-out filter: no line of its own, a summary instead.
    EXPECT_TRUE(matching(lines, "[synced]").isEmpty());
    EXPECT_TRUE(matching(lines, "synced = true").isEmpty());
    const QStringList summary = matching(lines, "[mixer] state read complete (");
    ASSERT_EQ(summary.size(), 1) << lines.join('\n').toStdString();
    EXPECT_GT(lines.indexOf(summary.first()), lines.indexOf(matching(lines, "connected = ").first()));

    // Connected -> retrying: one line with false; the read-out state drops too.
    const QString where = address();
    sim->stop();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::retrying; }, 10000));
    spin(100);  // the lines of the drop are written (nothing shows it from here)
    lines = newLogLines();
    const QStringList down = matching(lines, "connected = ");
    ASSERT_EQ(down.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(down.first().endsWith("[mixer] connected = false, simulator = false, address " + where));
    EXPECT_EQ(matching(lines, "[mixer] synced = false").size(), 1) << lines.join('\n').toStdString();

    // Retrying -> off: both not connected, nothing logged.
    m.disconnect();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::off; }, 5000));
    spin(50);  // nothing may be logged
    EXPECT_TRUE(matching(newLogLines(), "connected = ").isEmpty());

    // The simulator says so.
    m.connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return isConnected(m); }, 10000));
    spin(50);  // nothing more may be logged: one line
    lines = matching(newLogLines(), "connected = ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith("connected = true, simulator = true, address " + m.address()));
}

// ---------------------------------------------------------------- sidebar and drawer

TEST_F(RootViewTest, SidebarToggleIsStoredAndSurvivesARestart) {
    MixerFace& m = makeMixer();
    RootView& r = makeRoot(m, QStringLiteral("Protokoll"), 1000);
    EXPECT_FALSE(r.isCompact());
    EXPECT_TRUE(r.sidebarOpen());
    EXPECT_TRUE(r.sidebarSlot()->isVisible());
    EXPECT_EQ(r.sidebarSlot()->width(), 211);  // the list and the divider
    EXPECT_EQ(r.sidebar()->width(), 210);

    r.topBar()->sidebarButton()->click();
    EXPECT_FALSE(Settings::shared().flag("sidebarOpen", true));
    EXPECT_TRUE(waitUntil([&] { return !r.sidebarSlot()->isVisible(); }, 3000));
    EXPECT_FALSE(r.drawerOpen());

    // A new root view (the next start) keeps it hidden.
    RootView& again = makeRoot(m, QStringLiteral("Protokoll"), 1000);
    EXPECT_FALSE(again.sidebarSlot()->isVisible());
    again.toggleSidebar();
    EXPECT_TRUE(Settings::shared().flag("sidebarOpen", false));
    EXPECT_TRUE(waitUntil([&] { return again.sidebarSlot()->width() == 211; }, 3000));
    // The other root view follows the stored setting too.
    EXPECT_TRUE(waitUntil([&] { return r.sidebarSlot()->width() == 211; }, 3000));
}

TEST_F(RootViewTest, CompactLayoutBelowSevenHundredUsesTheDrawer) {
    MixerFace& m = makeMixer();
    RootView& r = makeRoot(m, QStringLiteral("Protokoll"), 700);
    EXPECT_FALSE(r.isCompact());
    EXPECT_FALSE(r.topBar()->isCompact());

    r.resize(699, 700);
    ASSERT_TRUE(waitUntil([&] { return r.isCompact(); }));
    ASSERT_TRUE(r.isCompact());
    EXPECT_TRUE(r.topBar()->isCompact());
    EXPECT_FALSE(r.sidebarSlot()->isVisible());
    EXPECT_TRUE(Settings::shared().flag("sidebarOpen", true));  // the stored choice is not touched

    // The top bar's button opens the drawer over the page area.
    r.topBar()->sidebarButton()->click();
    EXPECT_TRUE(r.drawerOpen());
    QWidget* overlay = r.drawerOverlay();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible() && r.drawerList()->window() == &r; }, 3000));
    QWidget* panel = r.drawerList()->parentWidget();
    ASSERT_TRUE(waitUntil([&] { return panel->x() == 0; }, 3000));
    EXPECT_EQ(panel->width(), 260);
    EXPECT_EQ(overlay->geometry(), r.sidebarSlot()->parentWidget()->rect());

    // Choosing a page in the drawer shows it and closes the drawer.
    QListWidget* list = r.drawerList()->list();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(PageList::paneRole).toInt() == int(Pane::key)) list->setCurrentRow(i);
    EXPECT_EQ(r.section(), Pane::key);
    EXPECT_FALSE(r.drawerOpen());
    EXPECT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 3000));

    // The Setup button while Setup is shown: no page change, the drawer stays.
    r.setSection(Pane::setup);
    r.toggleSidebar();
    ASSERT_TRUE(r.drawerOpen());
    r.drawerList()->setupButton()->click();
    EXPECT_TRUE(r.drawerOpen());
    EXPECT_EQ(r.section(), Pane::setup);

    // A click on the scrim beside the drawer closes it.
    ASSERT_TRUE(waitUntil([&] { return panel->x() == 0; }, 3000));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(overlay->width() - 20, overlay->height() / 2));
    EXPECT_FALSE(r.drawerOpen());
    EXPECT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 3000));
    EXPECT_EQ(r.section(), Pane::setup);

    // Wide again: the fixed sidebar is back.
    r.resize(1000, 700);
    ASSERT_TRUE(waitUntil([&] { return !r.isCompact(); }));
    EXPECT_FALSE(r.isCompact());
    EXPECT_TRUE(r.sidebarSlot()->isVisible());
}

TEST_F(RootViewTest, SimulatorTagOpensSetup) {
    MixerFace& m = makeMixer();
    RootView& r = makeRoot(m, QStringLiteral("Protokoll"));
    m.connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return r.topBar()->simulatorTagText().has_value(); }, 10000));
    StatusTag* tag = r.topBar()->simulatorTag();
    QTest::mouseClick(tag, Qt::LeftButton, {}, tag->rect().center());
    EXPECT_EQ(r.section(), Pane::setup);
}

// ---------------------------------------------------------------- language

TEST_F(RootViewTest, LanguageChangeRebuildsEverythingBelowAndKeepsThePage) {
    MixerFace& m = makeMixer();
    RootView& r = makeRoot(m, QStringLiteral("Setup"));
    ASSERT_EQ(r.builds(), 1);
    auto rowText = [&](Pane p) {
        QListWidget* list = r.sidebar()->list();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(PageList::paneRole).toInt() == int(p)) return list->item(i)->text();
        return QString();
    };
    EXPECT_EQ(rowText(Pane::layers), L10n::tr(Lang::en, "Ebenen"));
    QPointer<TopBar> oldBar = r.topBar();
    QPointer<QWidget> oldPage = r.page();

    // Choosing German on the Setup page itself (the page goes away with the rebuild).
    auto* setup = qobject_cast<SetupPage*>(r.page());
    ASSERT_NE(setup, nullptr);
    QComboBox* menu = setup->languageMenu();
    emit menu->activated(menu->findData("de"));
    ASSERT_TRUE(waitUntil([&] { return r.builds() == 2; }, 3000));
    EXPECT_TRUE(waitUntil([&] { return oldBar.isNull() && oldPage.isNull(); }, 3000));
    EXPECT_EQ(L10n::current(), Lang::de);
    EXPECT_EQ(r.section(), Pane::setup);
    auto* rebuilt = qobject_cast<SetupPage*>(r.page());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->titleLabel()->text(), "Setup");
    EXPECT_EQ(rowText(Pane::layers), "Ebenen");
    EXPECT_EQ(r.sidebar()->setupButton()->isActive(), true);
    EXPECT_EQ(r.topBar()->sidebarButton()->toolTip(), "Seitenleiste ein-/ausblenden");
    // The clock's day line is German at once, not from the next start on.
    EXPECT_EQ(r.topBar()->clock()->dayText(), ClockFormat::of(Lang::de).day(QDateTime::currentDateTime()));
    EXPECT_NE(ClockFormat::of(Lang::de).day(QDateTime::currentDateTime()),
              ClockFormat::of(Lang::en).day(QDateTime::currentDateTime()));

    // Writing the same language again rebuilds nothing.
    Settings::shared().setText("lang", "de");
    spin(50);  // nothing may be rebuilt
    EXPECT_EQ(r.builds(), 2);

    // The root view's own state survives a rebuild: the drawer of a narrow window.
    r.resize(650, 700);
    ASSERT_TRUE(waitUntil([&] { return r.isCompact(); }));
    r.toggleSidebar();
    ASSERT_TRUE(r.drawerOpen());
    L10n::set(Lang::fr);
    ASSERT_TRUE(waitUntil([&] { return r.builds() == 3; }, 3000));
    EXPECT_TRUE(r.drawerOpen());
    EXPECT_TRUE(r.drawerOverlay()->isVisible());
    EXPECT_EQ(rowText(Pane::layers), L10n::tr(Lang::fr, "Ebenen"));
}

}  // namespace

// Space cuts on the Master page whatever has the focus: a focus ring there
// would invite a press that does not come, so the window draws none while the
// Master page shows; on any other page Space presses the focused button and
// its ring shows.
TEST_F(RootViewTest, NoFocusRingWhereSpaceCutsInsteadOfPressing) {
    MixerFace& m = makeMixer();
    // Opened on a page of its own choice: without a switcher address the
    // first page would be Setup.
    RootView& root = makeRoot(m, PaneInfo::rawValue(Pane::audio), 1100);
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    root.setSection(std::nullopt);  // the Master page
    ASSERT_TRUE(qobject_cast<SwitcherView*>(root.page()));
    RowButton* setup = root.sidebar()->setupButton();
    setup->setFocus(Qt::TabFocusReason);  // as Tab gives it
    root.window()->setAttribute(Qt::WA_KeyboardFocusChange);
    ASSERT_TRUE(setup->hasFocus());
    EXPECT_FALSE(Theme::showsFocusRing(setup));  // the Master page: Space cuts
    root.setSection(Pane::audio);
    setup->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Theme::showsFocusRing(setup));
    root.setSection(std::nullopt);
    setup->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(Theme::showsFocusRing(setup));
}

namespace {

// How many pixels of the outer two-pixel rim of two pictures of one widget
// differ clearly.
int rimDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (x >= 2 && y >= 2 && x < a.width() - 2 && y < a.height() - 2) continue;
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 40) ++n;
        }
    return n;
}

}  // namespace

// Space cuts and Return runs AUTO on the Master page whatever has the focus,
// so Tab there stops only on what keeps those keys: a text input. Through the
// whole window, against the simulator: every stop is a text input whose focus
// shows on its rim, Space, Return and Enter there stay its own (nothing goes
// to the switcher, no list opens), and with the focus on a control that does
// not keep them (the duration slider, clicked) they send what the page's keys
// send, once each; Tab from there reaches a text input again.
TEST_F(RootViewTest, TabOnTheMasterPageStopsOnlyWhereTheKeysStayTheControlsOwn) {
    testsupport::TapLink* tap = nullptr;
    MixerFace& m = tappedMixer(&tap);
    ASSERT_TRUE(m.synced());
    RootView& root = makeRoot(m, std::nullopt, 1000);
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    auto* view = qobject_cast<SwitcherView*>(root.page());
    ASSERT_TRUE(view);
    // The output sources' lists are there (made once the outputs arrived).
    ASSERT_TRUE(waitUntil([&] { return !view->section("out")->findChildren<QComboBox*>().isEmpty(); }, 5000));
    layoutcheck::settle();
    const auto transitions = [&] {
        QStringList out;
        for (const QList<Cmd>& batch : tap->batches)
            for (const Cmd& c : batch)
                if (c.id == Command::cutTransition || c.id == Command::autoTransition) out << c.id;
        return out;
    };
    QSet<QWidget*> inputs;
    for (QWidget* w : root.findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && PageSpace::keepsKeys(w))
            inputs.insert(w);
    ASSERT_FALSE(inputs.isEmpty());

    QList<QWidget*> visited;
    QHash<QWidget*, QImage> focused;
    for (qsizetype i = 0; i < 2 * inputs.size() + 4; ++i) {
        SCOPED_TRACE(i);
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : &root, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now) << "a Tab stop without focus";
        ASSERT_TRUE(PageSpace::keepsKeys(now)) << layoutcheck::describe(now, &root).toStdString();
        visited << now;
        focused.insert(now, now->grab().toImage());
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            const QStringList sent = transitions();
            QTest::keyClick(now, key);
            spin(20);  // nothing may be sent and no list may open: a short look suffices
            EXPECT_EQ(transitions(), sent) << QKeySequence(key).toString().toStdString();
            EXPECT_FALSE(QApplication::activePopupWidget());
        }
        if (auto* e = qobject_cast<QLineEdit*>(now)) e->clear();
    }
    EXPECT_EQ(QSet<QWidget*>(visited.begin(), visited.end()), inputs);
    // The focus shows: each stop's rim is drawn otherwise than without it.
    root.setFocus();
    for (auto it = focused.cbegin(); it != focused.cend(); ++it)
        EXPECT_GT(rimDifference(it.value(), it.key()->grab().toImage()), it.key()->width())
            << layoutcheck::describe(it.key(), &root).toStdString();

    // A control that does not keep the keys, focused by a click after a Tab:
    // it shows no focus (its style is not told of a keyboard focus), and
    // the page's keys act.
    QSlider* slider = view->transitionBlock()->durationSlider();
    ASSERT_TRUE(slider);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(root.testAttribute(Qt::WA_KeyboardFocusChange));
    slider->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    QStyleOptionSlider look;
    look.initFrom(slider);
    EXPECT_FALSE((look.state & QStyle::State_HasFocus) && (look.state & QStyle::State_KeyboardFocusChange));
    const QStringList before = transitions();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(slider, key);
    EXPECT_TRUE(waitUntil([&] { return transitions().size() == before.size() + 3; }, 5000));
    EXPECT_EQ(transitions().mid(before.size()),
              QStringList({Command::cutTransition, Command::autoTransition, Command::autoTransition}));
    EXPECT_FALSE(QApplication::activePopupWidget());
    QTest::keyClick(slider, Qt::Key_Tab);
    EXPECT_TRUE(inputs.contains(QApplication::focusWidget()));
}
