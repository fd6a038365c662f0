// The real camera search on a private network: two network namespaces of the
// test's own (tests/ptz/ptzsearch-harness.sh), stand-in cameras served by this
// binary re-run in the camera namespace, and the search run by this binary
// (or the application) re-run in the app namespace. Nothing of this runs in
// the machine's own namespace; without root every test here is skipped.
//
// Cameras on 198.19.4.0/24 (the app at .1, the gateway of its routes at .2):
//   .10 raw VISCA only            .13 raw, Sony and TCP
//   .11 Sony, and the enquiry     .14 wrong lengths (90 41; an 8-byte Sony reply)
//       (MAC, MODEL P1, NAME Stage) .16 a raw reply starting with 80
//   .12 TCP only                  .15 enquiry only, "IPADR" 198.19.4.77
//   .20 the flood (only in the flood test)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>

#include "base/L10n.h"
#include "connection/DebugLog.h"
#include "ptz/PTZSearch.h"
#include "ptz/PTZSearchScan.h"
#include "simulator/SelfTest.h"
#include "support/NetCameras.h"
#include "support/SearchNetns.h"
#include "support/TestSupport.h"

using testsupport::waitUntil;

namespace {

constexpr int kSlackMs = 1500;  // a loaded machine: process start, scheduling

QString role() { return qEnvironmentVariable("TAVINOR_PTZSEARCH_ROLE"); }

// The system's monotonic clock, the same in every process.
qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void say(const QString& line) {
    std::printf("ROLE %s\n", qPrintable(line));
    std::fflush(stdout);
}

QList<NetCamera> cameras(bool flood) {
    using namespace NetCameras;
    QList<NetCamera> c{
        {"198.19.4.10", rawAnswer(), {}, false, {}},
        {"198.19.4.11",
         {},
         sonyAnswer(),
         false,
         enquiryReply({{"MAC", "02-00-00-00-00-11"}, {"MODEL", "P1"}, {"NAME", "Stage"}})},
        {"198.19.4.12", {}, {}, true, {}},
        {"198.19.4.13", rawAnswer(), sonyAnswer(), true, {}},
        {"198.19.4.14", QByteArray::fromHex("9041"), QByteArray::fromHex("0111000000000001"), false, {}},
        {"198.19.4.15",
         {},
         {},
         false,
         enquiryReply({{"MAC", "02-00-00-00-00-15"}, {"MODEL", "P2"}, {"NAME", "Side"}, {"IPADR", "198.19.4.77"}})},
        {"198.19.4.16", QByteArray::fromHex("8041ff"), {}, false, {}},
    };
    if (flood) {
        NetCamera f;
        f.ip = "198.19.4.20";
        f.floodReplies = 3000;
        f.floodJunk = 2000;
        f.floodDelayMs = 1300;  // into the listening window of a /24
        f.floodSpreadMs = 900;
        c << f;
    }
    return c;
}

QStringList addresses() {
    QStringList out;
    for (const NetCamera& c : cameras(true)) out << c.ip;
    return out;
}

QStringList expectedLines() {
    const QString plain = L10n::tr("VISCA-Kamera");
    return {"FOUND 198.19.4.10  " + plain + "  udp", "FOUND 198.19.4.11  Stage – P1  sony",
            "FOUND 198.19.4.12  " + plain + "  tcp", "FOUND 198.19.4.13  " + plain + "  udp,sony,tcp",
            "FOUND 198.19.4.77  Side – P2  sony",    L10n::trFormat("{0} Kamera(s) gefunden.", 5)};
}

QString reportLine(const PTZSearchReport& r) {
    return QStringLiteral(
               "REPORT refused=%1 hosts=%2 left=%3 batches=%4 udp=%5 enquiries=%6 read=%7 refusedAddresses=%8 total=%9")
        .arg(int(r.refused))
        .arg(r.hosts)
        .arg(r.interfacesLeftOut)
        .arg(r.tcpBatches)
        .arg(r.udpProbesSent)
        .arg(r.enquiriesSent)
        .arg(r.datagramsRead)
        .arg(r.addressesRefused)
        .arg(r.totalMs);
}

// --- The roles of a child process ---------------------------------------------

// A search through PTZSearch, as the card runs it; its lines, then the time
// from start to the published result.
void searchRole() {
    auto report = std::make_shared<PTZSearchReport>();
    const auto search = PTZSearch::create([report](const PTZSearchConfig& c, const std::atomic<bool>& abort) {
        return PTZSearchScan::scan(c, abort, report.get());
    });
    QElapsedTimer t;
    t.start();
    search->start();
    ASSERT_TRUE(waitUntil([&] { return !search->searching(); }, 60000));
    const qint64 ms = t.elapsed();
    for (const FoundCamera& f : search->found()) say(SelfTest::foundLine({f.ip, f.name, f.protos}));
    say(search->status());
    say(reportLine(*report));
    say(QStringLiteral("ELAPSED %1").arg(ms));
}

// A search the guard refuses: it must end at once and send nothing.
void refusedRole() {
    PTZSearchScan::setGuard([] { return false; });
    PTZSearchReport r;
    const std::atomic<bool> abort{false};
    const QList<FoundCamera> found = PTZSearchScan::scan(PTZSearchConfig{}, abort, &r);
    say(QStringLiteral("FOUND %1").arg(found.size()));
    say(reportLine(r));
}

// More interfaces than the bound allows (five /22), with short waits: the
// scan probes four of them and ends within its bound.
void capRole() {
    PTZSearchConfig c;
    c.interfaces = [] {
        QList<PTZSearchRules::Interface> out;
        for (int i = 0; i < 5; ++i)
            out << PTZSearchRules::makeInterface(
                *PTZSearchRules::parseIPv4(QStringLiteral("198.19.%1.1").arg(8 + 4 * i)), 0xFFFFFC00);
        return out;
    };
    const std::atomic<bool> abort{false};
    // The same scan without its waits first: what its work alone takes in
    // this run, on this machine as busy as it is now.
    PTZSearchConfig work = c;
    work.pauseMs = 0;
    work.tcpDeadlineMs = 0;
    work.listenMs = 0;
    work.passMs = 0;
    PTZSearchReport w;
    PTZSearchScan::scan(work, abort, &w);
    say(QStringLiteral("WORK %1").arg(w.totalMs));
    c.tcpDeadlineMs = 40;
    c.listenMs = 100;
    c.passMs = 20;
    PTZSearchReport r;
    PTZSearchScan::scan(c, abort, &r);
    say(reportLine(r));
    say(QStringLiteral("BOUND %1").arg(c.longestMs()));
    DebugLog::shared().flush();
    QFile log(DebugLog::shared().file());
    say(QStringLiteral("LOGGED %1")
            .arg(log.open(QIODevice::ReadOnly) &&
                 log.readAll().contains("1 of 5 interfaces not probed (at most 4096 hosts per search)")));
}

// Starts a search and lets the process end while it runs.
void quitRole() {
    const auto search = PTZSearch::create();
    search->start();
    testsupport::spin(300);  // the search runs a while before the end comes
    say(QStringLiteral("QUITTING searching=%1").arg(int(search->searching())));
    say(QStringLiteral("AT %1").arg(steadyMs()));
}

void guardRole() { say(QStringLiteral("MACHINE %1").arg(int(PTZSearchScan::inMachineNetworkNamespace()))); }

void runRole() {
    const QString r = role();
    if (r == "cameras" || r == "cameras+flood") {
        EXPECT_EQ(NetCameras::serve(cameras(r.endsWith("flood")), 90000), 0);
    } else if (r == "search") {
        searchRole();
    } else if (r == "refused") {
        refusedRole();
    } else if (r == "cap") {
        capRole();
    } else if (r == "quit") {
        quitRole();
    } else if (r == "guard") {
        guardRole();
    } else {
        ADD_FAILURE() << "unknown role " << r.toStdString();
    }
}

QString currentTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name());
}

