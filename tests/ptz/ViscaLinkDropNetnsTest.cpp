// A TCP camera whose link goes down for a while: presets pressed while it is
// down never reach the camera once it is back (the system would resend them
// the moment the link returns, and the camera would drive to each on air), the
// store's note shows the camera as not reachable meanwhile, and a preset
// pressed once the link is back arrives at once.
//
// The outage must be one the system keeps resending into, so it runs in
// network namespaces of the test's own (root only): a child process of this
// binary moves into a new namespace, and either the camera sits in a second
// one behind a veth pair whose camera end is set down ("the cable"), or both
// sit on the loopback of the child's namespace and a blackhole queue on it
// drops every packet. Nothing here touches the machine's own network.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <thread>

#include "base/L10n.h"
#include "base/Settings.h"
#include "ptz/PTZStore.h"
#include "ptz/Visca.h"
#include "ptz/ViscaTransport.h"
#include "support/ChildTest.h"
#include "support/FakeCamera.h"
#include "support/TestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

const char* const kLinkDropRole = "TAVINOR_VISCA_LINKDROP_CHILD";

struct LinkDropRow {
    const char* name;
    bool veth;     // the camera behind a veth pair whose far end goes down; else loopback with a blackhole
    int boundMs;   // ViscaTiming::tcpDeliveryBound
    int outageMs;  // how long the link stays down
};

// The real bound with a 6 s outage, and a 20 s outage scaled down with a
// shorter bound (20 bounds long).
constexpr LinkDropRow kLinkDropRows[] = {
    {"VethRealBound", true, 1000, 6000},
    {"VethShortBound", true, 250, 5000},
    {"LoopbackRealBound", false, 1000, 6000},
    {"LoopbackShortBound", false, 250, 5000},
};

// Runs `program args` (never a shell line) from this thread, so in its network namespace.
bool linkDropCommand(const QString& program, const QStringList& args, QString* log) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (log) *log += program + u' ' + args.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(p.readAll());
    return ok;
}

ino_t linkDropNetns(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 ? st.st_ino : 0;
}

// The camera's side of the veth pair: a thread of its own in a namespace of
// its own, where the stand-in camera's sockets are made.
class LinkDropCameraSide {
public:
    ~LinkDropCameraSide() {
        if (!thread_.joinable()) return;
        if (!goSet_) go_.set_value(false);
        finish_.set_value();
        thread_.join();
    }
    // Starts the thread; the path of its namespace, or empty.
    QString start() {
        auto tid = tid_.get_future();
        thread_ = std::thread([this] {
            if (::unshare(CLONE_NEWNET) != 0) {
                tid_.set_value(-1);
                return;
            }
            tid_.set_value(::gettid());
            if (go_.get_future().get()) camera_ = std::make_unique<FakeCamera>(FakeCamera::Kind::tcp, 0, "198.18.0.2");
            made_.set_value();
            finish_.get_future().wait();
            camera_.reset();
        });
        const pid_t t = tid.get();
        if (t < 0) return QString();
        tidValue_ = t;
        return QStringLiteral("/proc/%1/task/%2/ns/net").arg(::getpid()).arg(t);
    }
    pid_t tid() const { return tidValue_; }
    // Makes the camera once the namespace's address is there.
    FakeCamera* makeCamera() {
        goSet_ = true;
        go_.set_value(true);
        made_.get_future().wait();
        return camera_.get();
    }

private:
    std::thread thread_;
    std::promise<pid_t> tid_;
    std::promise<bool> go_;
    std::promise<void> made_;
    std::promise<void> finish_;
    bool goSet_ = false;
    pid_t tidValue_ = -1;
    std::unique_ptr<FakeCamera> camera_;
};

// When `preset`'s recall first arrived at `cam` at or after `sinceNs`.
std::optional<qint64> linkDropArrival(const FakeCamera& cam, qint64 preset, qint64 sinceNs) {
    const QByteArray wanted = Visca::memoryRecall(preset);
    for (const FakeCamera::Message& m : cam.messages())
        if (m.atNs >= sinceNs && m.payload == wanted) return m.atNs;
    return std::nullopt;
}

