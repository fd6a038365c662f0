// The web remote's real port list (8712, 8713, 8714, 8080, 8888) on all
// interfaces, inside a network namespace the test makes itself, where the
// ports are its own: the first two taken gives the third; all five taken gives
// the problem text and no listener. Root only; skipped with the reason otherwise.

#include <gtest/gtest.h>

#include <QTcpServer>

#include "base/Settings.h"
#include "support/MemorySecretStore.h"
#include "support/NetnsHarness.h"
#include "support/RawHttp.h"
#include "support/TestSupport.h"
#include "webremote/WebRemote.h"

using testsupport::NetnsHarness;
using testsupport::waitUntil;

namespace {

// Inside the namespace: occupies `taken` ports of the list, then starts the service.
void portsChild() {
    Settings::shared().clear();
    std::vector<std::unique_ptr<QTcpServer>> others;
    const int taken = qEnvironmentVariableIntValue("TAVINOR_PORTS_TAKEN");
    for (int i = 0; i < taken; ++i) {
        others.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(others.back()->listen(QHostAddress::Any, WebRemote::defaultPorts[i]));
    }
    testsupport::MemorySecretStore secrets;
    WebRemote::Options o;
    o.secrets = &secrets;
    WebRemote w(o);
    ASSERT_TRUE(waitUntil([&] { return !w.key().isEmpty(); }));
    w.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return w.running() || w.problem().has_value(); }));
    std::printf("RUNNING %d PORT %d PROBLEM %s URL %s\n", int(w.running()), int(w.port()),
                qPrintable(w.problem().value_or("none")), qPrintable(w.url().replace(w.key(), "KEY")));
    if (w.running()) {
        // Reachable on the namespace's own address, not only on loopback
        // (the right key and no Mixer: 503).
        testsupport::RawHttp outside;
        ASSERT_TRUE(outside.connectTo(w.port(), QHostAddress("198.18.0.1")));
        outside.send(testsupport::RawHttp::get("/state?k=" + w.key().toUtf8()));
        ASSERT_TRUE(outside.waitClosed());
        std::printf("VIA VETH %d\n", outside.status());
    }
}

}  // namespace

TEST(WebRemotePorts, RealListInsideAPrivateNamespace) {
    if (NetnsHarness::isChild()) {
        portsChild();
        return;
    }
    NetnsHarness net;
    if (!net.up()) GTEST_SKIP() << net.skipReason().toStdString();
    const QString name = "WebRemotePorts.RealListInsideAPrivateNamespace";

    QString out = net.runChild(name, {"TAVINOR_PORTS_TAKEN=0"});
    EXPECT_EQ(net.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("RUNNING 1 PORT 8712 PROBLEM none URL http://198.18.0.1:8712/?k=KEY\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("VIA VETH 503")) << out.toStdString();

    out = net.runChild(name, {"TAVINOR_PORTS_TAKEN=2"});
    EXPECT_EQ(net.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("RUNNING 1 PORT 8714 PROBLEM none")) << out.toStdString();

    out = net.runChild(name, {"TAVINOR_PORTS_TAKEN=5"});
    EXPECT_EQ(net.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("RUNNING 0 PORT 0 PROBLEM Kein freier Port für das Web-Control gefunden. URL \n"))
        << out.toStdString();
}
