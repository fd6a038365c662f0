// The return channel's real web view: how often the engine fetches the page
// it shows. It runs in a child of this binary inside a network namespace made
// for it with loopback only, on an X server of its own (Xvfb), so neither the
// page nor the engine can reach any other network. A loopback HTTP peer
// serves the page and counts its GETs. Root only; skipped with the reason
// elsewhere.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include "base/Settings.h"
#include "connection/DebugLog.h"
#include "media/PlatformWeb.h"
#include "media/ReturnChannelCard.h"
#include "media/WebEngineSetup.h"
#include "support/DebugLogFiles.h"
#include "support/FakeHttpPeer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"
#include "widgets/Theme.h"

namespace {

using testsupport::spin;
using testsupport::waitUntil;

bool isChild() { return qEnvironmentVariableIsSet("TAVINOR_NETNS_CHILD"); }

QString tool(const QString& name) {
    const QString inPath = QStandardPaths::findExecutable(name);
    return inPath.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"}) : inPath;
}

int pageGets(const FakeHttpPeer& peer) {
    int n = 0;
    for (const auto& r : peer.requests())
        if (r.method == "GET" && r.path() == "/page") ++n;
    return n;
}

// Inside the namespace: the card with the engine's web view.
void loadsOncePerLinkAndView() {
    Settings::shared().clear();
    Theme::install();
    FakeHttpPeer peer;
    ASSERT_TRUE(peer.isListening());
    FakeHttpPeer::Response page;
    page.body = "<html><body style='background:#123'><h1>Rückkanal</h1></body></html>";
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    peer.route("GET", "/page", page);
    const QString link = "http://127.0.0.1:" + QString::number(peer.port()) + "/page";

    testsupport::RecordingMixer rig;
    ReturnChannelCard card(rig.mixer.get());
    card.resize(640, 480);
    card.show();
    const qint64 before = ReturnWebLoader::loads();

    // The same link twice, and 200 publishes of the Mixer: one request.
    card.set(link);
    card.set(" " + link + "\n");
    ASSERT_NE(qobject_cast<PlatformWeb*>(card.webView()), nullptr);
    for (int i = 0; i < 200; ++i) {
        rig.push("pgmIndex", {JV(i % 8 + 1)});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return pageGets(peer) >= 1; }, 60000));
    spin(1500);  // nothing more may be loaded
    EXPECT_EQ(pageGets(peer), 1);
    EXPECT_EQ(ReturnWebLoader::loads() - before, 1);

    // A look by eye: <build>/screenshots/stream-return-web-<appearance>.png
    const QString dir = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    for (const char* appearance : {"dark", "light"}) {
        Settings::shared().setText("appearance", QString::fromLatin1(appearance));
        spin(500);
        EXPECT_TRUE(card.grab().save(dir + "/stream-return-web-" + appearance + ".png"));
    }
    EXPECT_EQ(pageGets(peer), 1);

    // Removed and set again: a new view, a second request.
    card.removeButton()->click();
    EXPECT_EQ(card.webView(), nullptr);
    card.set(link);
    ASSERT_TRUE(waitUntil([&] { return pageGets(peer) >= 2; }, 60000));
    spin(1500);  // nothing more may be loaded
    EXPECT_EQ(pageGets(peer), 2);
    EXPECT_EQ(ReturnWebLoader::loads() - before, 2);

    // Running as root, the sandbox is off, and the log says so once.
    ASSERT_TRUE(WebEngineSetup::sandboxOff());
    DebugLog::shared().flush();
    const QString log = QString::fromUtf8(testsupport::readAll(DebugLog::shared().file()));
    EXPECT_EQ(log.count("sandbox is off"), 1) << log.toStdString();
}

TEST(ReturnWebNetns, LoadsOncePerLinkAndView) {
    if (isChild()) {
        loadsOncePerLinkAndView();
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private network namespace";
    const QString unshare = tool("unshare"), ip = tool("ip"), xvfb = tool("xvfb-run");
    if (unshare.isEmpty() || ip.isEmpty()) GTEST_SKIP() << "unshare or ip is missing";
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is missing (scripts/install-deps installs it)";

    // A namespace of the child's own with only loopback, up; the X server
    // starts inside it too.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_NETNS_CHILD", "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    child.setProcessEnvironment(env);
    child.start(unshare, {"--net", "--", "sh", "-c",
                          "\"$0\" link set lo up && exec \"$1\" -a -s '-screen 0 1280x800x24 -nolisten tcp' \"$2\" "
                          "--gtest_filter=ReturnWebNetns.LoadsOncePerLinkAndView",
                          ip, xvfb, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForStarted(10000));
    if (!child.waitForFinished(150000)) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << "the child did not finish:\n" << child.readAll().toStdString();
    }
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
