// The application with a message bus that accepts and never answers (a bus
// daemon hung under load), for the system bus (the mDNS daemon's) and the
// session bus (the secret service's). The app runs in a child process of this
// test program, as main runs it, with the real deadlines; its buses are
// sockets of this test (support/HungBus.h), never the machine's own. The
// child reports what it sees with its own clock; the parent times the end of
// the process from the moment the child quits.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "base/BusCalls.h"
#include "base/Settings.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "shell/App.h"
#include "shell/ConnectCard.h"
#include "simulator/Simulator.h"
#include "support/ChildTest.h"
#include "support/HungBus.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"

using testsupport::waitUntil;

namespace {

const char* const kWebNote =
    "Kein Schlüsselbund erreichbar: der Zugangsschlüssel bleibt ungeschützt in den Einstellungen.";
const char* const kTimerNote = "Kein Schlüsselbund erreichbar: der API-Key bleibt ungeschützt in den Einstellungen.";

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

// The app as main runs it: a simulator on loopback to connect to, the web
// remote on loopback; everything else real, the deadlines too.
CHILD_TEST(HungBusChild, RunTheApp, "TAVINOR_HUNGBUS_CHILD") {
    // The switcher to connect to is this test's own set-up: started before the
    // clock of the start runs.
    MixerSimulator::Options so;
    so.port = 0;
    MixerSimulator sim(so);
    ASSERT_TRUE(sim.start());
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(sim.port());
    // The time this process's own set-up took: the parent scales the times it
    // allows by it.
    say(QStringLiteral("SETUP %1").arg(testsupport::msSinceProcessStart()));

    QElapsedTimer clock;
    clock.start();
    // As main starts (no part of the platform has used the bus yet). Left out
    // where the bus is to hang only after the start.
    if (!qEnvironmentVariableIsSet("TAVINOR_HUNGBUS_LATE"))
        say(QStringLiteral("SCREENED %1").arg(BusCalls::screenSessionBus() ? 0 : 1));
    Settings::shared().set(WebSettings::enabled, true);
    Settings::shared().set(WebSettings::key, QStringLiteral("legacykey3"));
    Settings::shared().set(TimerSettings::oldKey, QStringLiteral("old"));

    TavinorApp::Deps deps;
    deps.makeMixer = [] {
        MixerDeps md;
        md.link = std::make_unique<DuRazizaLinkPort>(testsupport::quickLinkTiming());
        return makeMixer(std::move(md));
    };
    deps.makeWeb = [] {
        WebRemote::Options o;
        o.ports = {0};
        o.listenAddress = QHostAddress::LocalHost;  // the real secret store
        return std::make_unique<WebRemote>(o);
    };
    auto app = std::make_unique<TavinorApp>(std::move(deps));
    app->window()->show();
    ASSERT_TRUE(waitUntil([&] { return !app->stepsRun().isEmpty() && app->window()->isVisible(); }, 30000));
    const qint64 shown = clock.elapsed();
    say(QStringLiteral("SHOWN %1").arg(shown));

    // No switcher address is stored: Setup is open and searches.
    ConnectCard* card = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            card = app->window()->findChild<ConnectCard*>();
            return card && card->isVisible();
        },
        10000));
    ASSERT_TRUE(waitUntil([&] { return card->unavailableLabel()->isVisible(); }, 30000));
    say(QStringLiteral("UNAVAILABLE %1").arg(clock.elapsed() - shown));

    card->addressField()->setText(address);
    QTest::keyClick(card->addressField(), Qt::Key_Return);
    MixerFace& m = app->mixer();
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }, 15000));
    say(QStringLiteral("CONNECTED %1").arg(m.address()));

    WebRemote& web = app->web();
    ASSERT_TRUE(waitUntil([&] { return web.running() && !web.key().isEmpty(); }, 15000));
    // A key still in the setting is in use at once; where it is kept is said
    // once the secret store has answered (here: within its bus deadline).
    waitUntil([&] { return web.keyNote().has_value(); }, 15000);
    say(QStringLiteral("WEB %1 %2").arg(web.key(), web.keyNote().value_or(QStringLiteral("-"))));
    TimerHub& timers = app->timers();
    ASSERT_TRUE(waitUntil([&] { return timers.keyLoaded(); }, 15000));
    say(QStringLiteral("TIMER %1 %2").arg(timers.apiKey(), timers.keyNote().value_or(QStringLiteral("-"))));

    app->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->window()));
    const bool close = qEnvironmentVariableIsSet("TAVINOR_HUNGBUS_CLOSE");
    QTimer::singleShot(0, app.get(), [&] {
        if (close)
            app->window()->close();
        else
            QTest::keyClick(app->rootView(), Qt::Key_Q, Qt::ControlModifier);
    });
    say(QStringLiteral("QUIT"));
    const int code = QCoreApplication::exec();
    app.reset();
    sim.stop();
    say(QStringLiteral("ENDED %1").arg(BusCalls::stillLeft()));
    // As main ends once the application has gone.
    BusCalls::endIfAnyLeft(code);
}

