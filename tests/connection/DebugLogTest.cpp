#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "connection/DebugLog.h"
#include "support/TestSupport.h"

// Readable failure messages.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n";
    for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QStringList linesOf(const QString& path) {
    QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The part of a line after the time stamp: "[category] message".
QString body(const QString& line) { return line.mid(24); }

QStringList bodies(const QString& path) {
    QStringList out;
    for (const QString& line : linesOf(path)) out << body(line);
    return out;
}

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        folder = tmp.path() + "/Tavinor";
        log().resetForTesting(folder);
    }
    void TearDown() override { log().flush(); }

    static DebugLog& log() { return DebugLog::shared(); }
    QStringList written() {
        log().flush();
        return bodies(log().file());
    }

    QTemporaryDir tmp;
    QString folder;
};

}  // namespace

TEST(DebugLogLocation, DefaultFolderIsTavinorUnderTheDataHome) {
    // The test main points XDG_DATA_HOME at a private folder; the shared
    // instance was created there before any test hook moved it.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(dataHome.isEmpty());
    DebugLog& log = DebugLog::shared();
    EXPECT_EQ(log.dir(), dataHome + "/Tavinor");
    EXPECT_EQ(log.file(), dataHome + "/Tavinor/debug.log");
    EXPECT_EQ(log.old(), dataHome + "/Tavinor/debug-old.log");
    EXPECT_EQ(log.marker(), dataHome + "/Tavinor/.running");
    EXPECT_TRUE(QFileInfo(log.dir()).isDir());
}

TEST_F(DebugLogTest, NothingIsOpenedBeforeTheFirstLine) {
    log().flush();
    EXPECT_FALSE(QFileInfo::exists(log().file()));
    log().log("ui", "page panel");
    log().flush();
    EXPECT_TRUE(QFileInfo::exists(log().file()));
}

TEST_F(DebugLogTest, LineFormatAndLineFeeds) {
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    log().log("ui", "first\nsecond\nthird");
    log().log("mixer", "synced = false");
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    log().flush();

    const QByteArray raw = readAll(log().file());
    EXPECT_TRUE(raw.endsWith('\n'));
    const QStringList lines = linesOf(log().file());
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression format(
        R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) \[ui\] first ⏎ second ⏎ third$)");
    const auto m = format.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    const QDateTime at = QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_GE(at, before.addMSecs(-1));
    EXPECT_LE(at, after);
    EXPECT_EQ(body(lines[1]), "[mixer] synced = false");
    EXPECT_EQ(DebugLog::stamp(at), m.captured(1));
}

TEST_F(DebugLogTest, GivenMomentIsStampedInLocalTimeAndTextKeptAsUtf8) {
    // Moments either side of a second, minute and day boundary, and the epoch.
    const qint64 base = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 998)).toMSecsSinceEpoch();
    const qint64 moments[] = {base, base + 1, base + 2, base + 1001, 0, 999};
    for (qint64 ms : moments) log().log("rx", QString::fromUtf8("Größe ⏎ ✓ \xF0\x9F\x8E\xA5"), ms);
    log().log("tx", "", base);
    log().flush();
    const QStringList lines = linesOf(log().file());
    ASSERT_EQ(lines.size(), 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].left(23), DebugLog::stamp(QDateTime::fromMSecsSinceEpoch(moments[i])));
        EXPECT_EQ(body(lines[i]), QString::fromUtf8("[rx] Größe ⏎ ✓ \xF0\x9F\x8E\xA5"));
    }
    EXPECT_EQ(body(lines[6]), "[tx] ");
}

TEST_F(DebugLogTest, LinesFromManyThreadsKeepEachThreadsOrder) {
    constexpr int threads = 4, perThread = 2000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                DebugLog::shared().log(QString("timer"), QString("t%1 %2").arg(t).arg(i));
        });
    for (auto& th : pool) th.join();
    const QStringList lines = written();
    ASSERT_EQ(lines.size(), threads * perThread);
    std::vector<int> nextOf(threads, 0);
    for (const QString& line : lines) {
        const QStringList parts = line.mid(QString("[timer] t").size()).split(' ');
        const int t = parts[0].toInt();
        EXPECT_EQ(parts[1].toInt(), nextOf[t]++);
    }
}

TEST_F(DebugLogTest, ReadOutFilterCountsAnswersUntilSynced) {
    log().log("rx", "before");
    log().log("mixer", "Zustand wird eingelesen (180 Abfragen)");
    for (int i = 0; i < 300; ++i) log().log("rx", QString("answer %1").arg(i));
    log().log("tx", "pgmIndex [1]");
    log().log("ERROR", "Mischer meldet: x");
    log().log("synced", "synced = true");
    log().log("rx", "after");
    EXPECT_EQ(written(), QStringList({"[rx] before", "[mixer] Zustand wird eingelesen (180 Abfragen)",
                                      "[tx] pgmIndex [1]", "[ERROR] Mischer meldet: x",
                                      "[mixer] state read complete (300 answers not listed)", "[rx] after"}));
}