void linkDropParent(const char* row) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLinkDropRole), QString::fromLatin1(row));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ViscaLinkDrop.Inside")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAll());
    if (out.contains(QLatin1String("[  SKIPPED ]"))) GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    std::cout << out.toStdString();
}

}  // namespace

TEST(ViscaLinkDropNetns, VethRealBound) { linkDropParent("VethRealBound"); }
TEST(ViscaLinkDropNetns, VethShortBound) { linkDropParent("VethShortBound"); }
TEST(ViscaLinkDropNetns, LoopbackRealBound) { linkDropParent("LoopbackRealBound"); }
TEST(ViscaLinkDropNetns, LoopbackShortBound) { linkDropParent("LoopbackShortBound"); }

CHILD_TEST(ViscaLinkDrop, Inside, kLinkDropRole) {
    const QString rowName = qEnvironmentVariable(kLinkDropRole);
    const LinkDropRow* row = nullptr;
    for (const LinkDropRow& r : kLinkDropRows)
        if (rowName == QLatin1String(r.name)) row = &r;
    ASSERT_TRUE(row) << rowName.toStdString();
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace: " << std::strerror(errno);
    // Every command below changes this thread's namespace only, never the machine's.
    ASSERT_NE(linkDropNetns("/proc/thread-self/ns/net"), linkDropNetns("/proc/1/ns/net"));
    const QString ip = QStringLiteral("ip");
    QString log;
    ASSERT_TRUE(linkDropCommand(ip, {"link", "set", "lo", "up"}, &log)) << log.toStdString();

    // The camera, and how its link goes down and up.
    LinkDropCameraSide side;
    std::unique_ptr<FakeCamera> local;
    FakeCamera* cam = nullptr;
    QString host;
    std::function<bool(bool)> linkDown;
    if (row->veth) {
        const QString camNs = side.start();
        ASSERT_FALSE(camNs.isEmpty()) << "cannot make the camera's namespace";
        ASSERT_NE(linkDropNetns(camNs.toLatin1().constData()), linkDropNetns("/proc/1/ns/net"));
        const QString inCam = QStringLiteral("--net=") + camNs;
        ASSERT_TRUE(linkDropCommand(
            ip, {"link", "add", "tva", "type", "veth", "peer", "name", "tvb", "netns", QString::number(side.tid())},
            &log))
            << log.toStdString();
        ASSERT_TRUE(linkDropCommand(ip, {"addr", "add", "198.18.0.1/24", "dev", "tva"}, &log)) << log.toStdString();
        ASSERT_TRUE(linkDropCommand(ip, {"link", "set", "tva", "up"}, &log)) << log.toStdString();
        ASSERT_TRUE(linkDropCommand("nsenter", {inCam, ip, "addr", "add", "198.18.0.2/24", "dev", "tvb"}, &log))
            << log.toStdString();
        ASSERT_TRUE(linkDropCommand("nsenter", {inCam, ip, "link", "set", "tvb", "up"}, &log)) << log.toStdString();
        cam = side.makeCamera();
        host = QStringLiteral("198.18.0.2");
        linkDown = [inCam, ip, &log](bool down) {
            if (!linkDropCommand("nsenter", {inCam, ip, "link", "set", "tvb", down ? "down" : "up"}, &log))
                return false;
            // Back means carrying packets again: the system takes the carrier in
            // a moment later (and until then drops what is sent).
            return down || waitUntil(
                               [&] {
                                   QProcess p;
                                   p.start(ip, {"-o", "link", "show", "tva"});
                                   p.waitForFinished(5000);
                                   return p.readAll().contains("state UP");
                               },
                               10000);
        };
    } else {
        if (!linkDropCommand("tc", {"qdisc", "add", "dev", "lo", "root", "blackhole"}, &log) ||
            !linkDropCommand("tc", {"qdisc", "del", "dev", "lo", "root"}, &log))
            GTEST_SKIP() << "no blackhole queue here: " << log.toStdString();
        local = std::make_unique<FakeCamera>(FakeCamera::Kind::tcp);
        cam = local.get();
        host = QStringLiteral("127.0.0.1");
        linkDown = [&log](bool down) {
            return down ? linkDropCommand("tc", {"qdisc", "add", "dev", "lo", "root", "blackhole"}, &log)
                        : linkDropCommand("tc", {"qdisc", "del", "dev", "lo", "root"}, &log);
        };
    }
    ASSERT_TRUE(cam && cam->ok());

    Settings::shared().clear();
    ViscaTiming timing;
    timing.tcpDeliveryBound = std::chrono::milliseconds(row->boundMs);
    // The transport's thread starts now, inside the namespace.
    auto store = std::make_unique<PTZStore>(std::make_unique<ViscaTransport>(timing));
    store->setPushToMixer(false);
    store->assign(1, "Cam", host, CameraProto::tcp, cam->port());
    const QString unreachable = L10n::trFormat("Kamera {0} nicht erreichbar.", host);
    const auto now = [] { return FakeCamera::nowNs(); };
    constexpr qint64 ms = 1000000;

    // The reference: a preset over a new connection (handshake included), press to arrival.
    const qint64 refPress = now();
    store->recall(1);
    ASSERT_TRUE(waitUntil([&] { return linkDropArrival(*cam, 1, refPress).has_value(); }, 10000));
    const qint64 reference = *linkDropArrival(*cam, 1, refPress) - refPress;

    // The link goes down; presets 2 and 3 are pressed 0.8 s and 2 s into the
    // outage, preset 5 just before it ends.
    ASSERT_TRUE(linkDown(true)) << log.toStdString();
    const qint64 down = now();
    bool noteSeen = false;
    const auto spinTo = [&](qint64 atNs) {
        while (now() < atNs) {
            spin(5);
            if (store->note() == unreachable) noteSeen = true;
        }
    };
    spinTo(down + 800 * ms);
    const qint64 press2 = now();
    store->recall(2);
    spinTo(down + 2000 * ms);
    store->recall(3);
    spinTo(down + (row->outageMs - 600) * ms);
    const bool noteBeforeLast = noteSeen;
    const qint64 press5 = now();
    store->recall(5);
    spinTo(down + row->outageMs * ms);
    ASSERT_TRUE(linkDown(false)) << log.toStdString();
    // Back is when a connection can be made again (the address of the camera
    // may have to be resolved anew on the link first).
    ASSERT_TRUE(waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(host, cam->port());
            return probe.waitForConnected(300);
        },
        10000));
    const qint64 up = now();
    EXPECT_TRUE(noteBeforeLast) << "no note while the link was down";

    // A preset pressed once the link is back arrives within a second.
    spinTo(up + 100 * ms);
    const qint64 press4 = now();
    store->recall(4);
    ASSERT_TRUE(waitUntil([&] { return linkDropArrival(*cam, 4, press4).has_value(); }, 10000))
        << "a preset pressed after the outage never arrived";
    const qint64 latency4 = *linkDropArrival(*cam, 4, press4) - press4;
    const qint64 limit = 1000 * ms + 10 * reference;
    EXPECT_LT(latency4, limit) << "reference " << reference / ms << " ms";
    // What the system would still resend comes with or before it; a while
    // more to be sure.
    spin(std::max(2 * row->boundMs, 1500));
    EXPECT_FALSE(linkDropArrival(*cam, 2, down)) << "preset 2 reached the camera after the outage";
    EXPECT_FALSE(linkDropArrival(*cam, 3, down)) << "preset 3 reached the camera after the outage";
    // Pressed 0.6 s before the link came back: within the bound it may still
    // arrive, never later.
    if (const auto at5 = linkDropArrival(*cam, 5, down)) {
        EXPECT_LT(*at5 - press5, (row->boundMs + 200) * ms + 10 * reference) << "preset 5 arrived late";
    }
    EXPECT_FALSE(store->note());
    std::cout << "link down " << row->outageMs << " ms, bound " << row->boundMs << " ms: reference " << reference / 1000
              << " us, preset after the outage " << latency4 / 1000 << " us, preset 2 pressed at +"
              << (press2 - down) / ms << " ms" << std::endl;
    store.reset();
    Settings::shared().clear();
}