namespace {

struct HungCase {
    const char* name;
    bool systemHung;      // else the system bus leads nowhere (no bus)
    bool plasma;          // a Plasma desktop: the secret store looks for its wallet over Qt's own bus connection
    bool late;            // the session bus hangs only after the start: the start-up check cannot see it
    bool close;           // the window is closed instead of Ctrl+Q
    bool x11;             // on an X server (xvfb-run) instead of the offscreen platform
    bool greets = false;  // the session bus accepts the greeting, then answers no call
};

void PrintTo(const HungCase& c, std::ostream* os) { *os << c.name; }

class HungBusApp : public ::testing::TestWithParam<HungCase> {};

TEST_P(HungBusApp, StartsSearchesConnectsAndQuitsWithoutWaitingForTheBus) {
    const HungCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::HungBus system(dir.path() + "/system.sock");
    testsupport::HungBus session(dir.path() + "/session.sock",
                                 c.greets ? QByteArray("OK 0123456789abcdef0123456789abcdef\r\n") : QByteArray());
    ASSERT_TRUE(system.listening());
    ASSERT_TRUE(session.listening());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_HUNGBUS_CHILD", "1");
    env.insert("TAVINOR_TEST_SHARED_HOME", dir.path() + "/home");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS",
               c.systemHung ? system.address() : QStringLiteral("unix:path=/nonexistent/tavinor-test-no-bus"));
    env.insert("TAVINOR_TEST_SESSION_BUS", session.address());
    if (c.plasma) {
        env.insert("XDG_CURRENT_DESKTOP", "KDE");
        env.insert("KDE_SESSION_VERSION", "5");
    } else {
        env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        env.remove("KDE_SESSION_VERSION");
    }
    if (c.late) env.insert("TAVINOR_HUNGBUS_LATE", "1");
    if (c.close) env.insert("TAVINOR_HUNGBUS_CLOSE", "1");
    for (const char* v : {"TAVINOR_PANE", "TAVINOR_SIM", "TAVINOR_MSDEMO", "TAVINOR_SELFTEST"}) env.remove(v);
    const QString self = QCoreApplication::applicationFilePath();
    const QString filter = QStringLiteral("--gtest_filter=HungBusChild.RunTheApp");
    if (c.x11) {
        const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
        if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is missing (scripts/install-deps installs it)";
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DISPLAY");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // A session of its own: a failed run takes the X server down with it.
        child.start(QStringLiteral("setsid"), {xvfb, "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", self, filter});
    } else {
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(self, {filter});
    }
    ASSERT_TRUE(child.waitForStarted(10000));