// "key=value" fields of a REPORT line.
QHash<QString, qint64> fields(const QString& line) {
    QHash<QString, qint64> out;
    for (const QString& part : line.split(u' '))
        if (part.contains(u'=')) out.insert(part.section(u'=', 0, 0), part.section(u'=', 1).toLongLong());
    return out;
}

}  // namespace

class PTZSearchNetns : public ::testing::Test {
protected:
    void SetUp() override {
        if (!role().isEmpty()) return;
        QString message;
        switch (net_.up(24, addresses(), &message)) {
            case SearchNetns::Up::skipped:
                GTEST_SKIP() << message.toStdString();
            case SearchNetns::Up::failed:
                FAIL() << "the namespaces could not be made: " << message.toStdString();
            case SearchNetns::Up::ok:
                break;
        }
    }

    void TearDown() override {
        for (auto* p : {&cams_, &child_})
            if (*p) {
                (*p)->kill();
                (*p)->waitForFinished(5000);
                p->reset();
            }
        if (role().isEmpty()) {
            QString message;
            EXPECT_TRUE(net_.down(&message)) << "namespaces left behind: " << message.toStdString();
        }
    }

    // This test, re-run in a namespace in a role.
    std::unique_ptr<QProcess> rerun(const QString& ns, const QString& name) {
        auto p = net_.start(ns, {"TAVINOR_PTZSEARCH_ROLE=" + name}, QCoreApplication::applicationFilePath(),
                            {"--gtest_filter=" + currentTest()});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    void startCameras(bool flood) {
        cams_ = rerun(net_.camNs(), flood ? "cameras+flood" : "cameras");
        ASSERT_TRUE(waitForLine(
            *cams_, [](const QString& l) { return l == "READY" || l.startsWith("FAILED"); }, 30000, &camLines_))
            << camLines_.join('\n').toStdString();
        ASSERT_EQ(camLines_.last(), "READY") << cams_->readAllStandardError().toStdString();
    }

    // Runs a role in the app namespace to its end; its "ROLE" lines without the prefix.
    QStringList runInApp(const QString& name, int timeoutMs) {
        child_ = rerun(net_.appNs(), name);
        QStringList all;
        waitForLine(
            *child_, [](const QString&) { return false; }, timeoutMs, &all);
        EXPECT_EQ(child_->state(), QProcess::NotRunning) << "the child did not end in " << timeoutMs << " ms";
        EXPECT_EQ(child_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child_->exitCode(), 0) << all.join('\n').toStdString()
                                         << child_->readAllStandardError().toStdString();
        QStringList out;
        for (const QString& l : all)
            if (l.startsWith("ROLE ")) out << l.mid(5);
        return out;
    }

    long camCount() {
        cams_->write("count\n");
        QString line;
        if (!waitForLine(
                *cams_, [](const QString& l) { return l.startsWith("COUNT "); }, 10000, &camLines_, &line))
            return -1;
        return line.mid(6).toLong();
    }

    static QString lineWith(const QStringList& lines, const QString& prefix) {
        for (const QString& l : lines)
            if (l.startsWith(prefix)) return l;
        return {};
    }

    SearchNetns net_{QStringLiteral(TAVINOR_SOURCE_DIR "/tests/ptz/ptzsearch-harness.sh")};
    std::unique_ptr<QProcess> cams_, child_;
    QStringList camLines_;
};

TEST_F(PTZSearchNetns, FindsTheCamerasOfA24WithNamesAndTransportsInItsTime) {
    if (!role().isEmpty()) return runRole();
    startCameras(false);
    const QStringList lines = runInApp("search", 30000);
    const QStringList expected = expectedLines();
    ASSERT_GE(lines.size(), expected.size() + 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, expected.size()), expected) << lines.join('\n').toStdString();

