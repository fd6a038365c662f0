// The headless modes: selection from the environment, the report lines, the
// rules of the run, the run itself against the simulator in this process, and
// the real application binary against itself in two processes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/MixerFace.h"
#include "simulator/SelfTest.h"
#include "support/HeldPort.h"
#include "support/MixerFixture.h"
#include "support/TestSupport.h"

using testsupport::MixerFixture;
using testsupport::waitUntil;

namespace {

// --- Selection ----------------------------------------------------------------

struct SelectCase {
    // Names the case in the failure trace, since the cases share a single test body.
    const char* what;
    // Variables are inserted in this order, so a name listed twice would keep its later value.
    QList<QPair<QString, QString>> env;
    SelfTest::Mode mode;
    QString address;
    double soak;
};

// Pins the precedence between the variables: the mere presence of the camera search variable wins,
// even with an empty value, while the self-test needs a non-empty address. The endurance length
// alone selects nothing, and it is reported as 0 in every mode but the self-test.
TEST(SelfTestSelect, EnvironmentChoosesTheMode) {
    using M = SelfTest::Mode;
    const QList<SelectCase> cases{
        {"nothing set", {}, M::none, {}, 0},
        {"unrelated variables", {{"TAVINOR_SIM", "1"}, {"TAVINOR_SELFTEST_SOAK", "5"}}, M::none, {}, 0},
        {"camera search, empty value", {{"TAVINOR_PTZSEARCH", ""}}, M::cameraSearch, {}, 0},
        {"both set: camera search only",
         {{"TAVINOR_PTZSEARCH", "1"}, {"TAVINOR_SELFTEST", "127.0.0.1:9"}, {"TAVINOR_SELFTEST_SOAK", "5"}},
         M::cameraSearch,
         {},
         0},
        {"empty self-test address counts as absent", {{"TAVINOR_SELFTEST", ""}}, M::none, {}, 0},
        {"self-test without endurance run", {{"TAVINOR_SELFTEST", "10.0.0.7"}}, M::selfTest, "10.0.0.7", 0},
        {"self-test with endurance run",
         {{"TAVINOR_SELFTEST", "127.0.0.1:9"}, {"TAVINOR_SELFTEST_SOAK", "2.5"}},
         M::selfTest,
         "127.0.0.1:9",
         2.5},
        {"self-test, blank before the length",
         {{"TAVINOR_SELFTEST", "127.0.0.1:9"}, {"TAVINOR_SELFTEST_SOAK", " 5"}},
         M::selfTest,
         "127.0.0.1:9",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A default-constructed environment is empty, so variables set in the shell that runs the
        // tests cannot change a case.
        QProcessEnvironment env;
        for (const auto& [k, v] : c.env) env.insert(k, v);
        const SelfTest::Request r = SelfTest::select(env);
        EXPECT_EQ(r.mode, c.mode);
        // Qt compares a null and an empty string as equal, so this check does not tell the two
        // apart.
        EXPECT_EQ(r.address, c.address);
        EXPECT_DOUBLE_EQ(r.soakSeconds, c.soak);
    }
}

// The whole text has to be a number: blanks are not trimmed, and a unit, an exponent or a hex
// prefix turns the result into 0 instead of a partly read value. A plus sign and a missing digit
// on one side of the point are accepted; a negative length becomes 0, which means no endurance
// run.
TEST(SelfTestSelect, EnduranceLengthIsAPlainDecimalNumber) {
    const QList<QPair<std::optional<QString>, double>> cases{
        {std::nullopt, 0}, {"", 0},      {"x", 0},    {" 5", 0},   {"5 ", 0},  {"5s", 0},
        {"5", 5},          {"2.5", 2.5}, {"+4", 4},   {".5", 0.5}, {"7.", 7},  {"0", 0},
        {"-3", 0},         {"1e3", 0},   {"0x10", 0}, {"inf", 0},  {"nan", 0}, {"600", 600},
    };
    for (const auto& [text, seconds] : cases) {
        // The quotes make leading and trailing blanks visible in the trace, and "absent" keeps a
        // missing variable apart from an empty one.
        SCOPED_TRACE(text ? ("\"" + text->toStdString() + "\"") : std::string("absent"));
        EXPECT_DOUBLE_EQ(SelfTest::soakSeconds(text), seconds);
    }
    // Absurd lengths stay usable as a deadline.
    EXPECT_GT(SelfTest::soakSeconds(QString(400, u'9')), 0.0);
    // 400 nines lie beyond the range of a double (about 1.8e308), so the result has to be capped:
    // neither infinity nor the 0 of unreadable text would pass these two checks.
    EXPECT_LE(SelfTest::soakSeconds(QString(400, u'9')), 1e9);
}

// --- Report lines and rules -------------------------------------------------------

TEST(SelfTestReport, LinesSummaryAndExitCode) {
    // Verdict, name and detail are separated by two blanks each, and the separator stays when the
    // detail is empty. The trailing blanks in the expected texts of this file are therefore
    // significant.
    EXPECT_EQ(SelfTest::checkLine(true, "Key On Air umschalten", ""), "PASS  Key On Air umschalten  ");
    EXPECT_EQ(SelfTest::checkLine(false, "Preview setzen + Cut", "PGM ?"), "FAIL  Preview setzen + Cut  PGM ?");
    EXPECT_EQ(SelfTest::summaryLine(3), "3 TEST(S) FEHLGESCHLAGEN");
    // The exit code only tells failure from success: three failures give 1, not 3.
    EXPECT_EQ(SelfTest::exitCode(3), 1);
    EXPECT_EQ(SelfTest::summaryLine(0), "ALLE TESTS BESTANDEN");
    EXPECT_EQ(SelfTest::exitCode(0), 0);
    // The name shows whole seconds, so 2.5 appears as 2.
    EXPECT_EQ(SelfTest::soakCheckName(2.5), QString::fromUtf8("Dauerlauf 2 s überstanden"));
    EXPECT_EQ(SelfTest::soakCheckName(600), QString::fromUtf8("Dauerlauf 600 s überstanden"));
}

// An unknown bus excludes no input, and 3 is the fallback when no input is left. With inputs 2, 1,
// 5, no program and preview 2, the first entry is skipped and 1 is chosen; with inputs 1 and 2
// both on a bus the result is 3, although 3 is not in the list.
TEST(SelfTestRules, TargetSourceIsTheFirstInputOnNeitherBus) {
    struct Case {
        QList<int> inputs;
        std::optional<qint64> pgm, pvw;
        int target;
    };
    const QList<Case> cases{
        {{1, 2, 3, 4}, 1, 2, 3},
        {{2, 1, 5}, std::nullopt, 2, 1},
        {{1, 2, 3}, std::nullopt, std::nullopt, 1},
        {{1, 2}, 1, 2, 3},  // every input is on a bus
        {{}, 1, 2, 3},
        {{7, 8}, 9, 9, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(SelfTest::targetSource(c.inputs, c.pgm, c.pvw), c.target);
}

// A return is counted at the tick that sees the link up after it was down, and the constructor's
// argument stands for the state before the first tick. For up, down, down, up, up, down, up the
// count rises at the fourth and the seventh tick, giving 2. A drop that never recovers adds
// nothing.
TEST(SelfTestRules, ReconnectionsAreCountedWhenTheLinkComesBack) {
    struct Case {
        const char* what;
        bool atStart;
        QList<bool> ticks;
        int count;
    };
    const QList<Case> cases{
        {"connected throughout", true, {true, true, true}, 0},
        {"drops and returns twice", true, {true, false, false, true, true, false, true}, 2},
        {"down at start, up during", false, {false, false, true, true}, 1},
        {"down at start, up at the first tick", false, {true, true}, 1},
        {"drops and stays down", true, {true, false, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SelfTest::ReconnectCounter counter(c.atStart);
        for (bool up : c.ticks) counter.tick(up);
        EXPECT_EQ(counter.count, c.count);
    }
}

// --- Camera search listing ------------------------------------------------------------

class ScriptedSearch : public SelfTest::CameraSearch {
public:
    // The search ends through a timer, so listCameras has to let the event loop run while it
    // waits. The callback holds a bare pointer to this object, which must therefore live until the
    // timer has fired.
    void start() override {
        searching_ = true;
        QTimer::singleShot(300, [this] { searching_ = false; });
    }
    bool searching() const override { return searching_; }
    // Nothing is reported before the end of the search, so a listing that reads the cameras too
    // early would come out empty and fail the test.
    QList<Found> found() const override { return searching_ ? QList<Found>{} : result; }
    QString status() const override { return searching_ ? QString("busy") : QString("2 Kamera(s) gefunden."); }

    QList<Found> result;
    bool searching_ = false;
};

// An empty camera name keeps its place between the separators, which is why the second line has
// four blanks before the protocol. Protocols are joined by commas in the order given.
TEST(SelfTestCameraSearch, ListsEveryCameraThenTheStatus) {
    ScriptedSearch search;
    search.result = {{"10.0.0.5", "Cam A", {CameraProto::udp, CameraProto::sony}},
                     {"10.0.0.6", "", {CameraProto::tcp}}};
    search.start();
    QStringList lines;
    EXPECT_EQ(SelfTest::listCameras(&search, [&](const QString& l) { lines << l; }), 0);
    EXPECT_EQ(lines,
              QStringList({"FOUND 10.0.0.5  Cam A  udp,sony", "FOUND 10.0.0.6    tcp", "2 Kamera(s) gefunden."}));
}

TEST(SelfTestCameraSearch, WithoutASearchOnlyTheNothingFoundStatus) {
    QStringList lines;
    // A null search is allowed and still counts as success: the return value is 0, as it is with
    // cameras found.
    EXPECT_EQ(SelfTest::listCameras(nullptr, [&](const QString& l) { lines << l; }), 0);
    ASSERT_EQ(lines.size(), 1);
    // The expected text goes through the same translation call, so the check follows the language
    // in force.
    EXPECT_EQ(lines.first(), L10n::tr("Keine VISCA-Kamera gefunden."));
}

// --- The run in this process, against the simulator ---------------------------------------

class SelfTestRun : public MixerFixture {
protected:
    std::optional<int> runOnce(MixerFace& mixer, const QString& address, double soak, const SelfTest::Timing& timing = {}) {
        // Only the lines of the latest run are kept, so the index-based checks hold even if a test
        // runs twice with one fixture.
        lines.clear();
        return SelfTest::run(
            mixer, address, soak, [this](const QString& l) { lines << l; }, timing);
    }
    // Waits that run out at once against a switcher that never answers.
    static SelfTest::Timing shortWaits() {
        SelfTest::Timing t;
        // Meant for runs in which the waits are expected to fail; a run that should pass uses the
        // default timing instead.
        t.connectWait = t.previewWait = t.cutWait = t.faderWait = t.keyWait = 300;
        t.recordStartWait = t.recordStopWait = t.playWait = t.streamWait = t.soakEndWait = 300;
        t.faderPause = t.keyPause = t.streamPause = 100;
        return t;
    }
    QStringList lines;
};

// The lines a run against the simulator prints, the first one as a pattern.
QStringList expectedPassLines(const QString& playList, int target) {
    // One entry per check, in the order the run prints them. The first is a pattern because the
    // number of values and the device name are not fixed here; the summary line is added by the
    // caller.
    return {
        "^PASS  verbunden und eingelesen  [0-9]+ Werte, Gerät: .+$",
        "PASS  Eingänge gemeldet  " + QString::number(0),  // replaced by the caller
        "PASS  Keyer/DSK gemeldet  Keys 4, DSK 2",
        "PASS  Preview setzen + Cut  PGM " + QString::number(target),
        "PASS  Fader-Sturm: letzter Wert kommt an  60",
        "PASS  Key On Air umschalten  ",
        "PASS  Aufnahme starten  ",
        "PASS  Aufnahme stoppen  ",
        "PASS  Video in Player 1 laden  " + playList,
        "PASS  Stream-Ziel setzen  ",
    };
}

// Predicts the report from the simulator's own starting state, then compares it line by line. The
// prediction holds only while nothing else changes the simulator between the look and the run.
TEST_F(SelfTestRun, EveryCheckPassesAgainstTheSimulator) {
    // A look at the simulator's state first, through a second mixer, for the
    // details the run is expected to print.
    MixerFace& probe = makeMixer();
    probe.connect(address());
    // The values below are meaningful only once the mixer has read in the simulator's state.
    ASSERT_TRUE(waitUntil([&] { return probe.synced(); }, 15000));
    const QList<int> inputs = probe.inputs();
    // Computed with the rule tested above rather than written as a number, so the expected program
    // source follows whatever the simulator starts with.
    const int target =
        SelfTest::targetSource(inputs, probe.val("pgmIndex").value(0).asInt(), probe.val("pvwIndex").value(0).asInt());
    const QString playList = Wire::strings(probe.val("playList", 0)).join(", ");
    // With an empty play list the expected line would end without any detail and prove nothing
    // about the loaded video.
    ASSERT_FALSE(playList.isEmpty());
    probe.disconnect();

    // Deliberately not the simulator's address, so the check after the run notices both an
    // overwritten and a removed setting.
    Settings::shared().setText("address", "127.0.0.1:1");
    MixerFace& mixer = makeMixer();
    const auto failures = runOnce(mixer, address(), 0);
    ASSERT_TRUE(failures.has_value());
    EXPECT_EQ(*failures, 0) << lines.join('\n').toStdString();

    QStringList expected = expectedPassLines(playList, target);
    expected[1] = "PASS  Eingänge gemeldet  " + QString::number(inputs.size());
    expected << "ALLE TESTS BESTANDEN";
    // Has to hold before the lines are read by index below.
    ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(expected[0]).match(lines[0]).hasMatch()) << lines[0].toStdString();
    for (int i = 1; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);

    // The operator's stored switcher stays as it was.
    EXPECT_EQ(Settings::shared().text("address"), "127.0.0.1:1");
    // The run really drove the switcher.
    EXPECT_EQ(mixer.val("pgmIndex").value(0).asInt(), target);
    // 60 is also the value the fader check reports as the last one to arrive; here it is read from
    // the mixer itself and not from the printed line.
    EXPECT_EQ(mixer.val("pipSize", 3).value(0).asInt(), 60);
}

// Passing a length of 1 adds the endurance check, so there are eleven checks. Stopping the
// recording is the one that passes, which leaves the ten failures in the summary. Values never
// received show up as "?" for the program source and -1 for the fader.
TEST_F(SelfTestRun, UnreachableSwitcherFailsTheChecksAndLeavesNoAddress) {
    // Without this precondition the final check could not show that the run left no address
    // behind.
    ASSERT_FALSE(Settings::shared().contains("address"));
    MixerFace& mixer = makeMixer();
    const auto failures = runOnce(mixer, deadAddress(), 1, shortWaits());
    ASSERT_TRUE(failures.has_value());
    const QStringList expected{
        "FAIL  verbunden und eingelesen  0 Werte, Gerät: DuRaziza",
        // Without a list from the switcher the inputs are the usual ones.
        "FAIL  Eingänge gemeldet  " + QString::number(mixer.inputs().size()),
        "FAIL  Keyer/DSK gemeldet  Keys 4, DSK 2",
        "FAIL  Preview setzen + Cut  PGM ?",
        "FAIL  Fader-Sturm: letzter Wert kommt an  -1",
        "FAIL  Key On Air umschalten  ",
        "FAIL  Aufnahme starten  ",
        // Nothing records on a switcher that cannot be reached.
        "PASS  Aufnahme stoppen  ",
        "FAIL  Video in Player 1 laden  ",
        "FAIL  Stream-Ziel setzen  ",
        QString::fromUtf8("FAIL  Dauerlauf 1 s überstanden  0 Wiederverbindungen"),
        "10 TEST(S) FEHLGESCHLAGEN",
    };
    // Comparing one joined text covers number, order and wording of the lines at once, and a
    // mismatch shows the whole report.
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(*failures, 10);
    EXPECT_EQ(SelfTest::exitCode(*failures), 1);
    EXPECT_FALSE(Settings::shared().contains("address"));
}

// Counted from the first fader step, the simulator is away from 1000 to 2200 ms and from 4000 to
// 5200 ms. Both returns fall well inside the 8 s, with 1.8 s to reconnect before the second drop
// and 2.8 s after the second return.
TEST_F(SelfTestRun, EnduranceRunCountsEachReturnOfTheLink) {
    MixerFace& mixer = makeMixer();
    // Read while the simulator is up, because the restarts must use the port the mixer keeps
    // trying.
    const quint16 p = port();
    // The switcher goes away twice during the endurance run and comes back on
    // the same port. The run's first fader step marks its start.
    bool armed = false;
    // Context object for the connection and the timers. It is declared after the mixer and the
    // flag, so it is destroyed before them, which cuts the connection and cancels pending timers
    // before the captured references end.
    QObject guard;
    QObject::connect(&mixer, &MixerFace::stateChanged, &guard, [&] {
        // State changes arrive many times during the run, so the flag makes sure the two outages
        // are scheduled once. A fader without a value yields no number and does not match -1.
        if (armed || mixer.val("audioMixerFader", 1).value(0).asInt() != -1) return;
        armed = true;
        for (int at : {1000, 4000}) {
            QTimer::singleShot(at, &guard, [this] { sim->stop(); });
            QTimer::singleShot(at + 1200, &guard, [this, p] { sim->start(p); });
        }
    });
    const auto failures = runOnce(mixer, address(), 8);
    ASSERT_TRUE(failures.has_value());
    EXPECT_TRUE(armed);
    // The endurance line is the last but one, before the summary. value() returns an empty string
    // when the list is too short, so a broken run fails here instead of reading out of range.
    EXPECT_EQ(lines.value(lines.size() - 2), QString::fromUtf8("PASS  Dauerlauf 8 s überstanden  2 Wiederverbindungen"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(*failures, 0) << lines.join('\n').toStdString();
}

// --- The application binary, two processes -------------------------------------------------

QString appBinary() { return QStringLiteral(TAVINOR_BINARY_DIR "/tavinor"); }

// Held by this process (refusing) until it ends; the application started
// may still listen on it.
quint16 freePort() { return HeldPort::untilExit(); }

// Runs the real binary in child processes, each with a home folder chosen by its name. Reusing a
// name reuses the folder, which lets a test plant settings before the start and read them after
// the end.
class SelfTestProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(appBinary()).isExecutable())
            GTEST_SKIP() << "the application binary " << appBinary().toStdString()
                         << " has not been built (target `tavinor`)";
        ASSERT_TRUE(home.isValid());
    }
    // Asks each process to quit first and kills it only after 10 s, so no child outlives its test
    // or keeps its port.
    void TearDown() override {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(10000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    // A process of the application with its own settings and data home.
    QProcess& start(const QString& name, const QList<QPair<QString, QString>>& vars) {
        // The inherited environment is stripped of the application's own variables, so a mode set
        // in the calling shell cannot leak into a child. The caller's variables go in last and
        // override everything set here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* k : {"TAVINOR_SIM", "TAVINOR_SIM_PORT", "TAVINOR_SELFTEST", "TAVINOR_SELFTEST_SOAK",
                              "TAVINOR_PTZSEARCH", "TAVINOR_MSDEMO"})
            env.remove(k);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            // The folder is the variable's name in lower case, such as xdg_config_home;
            // settingsFile() and the search for the debug log rely on this naming.
            const QString dir = homeOf(name) + "/" + QString(var).toLower();
            QDir().mkpath(dir);
            env.insert(var, dir);
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [k, v] : vars) env.insert(k, v);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProgram(appBinary());
        p->start();
        // An ASSERT cannot be used in a function that returns a value, so a failed start is
        // recorded and the test goes on.
        EXPECT_TRUE(p->waitForStarted(10000));
        // The vector holds pointers, so the returned reference stays valid when later processes
        // make it grow.
        processes.push_back(std::move(p));
        return *processes.back();
    }
    QString homeOf(const QString& name) const { return home.path() + "/" + name; }
    QString settingsFile(const QString& name) const { return homeOf(name) + "/xdg_config_home/Tavinor/Tavinor.conf"; }

    // An application serving its simulator on a free port; returns the port.
    quint16 startServer() {
        const quint16 p = freePort();
        start("server", {{"TAVINOR_SIM", "1"}, {"TAVINOR_SIM_PORT", QString::number(p)}});
        const bool up = waitUntil(
            [&] {
                // Each attempt uses a fresh socket, which closes again on leaving the lambda;
                // attempts fail until the application listens.
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, p);
                return s.waitForConnected(200);
            },
            30000);
        EXPECT_TRUE(up) << "the serving application never listened on " << p;
        return p;
    }

    struct Outcome {
        // Stays -1 if the process does not end in time, which matches neither the success code 0
        // nor the failure code 1.
        int exitCode = -1;
        QStringList lines;
    };
    Outcome runSelfTest(const QString& name, const QList<QPair<QString, QString>>& vars, int timeoutMs) {
        QProcess& p = start(name, vars);
        Outcome o;
        // The event loop keeps running meanwhile (the serving app needs nothing
        // from this process, but the wait must not starve other timers).
        const bool done = waitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
        EXPECT_TRUE(done) << "the self-test did not end within " << timeoutMs << " ms";
        if (!done) return o;
        // Checked first because the exit code means nothing after a crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        o.exitCode = p.exitCode();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        o.lines = out.split('\n');
        // The newline after the last line leaves one empty piece in the split. Only that one is
        // removed, so an extra blank line would still upset the line counts.
        if (!o.lines.isEmpty() && o.lines.last().isEmpty()) o.lines.removeLast();
        return o;
    }
    static std::string shown(const Outcome& o) { return o.lines.join('\n').toStdString(); }

    // Declared before the processes and so destroyed after them: the folder is removed only when
    // no child is using it.
    QTemporaryDir home{QDir::tempPath() + "/tavinor-selftest-XXXXXX"};
    std::vector<std::unique_ptr<QProcess>> processes;
};

const QStringList kCheckNames{
    "verbunden und eingelesen",
    "Eingänge gemeldet",
    "Keyer/DSK gemeldet",
    "Preview setzen + Cut",
    "Fader-Sturm: letzter Wert kommt an",
    "Key On Air umschalten",
    "Aufnahme starten",
    "Aufnahme stoppen",
    "Video in Player 1 laden",
    "Stream-Ziel setzen",
};

TEST_F(SelfTestProcess, PassesAgainstTheSimulatorOfAnotherInstance) {
    const quint16 p = startServer();
    // The operator's own switcher, stored before: it must survive the run.
    const QString ownSwitcher = "127.0.0.1:" + QString::number(freePort());
    {
        QDir().mkpath(QFileInfo(settingsFile("selftest")).path());
        QSettings s(settingsFile("selftest"), QSettings::IniFormat);
        // The file is written at the latest when this object is destroyed, so the enclosing block
        // has to end before the application starts.
        s.setValue("address", ownSwitcher);
    }
    // The stored address refuses connections, so a run that used it instead of the one in the
    // variable would fail its checks.
    const Outcome o = runSelfTest("selftest", {{"TAVINOR_SELFTEST", "127.0.0.1:" + QString::number(p)}}, 90000);
    EXPECT_EQ(o.exitCode, 0) << shown(o);
    ASSERT_EQ(o.lines.size(), 11) << shown(o);
    for (int i = 0; i < kCheckNames.size(); ++i) {
        EXPECT_TRUE(o.lines[i].startsWith("PASS  " + kCheckNames[i] + "  ")) << o.lines[i].toStdString();
    }
    // Any number is accepted, as this process has not looked at the other instance's buses to
    // predict the target.
    EXPECT_TRUE(o.lines[3].endsWith("  PGM 3") || o.lines[3].contains(QRegularExpression("  PGM [0-9]+$")));
    EXPECT_EQ(o.lines[4], "PASS  Fader-Sturm: letzter Wert kommt an  60");
    EXPECT_EQ(o.lines[5], "PASS  Key On Air umschalten  ");
    EXPECT_EQ(o.lines[9], "PASS  Stream-Ziel setzen  ");
    EXPECT_EQ(o.lines[10], "ALLE TESTS BESTANDEN");

    QSettings after(settingsFile("selftest"), QSettings::IniFormat);
    EXPECT_EQ(after.value("address").toString(), ownSwitcher);
}

TEST_F(SelfTestProcess, ShortEnduranceRunWithoutReconnection) {
    const quint16 p = startServer();
    const Outcome o = runSelfTest(
        "soak", {{"TAVINOR_SELFTEST", "127.0.0.1:" + QString::number(p)}, {"TAVINOR_SELFTEST_SOAK", "3"}}, 90000);
    EXPECT_EQ(o.exitCode, 0) << shown(o);
    ASSERT_EQ(o.lines.size(), 12) << shown(o);
    EXPECT_EQ(o.lines[10], QString::fromUtf8("PASS  Dauerlauf 3 s überstanden  0 Wiederverbindungen"));
    EXPECT_EQ(o.lines[11], "ALLE TESTS BESTANDEN");
    // No stored address before, none after.
    QSettings after(settingsFile("soak"), QSettings::IniFormat);
    EXPECT_FALSE(after.contains("address"));

    // The debug log holds the run's tick count (read by scripts/soak) and the
    // process went through the ordinary quit.
    QString log;
    // Searched recursively, so the test does not depend on where below the data home the log is
    // kept. If none is found the text stays empty and the match below fails.
    QDirIterator it(homeOf("soak") + "/xdg_data_home", {"debug.log"}, QDir::Files, QDirIterator::Subdirectories);
    if (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) log = QString::fromUtf8(f.readAll());
    }
    const auto ticks = QRegularExpression("self-test endurance run: ([0-9]+) ticks, 0 reconnections").match(log);
    ASSERT_TRUE(ticks.hasMatch()) << log.toStdString();
    // More than 20 ticks in 3 s means an average spacing under 150 ms; far fewer would mean that
    // the run was not really working.
    EXPECT_GT(ticks.captured(1).toInt(), 20);
    EXPECT_TRUE(log.contains("quit normally"));
}

// Runs every wait to its time-out: about 41 s.
TEST_F(SelfTestProcess, FailsAgainstAClosedPort) {
    // The port is held by this process and refuses, so no other program can answer there by
    // chance.
    const Outcome o = runSelfTest("closed", {{"TAVINOR_SELFTEST", "127.0.0.1:" + QString::number(freePort())}}, 100000);
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    ASSERT_EQ(o.lines.size(), 11) << shown(o);
    for (int i = 0; i < kCheckNames.size(); ++i) {
        const QString verdict = kCheckNames[i] == "Aufnahme stoppen" ? "PASS" : "FAIL";
        EXPECT_TRUE(o.lines[i].startsWith(verdict + "  " + kCheckNames[i] + "  ")) << o.lines[i].toStdString();
    }
    EXPECT_EQ(o.lines[3], "FAIL  Preview setzen + Cut  PGM ?");
    // One less than in the unreachable run inside this process, because no endurance length is set
    // here: ten checks, of which stopping the recording passes.
    EXPECT_EQ(o.lines[10], "9 TEST(S) FEHLGESCHLAGEN");
    QSettings after(settingsFile("closed"), QSettings::IniFormat);
    EXPECT_FALSE(after.contains("address"));
}

}  // namespace