    QStringList lines;
    QString out;
    auto lineStarting = [&](const QString& tag, int timeoutMs) -> QString {
        QString found;
        waitUntil(
            [&] {
                while (found.isEmpty() && child.canReadLine()) {
                    const QString line = QString::fromUtf8(child.readLine()).trimmed();
                    out += line + "\n";
                    if (line.startsWith(tag + " ") || line == tag) found = line;
                }
                return !found.isEmpty() || child.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    };
    auto kill = qScopeGuard([&] {
        if (child.state() != QProcess::NotRunning) {
            if (c.x11 && child.processId() > 0) ::kill(-pid_t(child.processId()), SIGKILL);
            child.kill();
            child.waitForFinished(5000);
        }
    });

    // What the child takes on top of a deadline it has to wait for (the
    // window's making, the search's answer, the end of the process): 2 s on a
    // quiet machine, more as its own set-up took longer on a busy one. A wait
    // for the bus itself would take the bus's own limit (25 s) or for ever.
    const QString setUp = lineStarting("SETUP", 60000);
    ASSERT_FALSE(setUp.isEmpty()) << out.toStdString() << child.readAll().toStdString();
    const qint64 setUpMs = setUp.section(' ', 1).toLongLong();
    const qint64 slackMs = std::max<qint64>(2000, 8 * setUpMs);

    if (!c.late) {
        // Silence at the first greeting, or at the first calls after it: the
        // process goes on without a session bus.
        EXPECT_EQ(lineStarting("SCREENED", 60000), "SCREENED 1") << out.toStdString();
    }
    const QString shown = lineStarting("SHOWN", 60000);
    ASSERT_FALSE(shown.isEmpty()) << out.toStdString() << child.readAll().toStdString();
    // The window waits for the session bus's greeting at most.
    EXPECT_LT(shown.section(' ', 1).toInt(), BusCalls::greetingDeadlineMs + slackMs)
        << "the window showed late (set-up " << setUpMs << " ms)";
    const QString unavailable = lineStarting("UNAVAILABLE", 60000);
    ASSERT_FALSE(unavailable.isEmpty()) << out.toStdString() << child.readAll().toStdString();
    // The search waits for its bus call's deadline at most.
    EXPECT_LT(unavailable.section(' ', 1).toInt(), BusCalls::defaultDeadlineMs + slackMs)
        << "Setup said late that the search is not possible (set-up " << setUpMs << " ms)";
    const QString connected = lineStarting("CONNECTED", 60000);
    ASSERT_FALSE(connected.isEmpty()) << out.toStdString() << child.readAll().toStdString();
    const QString address = connected.section(' ', 1);

    // No secure store within the deadline: both keys stay where they were, and say so.
    const QString web = lineStarting("WEB", 60000);
    EXPECT_EQ(web, QStringLiteral("WEB legacykey3 ") + QString::fromUtf8(kWebNote)) << out.toStdString();
    const QString timer = lineStarting("TIMER", 60000);
    EXPECT_EQ(timer, QStringLiteral("TIMER old ") + QString::fromUtf8(kTimerNote)) << out.toStdString();

    ASSERT_FALSE(lineStarting("QUIT", 60000).isEmpty()) << out.toStdString() << child.readAll().toStdString();
    QElapsedTimer quitting;
    quitting.start();
    // The event loop the lines were waited in may have seen its end already.
    const bool ended =
        child.state() == QProcess::NotRunning || child.waitForFinished(int(std::max<qint64>(10000, 2 * slackMs)));
    const qint64 quitMs = quitting.elapsed();
    out += QString::fromUtf8(child.readAll());
    ASSERT_TRUE(ended) << "still running " << quitMs << " ms after quitting\n" << out.toStdString();
    EXPECT_LT(quitMs, slackMs) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("ENDED")) << out.toStdString();
    EXPECT_FALSE(out.contains("Failure")) << out.toStdString();
    std::printf(
        "%s: set up in %lld ms, shown after %s ms, search said impossible %s ms later, ended %lld ms after quitting\n",
        c.name, static_cast<long long>(setUpMs), qPrintable(shown.section(' ', 1)),
        qPrintable(unavailable.section(' ', 1)), static_cast<long long>(quitMs));

    // Nothing stored was lost by ending that way.
    QSettings stored(dir.path() + "/home/xdg_config_home/Tavinor/Tavinor.conf", QSettings::IniFormat);
    EXPECT_EQ(stored.value("address").toString(), address);
    EXPECT_EQ(stored.value("webKey").toString(), "legacykey3");
    EXPECT_EQ(stored.value("stagetimerKey").toString(), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Buses, HungBusApp,
    ::testing::Values(HungCase{"BothBusesCtrlQ", true, false, false, false, false},
                      HungCase{"SessionBusHangsLateOnPlasmaWindowClosed", false, true, true, true, false},
                      HungCase{"BothBusesOnX11", true, false, false, false, true},
                      HungCase{"SessionBusGreetsThenHangs", false, false, false, false, false, true},
                      HungCase{"SessionBusGreetsThenHangsOnX11", false, false, false, false, true, true}),
    [](const ::testing::TestParamInfo<HungCase>& info) { return std::string(info.param.name); });

}  // namespace
