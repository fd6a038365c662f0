// The camera store with its real parts: a push of a numbered camera into the
// simulated switcher's PTZ menu, the panel's preset and zoom keys reaching
// stand-in cameras over every transport, the unreachable-camera note, and
// (as root) a camera without a route inside a network namespace of the test's
// own.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstring>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "ptz/PTZStore.h"
#include "ptz/ViscaTransport.h"
#include "support/ChildTest.h"
#include "support/FakeCamera.h"
#include "support/FakeSwitcher.h"
#include "support/MixerFixture.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

QString unreachable(const QString& address) { return L10n::trFormat("Kamera {0} nicht erreichbar.", address); }

std::unique_ptr<PTZStore> realStore(std::chrono::milliseconds timeout = 5000ms) {
    return std::make_unique<PTZStore>(std::make_unique<ViscaTransport>(ViscaTiming{timeout}));
}

class PTZWithSwitcher : public testsupport::MixerFixture {};

}  // namespace

TEST_F(PTZWithSwitcher, AssignPushesTheCameraIntoTheSwitchersMenu) {
    MixerTiming timing;
    timing.cameraRereadMs = 50;
    MixerFace& m = makeMixer(timing);
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.link().kind() == LinkState::Kind::connected; }));
    auto store = std::make_unique<PTZStore>(std::make_unique<RecordingTransport>());
    store->setMixer(&m);
    ASSERT_TRUE(store->pushToMixer());
    store->assign(2, "Cam", "10.0.0.7", CameraProto::sony, 5000);
    EXPECT_EQ(store->mixerNote(), L10n::trFormat("CAM {0} ({1}) an den Mischer gesendet.", 2, QString("10.0.0.7")));

    const QList<JV> entry{JV(QString("Sony VISCA over IP")), JV(QString("10.0.0.7")), JV(52381), JV(QString()),
                          JV(QString())};
    auto client = connectClient();
    std::optional<Cmd> answer;
    ASSERT_TRUE(waitUntil([&] {
        answer = client->ask("ptzInfo", {JV(1)}, 500);
        return answer && answer->value == QList<JV>{JV(1)} + entry;
    })) << (answer ? answer->value.size() : -1);
    // The mixer's own read-back holds the same entry.
    ASSERT_TRUE(waitUntil([&] { return m.val("ptzInfo", 1) == entry; }));
}

// ---- The panel's keys through the real store ------------------------------------------

TEST(PTZPanelKeys, PresetAndZoomKeysReachTheCameraOverEveryTransport) {
    Settings::shared().clear();
    for (FakeCamera::Kind k : {FakeCamera::Kind::udp, FakeCamera::Kind::sony, FakeCamera::Kind::tcp}) {
        FakeCamera cam(k);
        const CameraProto proto = k == FakeCamera::Kind::udp    ? CameraProto::udp
                                  : k == FakeCamera::Kind::sony ? CameraProto::sony
                                                                : CameraProto::tcp;
        SCOPED_TRACE(proto.rawValue().toStdString());
        auto store = realStore();
        store->setPushToMixer(false);
        store->assign(1, "Cam", "127.0.0.1", proto, cam.port());
        ASSERT_TRUE(store->camera(1));
        // What the panel's PTZ section calls: a preset key, the zoom stick at
        // level +4 and its release, the "W" hold key, a stored preset.
        store->recall(3);
        store->zoom(1, 4.0 / 7);
        store->zoom(0, 0);
        EXPECT_FALSE(store->activePreset());
        store->zoom(-1, 0.4);
        store->zoom(0, 0);
        store->store(7);
        ASSERT_TRUE(cam.waitForPayloads(6));
        QStringList got;
        for (const QByteArray& p : cam.payloads()) got << QString::fromLatin1(p.toHex(' ').toUpper());
        EXPECT_EQ(got, (QStringList{"81 01 04 3F 02 03 FF", "81 01 04 07 24 FF", "81 01 04 07 00 FF",
                                    "81 01 04 07 33 FF", "81 01 04 07 00 FF", "81 01 04 3F 01 07 FF"}));
        EXPECT_EQ(store->activePreset(), 7);
        EXPECT_FALSE(store->note());
        EXPECT_TRUE(cam.violations().isEmpty());
    }
    Settings::shared().clear();
}