TEST_F(DebugLogTest, ReadOutFilterOnlyReactsToExactCategories) {
    // Only "mixer" starts the filter; a second read-out resets the count.
    log().log("ui", "Zustand wird eingelesen (1 Abfragen)");
    log().log("rx", "a");
    log().log("mixer", "Zustand wird eingelesen (2 Abfragen)");
    log().log("rx", "b");
    log().log("RX", "c");
    log().log("mixer", "Zustand wird eingelesen (3 Abfragen)");
    log().log("rx", "d");
    log().log("rx", "e");
    log().log("synced", "synced = true");
    const QStringList lines = written();
    EXPECT_EQ(lines, QStringList({"[ui] Zustand wird eingelesen (1 Abfragen)", "[rx] a",
                                  "[mixer] Zustand wird eingelesen (2 Abfragen)", "[RX] c",
                                  "[mixer] Zustand wird eingelesen (3 Abfragen)",
                                  "[mixer] state read complete (2 answers not listed)"}));
}

TEST_F(DebugLogTest, RotationMovesTheFullFileAside) {
    // A previous generation is replaced.
    {
        QFile stale(log().old());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale generation\n");
    }
    // An existing file just under the limit is appended to and counts.
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1'999'000 - 1, 'x') + '\n');
    }
    const QString filler(469, QLatin1Char('y'));  // 500 bytes per line with stamp and category
    log().log("app", filler);
    log().flush();
    EXPECT_EQ(QFileInfo(log().file()).size(), 1'999'500);
    EXPECT_EQ(readAll(log().old()), "stale generation\n");

    log().log("app", filler);  // 2,000,000: not above the limit
    log().flush();
    EXPECT_EQ(QFileInfo(log().file()).size(), 2'000'000);

    log().log("app", "crossing");  // takes the size above 2,000,000
    log().log("app", "next");
    log().flush();

    const QStringList old = linesOf(log().old());
    ASSERT_FALSE(old.isEmpty());
    EXPECT_EQ(body(old.last()), "[app] crossing");
    EXPECT_GT(QFileInfo(log().old()).size(), DebugLog::rotateAbove);
    EXPECT_FALSE(readAll(log().old()).contains("stale generation"));
    EXPECT_EQ(bodies(log().file()), QStringList({"[app] (log rotated)", "[app] next"}));
}

