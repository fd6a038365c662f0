// Quitting while a host-name lookup hangs: the Ontime address is a name whose
// name server never answers. The app runs in a child process of this test
// program, in a network and mount namespace of its own whose resolver
// configuration names a UDP peer on its own loopback that takes every query
// and never answers; the machine's own name servers are never asked. The
// parent times the end of the process from the moment the child quits.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QNetworkDatagram>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>

#include "base/ProcessEnd.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/MixerDeps.h"
#include "shell/App.h"
#include "support/ChildTest.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"
#include "timers/TimerHub.h"
#include "webremote/WebRemote.h"

using testsupport::waitUntil;

namespace {

void sayLine(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

const char* const kHangingName = "ontime.hang.test";

}  // namespace

CHILD_TEST(QuitLookupChild, RunTheApp, "TAVINOR_QUITLOOKUP_CHILD") {
    // The name server of this namespace: takes every query, answers none.
    QUdpSocket nameServer;
    ASSERT_TRUE(nameServer.bind(QHostAddress::LocalHost, 53)) << nameServer.errorString().toStdString();
    int asked = 0;
    QObject::connect(&nameServer, &QUdpSocket::readyRead, [&] {
        while (nameServer.hasPendingDatagrams()) {
            nameServer.receiveDatagram();
            ++asked;
        }
    });
    // The time this process's own set-up took: the parent scales the time it
    // allows for the end by it.
    sayLine(QStringLiteral("SETUP %1").arg(testsupport::msSinceProcessStart()));
    sayLine(QStringLiteral("INSIDE"));

    Settings::shared().set(TimerSettings::kind, QStringLiteral("ontime"));
    Settings::shared().set(TimerSettings::ontimeHost, QString::fromLatin1(kHangingName));
    TavinorApp::Deps deps;
    deps.makeMixer = [] {
        MixerDeps md;
        md.link = std::make_unique<DuRazizaLinkPort>(testsupport::quickLinkTiming());
        return makeMixer(std::move(md));
    };
    deps.makeWeb = [] {
        WebRemote::Options o;
        o.ports = {0};
        o.listenAddress = QHostAddress::LocalHost;
        return std::make_unique<WebRemote>(o);
    };
    auto app = std::make_unique<TavinorApp>(std::move(deps));
    app->window()->show();
    ASSERT_TRUE(waitUntil([&] { return !app->stepsRun().isEmpty() && app->window()->isVisible(); }, 30000));
    app->timers().connect();
    ASSERT_TRUE(waitUntil([&] { return asked > 0; }, 15000)) << "the lookup never reached the name server";
    sayLine(QStringLiteral("ASKED"));

    // The last change before quitting.
    Settings::shared().set(TimerSettings::room, QStringLiteral("kept-before-quit"));
    app->window()->activateWindow();
    const bool close = qEnvironmentVariableIsSet("TAVINOR_QUITLOOKUP_CLOSE");
    QTimer::singleShot(0, app.get(), [&] {
        if (close)
            app->window()->close();
        else
            QTest::keyClick(app->rootView(), Qt::Key_Q, Qt::ControlModifier);
    });
    sayLine(QStringLiteral("QUIT"));
    const int code = QCoreApplication::exec();
    app.reset();
    // As main ends once the application has gone; the test program's own
    // application object then goes as main's does.
    ProcessEnd::afterStores(code);
    sayLine(QStringLiteral("ENDING"));
}

class QuitLookup : public ::testing::TestWithParam<bool> {};  // the window closed instead of Ctrl+Q

TEST_P(QuitLookup, TheProcessEndsSoonAfterQuittingWhateverTheNameServerDoes) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (unshare.isEmpty() || ip.isEmpty()) GTEST_SKIP() << "unshare or ip is missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The longest resolver waits (30 s a try, five tries), so that a lookup
    // outlives the quit by far, even the time allowed for it on a busy machine.
    QFile resolv(dir.path() + "/resolv.conf");
    ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
    resolv.write("nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    resolv.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_QUITLOOKUP_CHILD", "1");
    env.insert("TAVINOR_TEST_SHARED_HOME", dir.path() + "/home");
    if (GetParam()) env.insert("TAVINOR_QUITLOOKUP_CLOSE", "1");
    for (const char* v : {"TAVINOR_PANE", "TAVINOR_SIM", "TAVINOR_MSDEMO", "TAVINOR_SELFTEST"}) env.remove(v);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A user, mount and network namespace of its own: its loopback, and a
    // resolver configuration bound over the machine's only inside it.
    const QString script = QStringLiteral(
        "\"$1\" link set lo up && mount --bind \"$2\" /etc/resolv.conf && exec \"$3\" "
        "--gtest_filter=QuitLookupChild.RunTheApp");
    child.start(unshare, {"--user", "--map-root-user", "--mount", "--net", "sh", "-c", script, "sh", ip,
                          resolv.fileName(), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForStarted(10000));
    auto kill = qScopeGuard([&] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    });

    QString out;
    auto lineStarting = [&](const QString& tag, int timeoutMs) {
        bool found = false;
        waitUntil(
            [&] {
                while (!found && child.canReadLine()) {
                    const QString line = QString::fromUtf8(child.readLine()).trimmed();
                    out += line + "\n";
                    found = line == tag;
                }
                return found || child.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    };
    if (!lineStarting("INSIDE", 30000)) {
        out += QString::fromUtf8(child.readAll());
        GTEST_SKIP() << "no namespace of its own here: " << out.toStdString();
    }
    ASSERT_TRUE(lineStarting("ASKED", 60000)) << out.toStdString() << child.readAll().toStdString();
    ASSERT_TRUE(lineStarting("QUIT", 30000)) << out.toStdString() << child.readAll().toStdString();
    // The end takes 2 s on a quiet machine, more as the child's own set-up
    // took longer on a busy one; a wait for the lookup takes minutes.
    const qint64 setUpMs = out.section(QStringLiteral("SETUP "), 1).section(u'\n', 0, 0).toLongLong();
    const qint64 allowedMs = std::clamp<qint64>(8 * setUpMs, 2000, 20000);
    QElapsedTimer quitting;
    quitting.start();
    // The event loop the lines were waited in may have seen its end already.
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(60000);
    const qint64 quitMs = quitting.elapsed();
    out += QString::fromUtf8(child.readAll());
    ASSERT_TRUE(ended) << "still running 60 s after quitting\n" << out.toStdString();
    EXPECT_LT(quitMs, allowedMs) << "set-up " << setUpMs << " ms\n" << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("ENDING")) << out.toStdString();
    EXPECT_FALSE(out.contains("Failure")) << out.toStdString();
    std::printf("ended %lld ms after quitting\n", static_cast<long long>(quitMs));

    // The last change before the quit was kept.
    QSettings stored(dir.path() + "/home/xdg_config_home/Tavinor/Tavinor.conf", QSettings::IniFormat);
    EXPECT_EQ(stored.value("stagetimerRoom").toString(), "kept-before-quit");
    EXPECT_EQ(stored.value("ontimeHost").toString(), QString::fromLatin1(kHangingName));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitLookup, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WindowClosed" : "CtrlQ");
                         });