TEST(PTZPanelKeys, AStoredAddressWithLineBreaksReachesTheCamera) {
    // An older version kept the address as pasted; it is read as a typed one is kept.
    FakeCamera cam(FakeCamera::Kind::tcp);
    // A host name: a literal address would be read past its blanks anyway.
    for (const QString& stored : {QString("localhost\n"), QString("\r\n localhost \r\n")}) {
        SCOPED_TRACE(stored.toStdString());
        Settings::shared().clear();
        QJsonObject o{{"id", "5e0cbd3c-7e6c-4c0c-9c6b-2f0d4f7b0a11"},
                      {"name", "Cam"},
                      {"ip", stored},
                      {"proto", "tcp"},
                      {"port", int(cam.port())},
                      {"slot", 1}};
        Settings::shared().setData("ptzCameras", QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact));
        auto store = realStore();
        ASSERT_EQ(store->cameras().size(), 1);
        const int before = cam.messageCount();
        store->recall(4);
        ASSERT_TRUE(cam.waitForPayloads(before + 1));
        EXPECT_EQ(cam.payloads().last().toHex(' ').toUpper(), "81 01 04 3F 02 04 FF");
        EXPECT_FALSE(store->note());
    }
    Settings::shared().clear();
}

TEST(PTZPanelKeys, AnUnreachableCameraSetsTheNote) {
    Settings::shared().clear();
    StalledListener stalled;
    ASSERT_TRUE(stalled.ok());
    FakeCamera closed(FakeCamera::Kind::udp);
    closed.stop();
    struct Row {
        const char* what;
        CameraProto proto;
        quint16 port;
    };
    for (const Row& r : {Row{"silent tcp host", CameraProto::tcp, stalled.port()},
                         Row{"closed udp port", CameraProto::udp, closed.port()},
                         Row{"closed sony port", CameraProto::sony, closed.port()}}) {
        SCOPED_TRACE(r.what);
        auto store = realStore(300ms);
        store->setPushToMixer(false);
        store->assign(1, "Cam", " 127.0.0.1 ", r.proto, r.port);
        store->recall(1);
        EXPECT_FALSE(store->note());
        ASSERT_TRUE(waitUntil([&] { return store->note() == unreachable("127.0.0.1"); }, 3000));
    }
    Settings::shared().clear();
}

TEST(PTZPanelKeys, APeerThatClosesIsReconnectedWithoutANote) {
    Settings::shared().clear();
    FakeCamera cam(FakeCamera::Kind::tcp);
    auto store = realStore();
    store->setPushToMixer(false);
    store->assign(1, "Cam", "127.0.0.1", CameraProto::tcp, cam.port());
    store->recall(1);
    ASSERT_TRUE(cam.waitForPayloads(1));
    cam.closeClients();
    spin(50);  // the camera's close is noticed before the next recall (nothing shows it from here)
    store->recall(2);
    ASSERT_TRUE(cam.waitForPayloads(2));
    spin(50);  // nothing more may open
    EXPECT_EQ(cam.acceptedCount(), 2);
    EXPECT_FALSE(store->note());
    Settings::shared().clear();
}

// ---- No route: inside a network namespace that holds only the loopback interface ---------

namespace {
const char* kInsideEnv = "TAVINOR_PTZ_NETNS_CHILD";
}

TEST(PTZNoRoute, ACameraWithoutARouteFailsAtOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to create a network namespace";
    // The check runs in a child process of this binary that first moves into
    // a namespace of its own: nothing there can reach the machine's network.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInsideEnv), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PTZNoRoute.Inside*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    if (out.contains(QLatin1String("[  SKIPPED ]"))) GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
}

CHILD_TEST(PTZNoRoute, InsideItsOwnNamespace, kInsideEnv) {
    if (!qEnvironmentVariableIsSet(kInsideEnv))
        GTEST_SKIP() << "runs inside the namespace of ACameraWithoutARouteFailsAtOnce";
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace: " << std::strerror(errno);
    // Only lo, and up.
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(s, SIOCGIFFLAGS, &ifr), 0);
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
    ASSERT_EQ(::ioctl(s, SIOCSIFFLAGS, &ifr), 0);
    ::close(s);
    Settings::shared().clear();

    // The store's transport thread starts now, inside the namespace.
    for (CameraProto proto : {CameraProto::udp, CameraProto::sony, CameraProto::tcp}) {
        SCOPED_TRACE(proto.rawValue().toStdString());
        auto store = realStore(30000ms);  // a failure here comes from the system, not from the time-out
        store->setPushToMixer(false);
        store->assign(1, "Cam", "198.18.0.5", proto, proto.port());
        store->zoom(1, 0.4);
        EXPECT_TRUE(waitUntil([&] { return store->note() == unreachable("198.18.0.5"); }, 1000)) << "no note";
    }
    // A host name no one can resolve here: the look-up fails, so does the camera.
    auto store = realStore(30000ms);
    store->setPushToMixer(false);
    store->assign(1, "Cam", "camera.invalid", CameraProto::udp, 1259);
    store->recall(1);
    EXPECT_TRUE(waitUntil([&] { return store->note() == unreachable("camera.invalid"); }, 10000)) << "no note";
    Settings::shared().clear();
}