TEST_F(DebugLogTest, RotationKeepsExactlyOneOlderGeneration) {
    const QString filler(1000, QLatin1Char('z'));
    for (int i = 0; i < 4500; ++i) log().log("tx", filler + QString::number(i));
    log().flush();
    const QStringList current = bodies(log().file());
    const QStringList old = bodies(log().old());
    ASSERT_FALSE(current.isEmpty());
    ASSERT_FALSE(old.isEmpty());
    EXPECT_EQ(current.first(), "[app] (log rotated)");
    EXPECT_EQ(old.first(), "[app] (log rotated)");  // the second rotation's file
    EXPECT_TRUE(current.last().endsWith("4499"));
    EXPECT_LE(QFileInfo(log().old()).size(), DebugLog::rotateAbove + 1100);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(DebugLogTest, AFileRemovedWhileRunningIsCreatedAgain) {
    log().log("app", "one");
    log().flush();
    ASSERT_TRUE(QFile::remove(log().file()));
    log().log("app", "two");
    EXPECT_EQ(written(), QStringList({"[app] two"}));
}

TEST_F(DebugLogTest, AnUnwritableFolderDropsLinesWithoutHarm) {
    log().resetForTesting(tmp.path() + "/missing/deeper");
    QDir(tmp.path() + "/missing").removeRecursively();
    log().log("app", "lost");
    log().flush();  // returns; nothing written, nothing thrown
    EXPECT_FALSE(QFileInfo::exists(log().file()));
}

TEST_F(DebugLogTest, StartWritesHeaderAndMarkerAndACleanQuitRemovesIt) {
    log().start("de");
    EXPECT_TRUE(QFileInfo::exists(log().marker()));
    QStringList lines = written();
    ASSERT_EQ(lines.size(), 2);
    // The test binary has no version or build set.
    EXPECT_EQ(lines[0], "[app] ==== Tavinor ? (?) started ====");
    EXPECT_TRUE(lines[1].startsWith("[system] ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(" GB RAM, language de, locale ")) << lines[1].toStdString();

    log().quitNormally();
    EXPECT_FALSE(QFileInfo::exists(log().marker()));
    lines = bodies(log().file());
    EXPECT_EQ(lines.last(), "[app] quit normally");

    // The next start after a clean quit has no abnormal-end note.
    log().resetForTesting(folder);
    log().start("en");
    lines = written();
    EXPECT_FALSE(lines.join('\n').contains("did not end normally"));
}

TEST_F(DebugLogTest, StartAfterAnUncleanEndNotesIt) {
    QDir().mkpath(folder);
    {
        QFile marker(log().marker());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    log().start("fr");
    const QStringList lines = written();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[2],
              "[app] !! the previous session did not end normally (crash or force quit) – see the end of the "
              "older log");
    EXPECT_TRUE(QFileInfo::exists(log().marker()));
}

TEST_F(DebugLogTest, StartReadsVersionAndBuildOfTheApplication) {
    QCoreApplication::setApplicationVersion("12.0");
    qApp->setProperty("buildVersion", QString("1234"));
    log().start("de");
    QCoreApplication::setApplicationVersion(QString());
    qApp->setProperty("buildVersion", QVariant());
    const QStringList lines = written();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "[app] ==== Tavinor 12.0 (1234) started ====");
}

TEST_F(DebugLogTest, TheApplicationsQuitRunsTheQuitObserver) {
    log().start("de");
    ASSERT_TRUE(QFileInfo::exists(log().marker()));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_FALSE(QFileInfo::exists(log().marker()));
    EXPECT_EQ(bodies(log().file()).last(), "[app] quit normally");
}

// ---- the debug report ---------------------------------------------------------

TEST_F(DebugLogTest, ReportHoldsHeaderExtraAndBothGenerations) {
    {
        QFile old(log().old());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older line\n");
    }
    log().log("report", "debug report requested (x)");
    const QString path = log().makeReport("Version ?, mixer: -");
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("Tavinor-Debug-"));
    EXPECT_TRUE(path.endsWith(".txt"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QString text = QString::fromUtf8(readAll(path));
    QFile::remove(path);
    static const QRegularExpression head(
        R"(^Tavinor debug report – \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\nVersion \?, mixer: -\n\nolder line\n)");
    EXPECT_TRUE(head.match(text).hasMatch()) << text.toStdString();
    // The report line logged just before is already in it.
    EXPECT_TRUE(text.endsWith("[report] debug report requested (x)\n")) << text.toStdString();
}

TEST_F(DebugLogTest, ReportSkipsAGenerationThatIsNotUtf8) {
    {
        QFile old(log().old());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("broken \xff\xfe line\n");
    }
    log().log("app", "current");
    const QString path = log().makeReport("extra");
    const QString text = QString::fromUtf8(readAll(path));
    QFile::remove(path);
    EXPECT_FALSE(text.contains("broken"));
    EXPECT_TRUE(text.contains("extra\n\n"));
    EXPECT_TRUE(text.endsWith("[app] current\n"));
}

TEST_F(DebugLogTest, ReportKeepsTheLastCharactersOfTwoFullGenerations) {
    QByteArray old;
    for (int i = 0; old.size() < 2'000'000; ++i) old += "old line " + QByteArray::number(i) + "\n";
    {
        QFile f(log().old());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QByteArray current;
    for (int i = 0; current.size() < 1'999'000; ++i) current += "new line " + QByteArray::number(i) + "\n";
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(current);
    }
    const QString path = log().makeReport("extra text");
    const QByteArray text = readAll(path);
    QFile::remove(path);
    ASSERT_EQ(text.size(), DebugLog::reportLimit);
    EXPECT_TRUE(text.endsWith(current));
    EXPECT_TRUE(old.endsWith(text.left(text.size() - current.size())));
    EXPECT_FALSE(text.contains("Tavinor debug report"));
    EXPECT_FALSE(text.contains("extra text"));
}

TEST_F(DebugLogTest, ReportCountsUserPerceivedCharacters) {
    // Each "e" + combining acute is one character of two UTF-16 units, so the
    // whole text is above the limit in units but below it in characters.
    QString combined;
    combined.reserve(2'600'000);
    for (int i = 0; i < 1'300'000; ++i) combined += QStringLiteral("e\u0301");
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(combined.toUtf8());
    }
    const QString path = log().makeReport("x");
    const QString text = QString::fromUtf8(readAll(path));
    QFile::remove(path);
    EXPECT_TRUE(text.startsWith("Tavinor debug report"));
    EXPECT_TRUE(text.endsWith(combined));

    // Twice as many: cut to exactly the last 2,500,000 characters, never inside one.
    combined += combined;
    {
        QFile f(log().file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(combined.toUtf8());
    }
    const QString path2 = log().makeReport("x");
    const QString text2 = QString::fromUtf8(readAll(path2));
    QFile::remove(path2);
    EXPECT_EQ(text2.size(), 2 * DebugLog::reportLimit);
    EXPECT_TRUE(text2.startsWith(QStringLiteral("e\u0301")));
}

// ---- crash capture, in a child process ---------------------------------------

namespace {

const char* const kModeVar = "TAVINOR_CRASH_CHILD";
const char* const kDirVar = "TAVINOR_CRASH_DIR";

[[noreturn]] void throwFromThread() {
    std::thread([] { throw std::runtime_error("boom in worker"); }).join();
    std::abort();
}

}  // namespace

// Runs only as the child of the crash tests below.
TEST(CrashChild, Run) {
    const QByteArray mode = qgetenv(kModeVar);
    if (mode.isEmpty()) GTEST_SKIP() << "only run as a child process";
    struct rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    DebugLog& log = DebugLog::shared();
    log.resetForTesting(qEnvironmentVariable(kDirVar));
    if (mode == "nofile") {
        log.installCrashHandlersForTesting();
        std::raise(SIGSEGV);
    }
    log.start("de");
    log.log("mixer", "before the crash");
    log.flush();
    if (mode == "segv") {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        std::raise(SIGFPE);
    } else if (mode == "exception") {
        throwFromThread();
    }
    FAIL() << "still alive";
}

namespace {

struct CrashCase {
    const char* mode;
    int signal;
    const char* reason;  // expected "CRASH" line start, or nullptr
};

struct ChildResult {
    QProcess::ExitStatus status;
    int code;
};

ChildResult runChild(const char* mode, const QString& dir) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kModeVar, mode);
    env.insert(kDirVar, dir);
    env.insert("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:handle_sigbus=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CrashChild.Run"});
    EXPECT_TRUE(child.waitForFinished(60'000));
    return {child.exitStatus(), child.exitCode()};
}

class CrashCapture : public ::testing::TestWithParam<CrashCase> {};

}  // namespace

TEST_P(CrashCapture, WritesReasonAndStackThenDiesOfTheSignal) {
    const CrashCase c = GetParam();
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/Tavinor";
    const ChildResult result = runChild(c.mode, dir);
    EXPECT_EQ(result.status, QProcess::CrashExit);
    EXPECT_EQ(result.code, c.signal);

    const QString text = QString::fromUtf8(readAll(dir + "/debug.log"));
    EXPECT_TRUE(text.contains("[mixer] before the crash\n")) << text.toStdString();
    const QString banner = QString("\n!!! CRASH: signal %1 – call stack follows\n").arg(c.signal);
    const qsizetype at = text.indexOf(banner);
    ASSERT_GE(at, 0) << text.toStdString();
    // At least a few frames follow, one per line.
    const QStringList frames = text.mid(at + banner.size()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(frames.size(), 3) << text.toStdString();
    if (c.reason) {
        const qsizetype crash = text.indexOf(QString("[CRASH] ") + c.reason);
        ASSERT_GE(crash, 0) << text.toStdString();
        EXPECT_LT(crash, at);
        const QString line = text.mid(crash, text.indexOf('\n', crash) - crash);
        EXPECT_GE(line.count(" | "), 3) << line.toStdString();  // the call stack, joined
    }
    // The marker stays: the next start reports the unclean end.
    EXPECT_TRUE(QFileInfo::exists(dir + "/.running"));
    DebugLog& log = DebugLog::shared();
    log.resetForTesting(dir);
    log.start("de");
    log.flush();
    EXPECT_TRUE(QString::fromUtf8(readAll(dir + "/debug.log")).contains("[app] !! the previous session did not end"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashCapture,
    ::testing::Values(CrashCase{"segv", SIGSEGV, nullptr}, CrashCase{"abort", SIGABRT, nullptr},
                      CrashCase{"fpe", SIGFPE, nullptr},
                      CrashCase{"exception", SIGABRT, "uncaught exception std::runtime_error: boom in worker "}),
    [](const auto& info) { return std::string(info.param.mode); });

TEST(CrashCaptureNoFile, ASignalWithoutAnOpenFileWritesNothingAndStillEnds) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/Tavinor";
    const ChildResult result = runChild("nofile", dir);
    EXPECT_EQ(result.status, QProcess::CrashExit);
    EXPECT_EQ(result.code, SIGSEGV);
    EXPECT_FALSE(QFileInfo::exists(dir + "/debug.log"));
}