    const auto r = fields(lineWith(lines, "REPORT "));
    EXPECT_EQ(r["refused"], 0);
    EXPECT_EQ(r["hosts"], 253);
    EXPECT_EQ(r["batches"], 2);
    EXPECT_EQ(r["udp"], 2 * 253);
    EXPECT_EQ(r["enquiries"], 2) << "to 255.255.255.255 and to 198.19.4.255";
    const qint64 elapsed = lineWith(lines, "ELAPSED ").mid(8).toLongLong();
    const int budget = PTZSearchConfig{}.budgetMs(253);
    EXPECT_LE(elapsed, budget + kSlackMs);
    EXPECT_GE(elapsed, budget - 150) << "the deadlines were not kept";  // the TCP deadlines and the window
    // Every camera port got its probe once, and the enquiry came twice: .10,
    // .11, .12 and .16 one each, .13 three, .14 two.
    EXPECT_EQ(camCount(), 9 + 2);
    std::printf("search of a /24: %lld ms (budget %d ms)\n", (long long)elapsed, budget);
}

TEST_F(PTZSearchNetns, TheApplicationsSearchModePrintsTheSameLines) {
    if (!role().isEmpty()) return runRole();
    const QString app = QStringLiteral(TAVINOR_BINARY_DIR "/tavinor");
    if (!QFileInfo(app).isExecutable()) GTEST_SKIP() << "the application binary has not been built (target tavinor)";
    startCameras(false);
    child_ = net_.start(net_.appNs(),
                        {"-u", "TAVINOR_SELFTEST", "-u", "TAVINOR_SIM", "-u", "TAVINOR_MSDEMO", "-u", "TAVINOR_PANE",
                         "TAVINOR_PTZSEARCH=", "QT_QPA_PLATFORM=offscreen"},
                        app, {});
    ASSERT_TRUE(child_->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return child_->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(child_->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child_->exitCode(), 0) << child_->readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(child_->readAllStandardOutput()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    EXPECT_EQ(lines, expectedLines());
}

TEST_F(PTZSearchNetns, AFloodOfRepliesKeepsTheBoundsAndTheTime) {
    if (!role().isEmpty()) return runRole();
    startCameras(true);
    const QStringList lines = runInApp("search", 30000);
    QStringList found;
    for (const QString& l : lines)
        if (l.startsWith("FOUND ")) found << l;
    EXPECT_LE(found.size(), 1024);
    // The cameras that answered the probes, and the early enquiry replies, are all there.
    for (const QString& l : expectedLines().mid(0, 5)) EXPECT_TRUE(found.contains(l)) << l.toStdString();
    const auto r = fields(lineWith(lines, "REPORT "));
    EXPECT_EQ(r["refusedAddresses"] > 0, found.size() == 1024);
    const qint64 elapsed = lineWith(lines, "ELAPSED ").mid(8).toLongLong();
    EXPECT_LE(elapsed, PTZSearchConfig{}.budgetMs(253) + kSlackMs);
    QString flood;
    waitForLine(
        *cams_, [](const QString& l) { return l.startsWith("FLOOD "); }, 5000, &camLines_, &flood);
    EXPECT_EQ(flood, "FLOOD 5000") << camLines_.join('\n').toStdString();
    std::printf("flood: %lld addresses listed, %lld datagrams read, %lld new addresses refused\n",
                (long long)found.size(), (long long)r["read"], (long long)r["refusedAddresses"]);
}

TEST_F(PTZSearchNetns, ARefusedSearchEndsAtOnceAndSendsNothing) {
    if (!role().isEmpty()) return runRole();
    startCameras(false);
    const QStringList lines = runInApp("refused", 30000);
    EXPECT_EQ(lineWith(lines, "FOUND "), "FOUND 0");
    const auto r = fields(lineWith(lines, "REPORT "));
    EXPECT_EQ(r["refused"], 1);
    EXPECT_EQ(r["hosts"] + r["udp"] + r["enquiries"] + r["batches"], 0);
    EXPECT_LT(r["total"], 100);
    testsupport::spin(300);  // nothing may come: anything sent would have arrived by now
    EXPECT_EQ(camCount(), 0);
}

TEST_F(PTZSearchNetns, ManyInterfacesStopAtTheHostBoundWithinItsTime) {
    if (!role().isEmpty()) return runRole();
    const QStringList lines = runInApp("cap", 60000);
    const auto r = fields(lineWith(lines, "REPORT "));
    EXPECT_EQ(r["hosts"], 4 * 1021);
    EXPECT_EQ(r["left"], 1);
    EXPECT_EQ(r["batches"], 21);
    EXPECT_EQ(r["udp"], 2 * 4 * 1021);
    EXPECT_EQ(r["enquiries"], 1 + 5) << "the enquiry still goes to every interface's broadcast";
    // Its waits add up to the bound; its work (sockets, sends) comes on top
    // and grows with the machine's load, so the most it may take is measured
    // against the same scan without waits, run just before in the same process.
    const qint64 bound = lineWith(lines, "BOUND ").mid(6).toLongLong();
    const qint64 work = lineWith(lines, "WORK ").mid(5).toLongLong();
    std::printf("[ figures ] host bound: %lld ms for a bound of %lld ms; the work alone took %lld ms\n",
                (long long)r["total"], (long long)bound, (long long)work);
    EXPECT_GT(r["total"], bound - 300);
    EXPECT_LE(r["total"], bound + 2 * work + kSlackMs);
    EXPECT_EQ(lineWith(lines, "LOGGED "), "LOGGED 1");
}

TEST_F(PTZSearchNetns, QuittingDuringASearchNeitherCrashesNorWaitsForIt) {
    if (!role().isEmpty()) return runRole();
    startCameras(false);
    const QStringList lines = runInApp("quit", 20000);
    const qint64 ended = steadyMs();
    EXPECT_EQ(lineWith(lines, "QUITTING "), "QUITTING searching=1");
    // The search had about 2.2 s to go when the process began to end.
    const qint64 quitting = lineWith(lines, "AT ").mid(3).toLongLong();
    EXPECT_LT(ended - quitting, 1500);
    std::printf("quit during a search: the process ended %lld ms after its test\n", (long long)(ended - quitting));
}

TEST_F(PTZSearchNetns, TheGuardCallsOnlyTheMachinesOwnNamespaceTheMachines) {
    if (!role().isEmpty()) return runRole();
    // Only the check is called here: no search runs in this process.
    EXPECT_TRUE(PTZSearchScan::inMachineNetworkNamespace());
    EXPECT_EQ(runInApp("guard", 20000), QStringList({"MACHINE 0"}));
}
