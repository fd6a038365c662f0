/*
 * Checks how the finder turns advertised services into a list of reachable devices, in three
 * stages. Static rules are tested directly; result sets are then handed to a finder through its
 * test access, so that its TCP probes run against loopback listeners while the event loop spins.
 * The daemon tests need a system bus of their own, so they start this same test program again as a
 * child, with an environment variable that selects the child's part and another that names the
 * bus. The parent judges the child by its output and exit code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/BusCalls.h"
#include "connection/DeviceFinder.h"
#include "support/ChildTest.h"
#include "support/FinderAccess.h"
#include "support/HeldPort.h"
#include "support/HungBus.h"
#include "support/TestSupport.h"

using testsupport::waitUntil;
using Service = DeviceFinder::Service;

using Access = DeviceFinderTestAccess;

namespace {

// Set in the child process that runs the finder inside the test's namespace.
bool isNetnsChild() { return qEnvironmentVariableIsSet("TAVINOR_FINDER_CHILD"); }

// In this process no finder may reach the machine's real Avahi daemon: the
// test main points its system bus nowhere (the netns test runs its finder in a
// child process that names the namespace's private bus).

QString found(const DeviceFinder& f) {
    // Gives "name=address" entries joined by spaces, in list order. The namespace tests split this
    // text at spaces again, so service names used there must not contain any.
    QStringList out;
    for (const auto& d : f.found()) out << d.name + "=" + d.address;
    return out.join(' ');
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------------

TEST(DeviceFinderRules, AddressText) {
    struct Case {
        const char* host;
        quint16 port;
        const char* address;
    };
    // The default port 19010 is left out, any other is appended. A zone is cut at the first "%":
    // "fe80::1%en0%x" with port 19012 first becomes "fe80::1" and then "fe80::1:19012".
    const Case cases[] = {
        {"192.168.1.80", 19010, "192.168.1.80"},
        {"192.168.1.80", 19011, "192.168.1.80:19011"},
        {"10.0.0.5", 1, "10.0.0.5:1"},
        {"fe80::1%en0", 19010, "fe80::1"},
        {"fe80::1%en0%x", 19012, "fe80::1:19012"},
        {"2001:db8:1:2:3:4:5:6", 19010, "2001:db8:1:2:3:4:5:6"},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceFinder::addressText(c.host, c.port), c.address) << c.host;
}

TEST(DeviceFinderRules, ShortenedIPv6IsNotListable) {
    EXPECT_TRUE(DeviceFinder::isListable("192.168.1.80"));
    EXPECT_TRUE(DeviceFinder::isListable("192.168.1.80:19011"));
    EXPECT_TRUE(DeviceFinder::isListable("2001:db8:1:2:3:4:5:6"));
    // An address with "::" is refused because a port appended with ":" can't be told from a last
    // group: "::1:19011" could be read either way. The full eight groups stay listable.
    EXPECT_FALSE(DeviceFinder::isListable("fe80::1"));
    EXPECT_FALSE(DeviceFinder::isListable("::1:19011"));
}

TEST(DeviceFinderRules, DeviceIdentity) {
    const DeviceFinder::Device d{"Studio", "10.0.0.5:19011"};
    // Name and address are joined without a separator, so the same name at another address is
    // another identity.
    EXPECT_EQ(d.id(), "Studio10.0.0.5:19011");
}

// ---- Result sets and probes, with real TCP probes on loopback ---------------------------

class DeviceFinderProbes : public ::testing::Test {
protected:
    // A listener a probe can reach.
    QTcpServer* server() {
        // Port 0 lets the system pick a free port. The listener is owned by servers_ and stays
        // open until the test ends; the returned pointer remains valid when the vector grows,
        // because only the owning pointers move.
        auto s = std::make_unique<QTcpServer>();
        EXPECT_TRUE(s->listen(QHostAddress::LocalHost, 0));
        servers_.push_back(std::move(s));
        return servers_.back().get();
    }
    static Service at(const QString& name, const QTcpServer* s) { return at(name, "127.0.0.1", s->serverPort()); }
    static Service at(const QString& name, const QString& host, quint16 port) {
        Service svc;
        svc.name = name;
        svc.endpoint.host = host;
        svc.endpoint.port = port;
        return svc;
    }
    static QString addr(const QTcpServer* s) { return QStringLiteral("127.0.0.1:%1").arg(s->serverPort()); }
    // A loopback port with nothing listening.
    static quint16 closedPort() { return HeldPort::untilExit(); }
    // Waits until no probe is outstanding, whether it succeeded or failed. It doesn't say that
    // anything was listed.
    bool settled() {
        return waitUntil([&] { return Access::probeCount(finder) == 0; }, 10000);
    }

    std::vector<std::unique_ptr<QTcpServer>> servers_;
    // Declared after servers_, so it is destroyed first, while the listeners that its probes may
    // still be talking to exist.
    DeviceFinder finder;
};

TEST_F(DeviceFinderProbes, ListsEveryReachedServiceAndDropsVanishedOnesInOrder) {
    QSignalSpy changed(&finder, &DeviceFinder::foundChanged);
    auto *a = server(), *b = server(), *c = server();
    Access::resolve(finder, {at("A", a), at("B", b), at("C", c)});
    // Read before the event loop runs again, so none of the three results can have been handled
    // yet.
    EXPECT_EQ(Access::probeCount(finder), 3);
    ASSERT_TRUE(waitUntil([&] { return finder.found().size() == 3; }, 10000)) << found(finder).toStdString();
    // Each device is reported as its own probe succeeds, which makes three signals for one result
    // set.
    EXPECT_EQ(changed.count(), 3);
    for (const auto& d : finder.found()) {
        // Probes finish in no fixed order, so the listener is looked up by name and not by
        // position.
        const QTcpServer* s = d.name == "A" ? a : d.name == "B" ? b : c;
        EXPECT_EQ(d.address, addr(s));
    }
    EXPECT_EQ(Access::probeCount(finder), 0);

    // The expected list is made from the real one, because its order depends on which probe
    // finished first. The next result set names C before A, and must not reorder the list.
    QList<DeviceFinder::Device> rest = finder.found();
    rest.removeIf([](const auto& d) { return d.name == "B"; });
    Access::resolve(finder, {at("C", c), at("A", a)});  // B stopped advertising
    EXPECT_EQ(finder.found(), rest);
    // The removal of B adds exactly one signal to the three from before.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(Access::probeCount(finder), 0) << "listed names are not probed again";
}

TEST_F(DeviceFinderProbes, SameNameTwiceGivesOneProbeToTheFirst) {
    auto *first = server(), *second = server();
    // Within one result set the name decides: a second entry with the same name is passed over
    // even though its port differs.
    Access::resolve(finder, {at("X", first), at("X", second)});
    EXPECT_EQ(Access::probeCount(finder), 1);
    ASSERT_TRUE(waitUntil([&] { return finder.found().size() == 1; }, 10000));
    EXPECT_EQ(finder.found()[0].address, addr(first));
    testsupport::spin(200);  // nothing more may come: the second never gets a probe
    EXPECT_TRUE(first->hasPendingConnections());
    // The listener itself shows that no connection arrived, which the list alone could not prove.
    EXPECT_FALSE(second->hasPendingConnections());
    EXPECT_EQ(finder.found().size(), 1);
}

TEST_F(DeviceFinderProbes, FailedProbeAddsNothingAndIsRetriedWithTheNextResultSet) {
    QSignalSpy changed(&finder, &DeviceFinder::foundChanged);
    // Nothing listens on this port, so the probe fails and X stays unlisted.
    Access::resolve(finder, {at("X", "127.0.0.1", closedPort())});
    ASSERT_TRUE(settled());
    testsupport::spin(100);  // nothing may come: a failed probe adds nothing
    EXPECT_TRUE(finder.found().isEmpty());
    EXPECT_EQ(changed.count(), 0);

    auto* s = server();
    // Because X never got into the list, the next result set probes it again, here at an address
    // that answers.
    Access::resolve(finder, {at("X", s)});
    ASSERT_TRUE(waitUntil([&] { return finder.found().size() == 1; }, 10000));
    EXPECT_EQ(finder.found()[0].address, addr(s));
}

// A result set removes listed devices but doesn't cancel probes under way. X is not listed yet
// when the empty set arrives, so its probe goes on and appends it; only the next empty set takes
// it off again.
TEST_F(DeviceFinderProbes, ProbeFinishingAfterItsServiceVanishedStillAppends) {
    auto* s = server();
    Access::resolve(finder, {at("X", s)});
    Access::resolve(finder, {});  // before the probe can report
    EXPECT_EQ(Access::probeCount(finder), 1);
    ASSERT_TRUE(waitUntil([&] { return finder.found().size() == 1; }, 10000));
    Access::resolve(finder, {});
    EXPECT_TRUE(finder.found().isEmpty());
}

TEST_F(DeviceFinderProbes, ListedDeviceKeepsItsFirstAddressWhileAdvertised) {
    auto *oldHost = server(), *newHost = server();
    Access::resolve(finder, {at("X", oldHost)});
    ASSERT_TRUE(waitUntil([&] { return finder.found().size() == 1; }, 10000));
    // X is already listed, so the new address starts no probe and is not taken over.
    Access::resolve(finder, {at("X", newHost)});
    EXPECT_EQ(Access::probeCount(finder), 0);
    testsupport::spin(200);  // nothing may change: the first address stays
    EXPECT_EQ(finder.found()[0].address, addr(oldHost));
    EXPECT_FALSE(newHost->hasPendingConnections());

    // The empty set takes X off the list. After that the name counts as new, and the next set
    // probes it at its new address.
    Access::resolve(finder, {});
    Access::resolve(finder, {at("X", newHost)});
    ASSERT_TRUE(waitUntil([&] { return !finder.found().isEmpty(); }, 10000));
    EXPECT_EQ(finder.found()[0].address, addr(newHost));
}

TEST_F(DeviceFinderProbes, ShortenedIPv6AddressIsNeverListed) {
    QTcpServer v6;
    // Machines without IPv6 on loopback can't run this case, so it is skipped there and not
    // failed.
    if (!v6.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback here";
    Access::resolve(finder, {at("V6", "::1", v6.serverPort())});
    ASSERT_TRUE(settled());
    testsupport::spin(200);  // nothing may come: never listed
    EXPECT_TRUE(finder.found().isEmpty());
    // Without this check an ordinary connection failure would pass the test too; it shows that the
    // address rule kept the device off the list.
    EXPECT_TRUE(v6.hasPendingConnections()) << "the probe did reach the service";
}

TEST_F(DeviceFinderProbes, StopAndStartKeepTheListAndDropProbes) {
    auto* s = server();
    Access::resolve(finder, {at("X", s)});
    ASSERT_TRUE(waitUntil([&] { return finder.found().size() == 1; }, 10000));
    // X is listed and needs no probe, so the one under way is Y's, and stop() has to drop it.
    Access::resolve(finder, {at("X", s), at("Y", "127.0.0.1", closedPort())});
    finder.stop();
    EXPECT_EQ(Access::probeCount(finder), 0);
    finder.start();  // no daemon reachable in this process: the browser reports nothing
    // A second start() on a running finder must be harmless as well.
    finder.start();
    testsupport::spin(300);  // nothing may change: the restarts report nothing new
    // Asserted, not only expected, since the next line reads the first entry.
    ASSERT_EQ(finder.found().size(), 1);
    EXPECT_EQ(finder.found()[0].name, "X");
    finder.stop();
    EXPECT_EQ(finder.found().size(), 1);
}

TEST_F(DeviceFinderProbes, ResultsOfAStoppedSearchAreIgnored) {
    auto* s = server();
    finder.start();
    // Every search has a number of its own, and a result set carries the number of the search it
    // came from. The restart below makes this one outdated, so its results must start no probe.
    const quint64 old = Access::search(finder);
    finder.start();
    Access::deliver(finder, old, {at("X", s)});
    EXPECT_EQ(Access::probeCount(finder), 0);
    Access::deliver(finder, Access::search(finder), {at("X", s)});
    EXPECT_EQ(Access::probeCount(finder), 1);
    finder.stop();
    // Once stopped, the finder takes no result set, even one whose number is later than the first
    // search's.
    Access::deliver(finder, old + 1, {at("Y", s)});
    EXPECT_EQ(Access::probeCount(finder), 0);
}

TEST_F(DeviceFinderProbes, RunsOnItsOwnNamedThread) {
    QStringList names;
    auto threadNames = [&] {
        // The list is rebuilt on each poll, so it shows the threads that exist now. The finder is
        // not started in this test: its thread has to be there from construction on.
        names.clear();
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/self/task/" + task + "/comm");
            // A thread can end between the listing and this open; its file is then gone and it is
            // passed over.
            if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
        }
        // Linux keeps at most 15 characters of a thread name; this one has 14 and comes back
        // whole.
        return names.contains("tavinor.finder");
    };
    EXPECT_TRUE(waitUntil(threadNames, 5000)) << names.join(", ").toStdString();
}

TEST(DeviceFinderDaemon, NoBusSaysSoAndKeepsTrying) {
    // This process's system bus points nowhere (see the note above).
    DeviceFinder f(DeviceFinder::Timing{50});
    QSignalSpy changes(&f, &DeviceFinder::unavailableChanged);
    // Before the first attempt the finder doesn't claim that the daemon is out of reach.
    EXPECT_FALSE(f.unavailable());
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.unavailable(); }, 5000));
    // The retries find the same: no flicker of the line.
    testsupport::spin(300);  // nothing may change: no flicker
    EXPECT_TRUE(f.unavailable());
    // Later attempts that fail the same way must not signal again.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(f.found().isEmpty());
    f.stop();
}

// ---- A system bus that accepts and never answers -------------------------------------------
//
// A bus daemon hung under load: the finder runs in a child process of this
// test program whose system bus is a socket of the test that accepts every
// connection and never answers (support/HungBus.h), with short deadlines.

namespace {

// Counts the threads of this process that carry the finder's name, including workers still stuck
// in a bus call, which is how the hung-bus test sees whether they pile up.
int finderThreads() {
    int n = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tavinor.finder") ++n;
    }
    return n;
}

}  // namespace

CHILD_TEST(DeviceFinderHungChild, Run, "TAVINOR_FINDER_HUNG_CHILD") {
    DeviceFinder::Timing timing;
    timing.retryMs = 100;
    timing.busDeadlineMs = 400;
    // Held by pointer so that its destruction can be triggered and timed below.
    auto f = std::make_unique<DeviceFinder>(timing);
    QSignalSpy changes(f.get(), &DeviceFinder::unavailableChanged);
    QElapsedTimer clock;
    clock.start();
    f->start();
    ASSERT_TRUE(waitUntil([&] { return f->unavailable(); }, 10000));
    // The 20 ms of slack allow for a timer that fires a little early. With a deadline of 400 ms
    // the message must come between 380 and 1,900 ms after the clock starts.
    EXPECT_GE(clock.elapsed(), timing.busDeadlineMs - 20) << "said before the deadline";
    EXPECT_LT(clock.elapsed(), timing.busDeadlineMs + 1500);
    // The finder gives up waiting at the deadline, but the call itself can't be broken off and is
    // still stuck on the silent bus.
    EXPECT_GE(BusCalls::stillLeft(), 1);

    // Several rounds of tries: a fixed wait, the point is what does not happen
    // (no flicker of the line, no pile of threads stuck in the call).
    testsupport::spin(3000);
    EXPECT_TRUE(f->unavailable());
    EXPECT_EQ(changes.count(), 1);
    // With 400 ms per attempt and 100 ms between them, 3 seconds give room for about six rounds.
    // One thread left behind per round would go past this bound.
    EXPECT_LE(finderThreads(), 3) << "the current worker and at most two left in the call";

    // A probe still runs on the new worker.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Access::resolve(*f, {Access::loopbackService("X", server.serverPort())});
    ASSERT_TRUE(waitUntil([&] { return f->found().size() == 1; }, 10000));

    QElapsedTimer end;
    end.start();
    f.reset();
    // An end that waited for the bus would wait for as long as this process
    // lives (the bus answers once it is gone): any bound shows it.
    EXPECT_LT(end.elapsed(), 5000) << "the finder's end waited for the bus";
    // Printed only if no assertion ended the test early. The parent looks for it because an exit
    // code of 0 alone doesn't prove that the body ran: a filter that matches no test can give 0
    // too.
    std::printf("FINDER HUNG CHILD DONE\n");
    // Output to a pipe is held back in a buffer, so it is pushed out before the next call, which
    // may end the process.
    std::fflush(stdout);
    // Passes on the test's result, so that a failed expectation still reaches the parent as exit
    // code 1.
    BusCalls::endIfAnyLeft(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(DeviceFinderDaemon, AHungBusIsSaidAtItsDeadlineAndNeverHoldsTheEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::HungBus bus(dir.path() + "/system.sock");
    ASSERT_TRUE(bus.listening());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_FINDER_HUNG_CHILD", "1");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    child.setProcessEnvironment(env);
    // With both channels merged, the child's failure messages appear in the output that the checks
    // below print.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DeviceFinderHungChild.Run"});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(60000);
    const QString out = QString::fromUtf8(child.readAll());
    // A child that hangs is killed before the assertion, which would otherwise leave the function
    // with it still running.
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("FINDER HUNG CHILD DONE")) << out.toStdString();
    // Often one connection only: libdbus holds a process-wide lock while it
    // waits for the bus's first answer, so later tries wait behind the left one.
    EXPECT_GE(bus.accepted(), 1) << "never reached the bus";
}

// ---- A real avahi-daemon in private network namespaces ------------------------------------
//
// The test process builds two namespaces joined by a veth pair, each with its own
// D-Bus and avahi-daemon (tests/connection/avahi-harness.sh). Services are published
// in one; the finder runs in a child process inside the other, against that
// namespace's private bus, and reports every change of `found` on stdout.

namespace {

// Runs the finder until told to quit; one line per change of `found`.
int runFinderChild() {
    // The child's side of the namespace tests: commands come in on stdin as lines, and state goes
    // out on stdout as lines tagged STARTED, FOUND, RESTARTED or UNAVAILABLE. Each line is flushed
    // at once because the parent waits for it.
    DeviceFinder::Timing timing;
    // An unset variable reads as 0, so the finder's own retry time stays in force unless the
    // parent sets a positive one.
    if (const int ms = qEnvironmentVariableIntValue("TAVINOR_FINDER_RETRY_MS"); ms > 0) timing.retryMs = ms;
    DeviceFinder finder(timing);
    auto report = [&](const char* tag) {
        std::printf("%s %s\n", tag, qPrintable(found(finder)));
        std::fflush(stdout);
    };
    // Both signals are connected before start(), so no change can slip by unreported.
    QObject::connect(&finder, &DeviceFinder::foundChanged, [&] { report("FOUND"); });
    QObject::connect(&finder, &DeviceFinder::unavailableChanged, [&] {
        std::printf("UNAVAILABLE %d\n", finder.unavailable() ? 1 : 0);
        std::fflush(stdout);
    });
    bool quit = false;
    // Watching stdin through the event loop lets commands and the finder's signals take turns; a
    // blocking read would hold the finder up.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // The end of input means that the parent is gone or has closed the pipe, so the child
            // ends too. The notifier is switched off because a closed pipe stays readable and
            // would fire again and again.
            quit = true;
            input.setEnabled(false);
            return;
        }
        pending.append(buf, n);
        // One read can hold several commands or only part of one. "restart\nqu" runs the restart
        // and keeps "qu" until the rest arrives.
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1)) {
            const QByteArray line = pending.left(nl);
            if (line == "restart") {
                finder.stop();
                finder.start();
                // Reported right after the restart, before the event loop runs again, so the line
                // shows the list that was kept and not one found anew.
                report("RESTARTED");
            } else if (line == "quit") {
                quit = true;
            }
        }
    });
    finder.start();
    report("STARTED");
    // The time limit keeps a forgotten child from living on; code 3 tells that case from an
    // ordinary quit.
    waitUntil([&] { return quit; }, 90000);
    return quit ? 0 : 3;
}

// Runs `work` with the calling thread moved into the named network namespace and returns false,
// without running it, if the move fails. A socket stays in the namespace it was created in, so a
// listener opened inside keeps working there after the return.
bool inNamespace(const QString& ns, const std::function<void()>& work) {
    const int target = ::open(QFile::encodeName("/run/netns/" + ns).constData(), O_RDONLY | O_CLOEXEC);
    // Opened before the move, as this is the only way back. setns() moves just the calling thread,
    // so the path names this thread and not the process.
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    bool ok = target >= 0 && home >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (ok) {
        work();
        ok = ::setns(home, CLONE_NEWNET) == 0;
        if (!ok) std::abort();  // never stay in the test namespace
    }
    if (target >= 0) ::close(target);
    if (home >= 0) ::close(home);
    return ok;
}

QString serviceFile(const QString& name, quint16 port) {
    // The name goes into the XML as it is, so it must not contain characters such as "<" or "&".
    // Limiting the service to IPv4 keeps IPv6 addresses out of the results, which the tests
    // compare as text.
    return QStringLiteral(R"(<?xml version="1.0" standalone='no'?>
<!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group>
  <name>%1</name>
  <service protocol="ipv4"><type>_durazizactl._tcp</type><port>%2</port></service>
</service-group>
)")
        .arg(name)
        .arg(port);
}

}  // namespace

class DeviceFinderNetns : public ::testing::Test {
protected:
    void SetUp() override {
        // The child already runs inside a namespace that its parent built; it must not build
        // another or need the tools for it.
        if (isNetnsChild()) return;
        if (geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces";
        for (const char* name : {"ip", "dbus-daemon", "avahi-daemon"})
            if (tool(name).isEmpty()) GTEST_SKIP() << name << " is not installed";
        ASSERT_TRUE(dir_.isValid());
        base_ = dir_.path() + "/net";
        // The process id keeps the namespace names of test runs going on at the same time apart.
        tag_ = QString::number(QCoreApplication::applicationPid());
        QProcess up;
        up.start("bash", {harness(), "up", base_, tag_});
        ASSERT_TRUE(up.waitForFinished(60000)) << "harness hangs";
        // Set before the exit code is looked at, so that TearDown also clears away what a failed
        // or skipped setup has left half built.
        raised_ = true;
        // The harness exits with 77 when the setup can't be done on this machine, and its error
        // text becomes the reason for the skip.
        if (up.exitCode() == 77) GTEST_SKIP() << up.readAllStandardError().trimmed().toStdString();
        ASSERT_EQ(up.exitCode(), 0) << up.readAllStandardError().toStdString();
    }

    // Also runs after a skip or a failed SetUp, hence the checks for what exists. The order
    // matters: first the child that runs inside a namespace, then the listeners, then the
    // namespaces themselves.
    void TearDown() override {
        if (child_) {
            child_->kill();
            child_->waitForFinished(5000);
            child_.reset();
        }
        servers_.clear();
        if (raised_) {
            QProcess down;
            down.start("bash", {harness(), "down", base_, tag_});
            down.waitForFinished(30000);
            EXPECT_EQ(down.exitCode(), 0) << "namespaces left behind: " << down.readAllStandardError().toStdString();
        }
    }

    static QString tool(const QString& name) {
        const QString inPath = QStandardPaths::findExecutable(name);
        // The search path of an ordinary shell often lacks the sbin folders, where these tools may
        // be installed.
        return inPath.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"}) : inPath;
    }
    static QString harness() { return QStringLiteral(TAVINOR_SOURCE_DIR "/tests/connection/avahi-harness.sh"); }
    // Both names must match those the harness forms from the same tag.
    QString pubNs() const { return "tvf-pub-" + tag_; }
    QString brwNs() const { return "tvf-brw-" + tag_; }

    // A listener on the publishing side's address, or a port with none.
    quint16 listen(quint16 port, bool keep) {
        auto s = std::make_unique<QTcpServer>();
        // Stays 0 if listening fails, and the tests check for that.
        quint16 got = 0;
        EXPECT_TRUE(inNamespace(pubNs(), [&] {
            if (s->listen(QHostAddress("198.18.0.1"), port)) got = s->serverPort();
        }));
        // If the listener isn't kept it closes on return. The number handed back then belongs to a
        // port that was free a moment ago and has nobody listening, which is what the dead service
        // needs.
        if (keep) servers_.push_back(std::move(s));
        return got;
    }

    void publish(const QString& name, quint16 port) {
        QFile f(base_ + "/pub/services/" + name + ".service");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(serviceFile(name, port).toUtf8());
        // Closed before the reload, so that the daemon reads the complete file and not one still
        // sitting in a buffer.
        f.close();
        reload();
    }
    void withdraw(const QString& name) {
        // The daemon advertises what the folder holds, so taking the file away and reloading
        // withdraws the service.
        ASSERT_TRUE(QFile::remove(base_ + "/pub/services/" + name + ".service"));
        reload();
    }
    void reload() {
        QProcess p;
        p.start("bash", {harness(), "reload", base_, tag_});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    // Waits for a line from the child that satisfies `match`; every line is checked
    // by `always` on the way.
    bool expectLine(const std::function<bool(const QString&)>& match, int timeoutMs) {
        bool matched = false;
        waitUntil(
            [&] {
                // Reading stops at the first match. Lines behind it wait for the next call, so
                // successive calls check an order, and lines_.back() is the line that matched.
                while (!matched && child_->canReadLine()) {
                    const QString line = QString::fromUtf8(child_->readLine()).trimmed();
                    lines_ << line;
                    checkLine(line);
                    matched = match(line);
                }
                // A child that has ended gives no more lines, so the wait stops early, but only
                // after everything it wrote has been read.
                return matched || (child_->state() == QProcess::NotRunning && !child_->canReadLine());
            },
            timeoutMs);
        return matched;
    }
    void checkLine(const QString& line) {
        // Only these three tags are followed by a list of devices.
        if (!line.startsWith("FOUND") && !line.startsWith("STARTED") && !line.startsWith("RESTARTED")) return;
        EXPECT_FALSE(line.contains("tv-dead")) << "a service nobody listens for was listed: " << line.toStdString();
        QStringList names;
        for (const QString& entry : line.section(' ', 1).split(' ', Qt::SkipEmptyParts)) {
            const QString name = entry.section('=', 0, 0);
            EXPECT_FALSE(names.contains(name)) << "listed twice: " << line.toStdString();
            names << name;
        }
    }
    std::string transcript() const { return lines_.join('\n').toStdString() + "\n" + childErr(); }
    // Reading takes the text out of the process, so a second call returns only what came in since.
    // The last 4,000 bytes keep a failure message readable.
    std::string childErr() const { return child_ ? child_->readAllStandardError().right(4000).toStdString() : ""; }

    QTemporaryDir dir_;
    QString base_, tag_;
    bool raised_ = false;
    std::vector<std::unique_ptr<QTcpServer>> servers_;
    std::unique_ptr<QProcess> child_;
    QStringList lines_;
};

TEST_F(DeviceFinderNetns, ListsReachableServicesOfARealDaemon) {
    // The child is started with this very test as its filter, so the same body plays both parts;
    // this branch is the finder's side.
    if (isNetnsChild()) {
        EXPECT_EQ(runFinderChild(), 0);
        return;
    }
    const quint16 mainPort = listen(DeviceFinder::defaultPort, true);  // private namespace: no clash possible
    const quint16 altPort = listen(0, true);
    const quint16 deadPort = listen(0, false);  // closed again: nothing listens there
    // Only the default port is printed without a number, so the text expected for tv-main below
    // depends on having got exactly this one.
    ASSERT_EQ(mainPort, DeviceFinder::defaultPort);
    ASSERT_NE(altPort, 0);
    ASSERT_NE(deadPort, 0);
    publish("tv-main", mainPort);
    publish("tv-alt", altPort);
    publish("tv-dead", deadPort);

    child_ = std::make_unique<QProcess>();
    // The variables are set by `env` inside the namespace, directly in front of the test program,
    // and name the private bus on the browsing side.
    QStringList args{"netns",
                     "exec",
                     brwNs(),
                     "env",
                     "TAVINOR_FINDER_CHILD=1",
                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + base_ + "/brw/bus.sock",
                     QCoreApplication::applicationFilePath(),
                     "--gtest_filter=DeviceFinderNetns.ListsReachableServicesOfARealDaemon"};
    child_->start(tool("ip"), args);
    ASSERT_TRUE(child_->waitForStarted(10000));

    const QString alt = QStringLiteral("tv-alt=198.18.0.1:%1").arg(altPort);
    auto has = [](const QString& line, const QString& entry) { return line.split(' ').contains(entry); };
    ASSERT_TRUE(expectLine([](const QString& l) { return l.startsWith("STARTED"); }, 30000)) << transcript();
    // The default port is left out of the address, any other port is written.
    ASSERT_TRUE(expectLine([&](const QString& l) { return has(l, "tv-main=198.18.0.1") && has(l, alt); }, 30000))
        << transcript();

    // The service without a listener never shows up (checked on every line).
    expectLine([](const QString&) { return false; }, 2500);

    // A restart keeps the list.
    child_->write("restart\n");
    ASSERT_TRUE(expectLine([](const QString& l) { return l.startsWith("RESTARTED"); }, 10000)) << transcript();
    EXPECT_TRUE(has(lines_.back(), "tv-main=198.18.0.1") && has(lines_.back(), alt)) << transcript();

    // A withdrawn service leaves the list; the other stays.
    withdraw("tv-alt");
    ASSERT_TRUE(expectLine(
        [&](const QString& l) {
            // The FOUND tag rules out other lines, and tv-main must still be there: a list that
            // was merely emptied would not pass.
            return l.startsWith("FOUND") && has(l, "tv-main=198.18.0.1") && !l.contains("tv-alt");
        },
        30000))
        << transcript();

    child_->write("quit\n");
    ASSERT_TRUE(child_->waitForFinished(30000));
    EXPECT_EQ(child_->exitCode(), 0) << transcript();
}

TEST_F(DeviceFinderNetns, ADaemonOutOfReachIsSaidAndFoundOnceItAppears) {
    // As above, the child runs this same body and takes this branch.
    if (isNetnsChild()) {
        EXPECT_EQ(runFinderChild(), 0);
        return;
    }
    const quint16 mainPort = listen(DeviceFinder::defaultPort, true);
    ASSERT_EQ(mainPort, DeviceFinder::defaultPort);
    // Published before the finder starts, so that the bus address is all that stands between the
    // finder and the service.
    publish("tv-main", mainPort);

    // The finder's bus address leads nowhere until the link below appears.
    const QString late = base_ + "/brw/late.sock";
    child_ = std::make_unique<QProcess>();
    QStringList args{"netns",
                     "exec",
                     brwNs(),
                     "env",
                     "TAVINOR_FINDER_CHILD=1",
                     "TAVINOR_FINDER_RETRY_MS=200",
                     "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + late,
                     QCoreApplication::applicationFilePath(),
                     "--gtest_filter=DeviceFinderNetns.ADaemonOutOfReachIsSaidAndFoundOnceItAppears"};
    child_->start(tool("ip"), args);
    ASSERT_TRUE(child_->waitForStarted(10000));
    // Matched as a whole line, since the same tag with 0 reports the opposite.
    ASSERT_TRUE(expectLine([](const QString& l) { return l == "UNAVAILABLE 1"; }, 30000)) << transcript();

    // The daemon comes within reach: the search goes on by itself.
    ASSERT_TRUE(QFile::link(base_ + "/brw/bus.sock", late));
    // Waited for before the FOUND line because expectLine() uses up what it reads: with a single
    // service published, a FOUND line that came first would be gone for the next wait.
    ASSERT_TRUE(expectLine([](const QString& l) { return l == "UNAVAILABLE 0"; }, 30000)) << transcript();
    ASSERT_TRUE(
        expectLine([](const QString& l) { return l.startsWith("FOUND") && l.contains("tv-main=198.18.0.1"); }, 30000))
        << transcript();

    child_->write("quit\n");
    ASSERT_TRUE(child_->waitForFinished(30000));
    EXPECT_EQ(child_->exitCode(), 0) << transcript();
}

// A bus that answers but has no mDNS daemon on it: said at once, not at a deadline.
TEST(DeviceFinderDaemon, ABusWithoutTheDaemonIsSaidAtOnce) {
    if (isNetnsChild()) {
        EXPECT_EQ(runFinderChild(), 0);
        return;
    }
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile conf(dir.path() + "/bus.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // A bus of type "system" refuses names and calls unless its policy allows them, so everything
    // is allowed here. What the finder then meets is a working bus on which nobody owns the
    // daemon's name.
    conf.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
)")
                   .arg(dir.path())
                   .toUtf8());
    // The daemon reads this file as it starts, so the text must be on disk by then.
    conf.close();
    QProcess bus;
    QProcessEnvironment clean;
    clean.insert("PATH", "/usr/bin:/bin");
    bus.setProcessEnvironment(clean);
    // Without --nofork the daemon could go into the background, and the process object would no
    // longer be the one to terminate.
    bus.start(daemon, {"--config-file=" + conf.fileName(), "--nofork", "--nosyslog"});
    ASSERT_TRUE(bus.waitForStarted(10000));
    // A failed assertion returns from the middle of the test, so the bus is stopped by a guard and
    // not by a last line.
    auto stopBus = qScopeGuard([&] {
        bus.terminate();
        if (!bus.waitForFinished(5000)) bus.kill();
    });
    // A started process isn't listening yet. Without this wait the child could find no socket and
    // report the wrong kind of failure.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.path() + "/bus.sock"); }, 10000));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVINOR_FINDER_CHILD", "1");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.path() + "/bus.sock");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DeviceFinderDaemon.ABusWithoutTheDaemonIsSaidAtOnce"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QString out;
    // Output is collected across calls, so a line that arrived together with an earlier one still
    // counts. The wait also ends when the child does, so true alone doesn't prove that the text
    // came.
    auto seen = [&](const char* what) {
        return waitUntil(
            [&] {
                out += QString::fromUtf8(child.readAllStandardOutput());
                return out.contains(what) || child.state() == QProcess::NotRunning;
            },
            30000);
    };
    ASSERT_TRUE(seen("STARTED")) << out.toStdString();
    // Started only after the child has reported STARTED, which keeps the time needed to launch the
    // process out of the measurement.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(seen("UNAVAILABLE 1"));
    // Tells the line itself from a child that ended without it, which seen() lets through.
    ASSERT_TRUE(out.contains("UNAVAILABLE 1")) << out.toStdString();
    // The child runs with the default timing, so a report before the default deadline has to come
    // from the bus's answer and not from the deadline running out.
    EXPECT_LT(clock.elapsed(), DeviceFinder::Timing{}.busDeadlineMs) << "said only at the deadline";
    child.write("quit\n");
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
}
