// The crash capture: a fatal signal or an uncaught exception in a child
// process leaves its reason and call stack in the log and the marker behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "connection/DebugLog.h"
#include "support/ChildTest.h"
#include "support/DebugLogFiles.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

// The environment carries the orders to the child: the first variable selects how it dies, the
// second names the folder for its log. runChild() sets both and CrashChild.Run reads them.
const char* const kModeVar = "TAVINOR_CRASH_CHILD";
const char* const kDirVar = "TAVINOR_CRASH_DIR";

// An exception that leaves a thread function ends in std::terminate, so the process dies inside
// the join. The abort after it is not reached in that case and keeps the promise not to return.
[[noreturn]] void throwFromThread() {
    std::thread([] { throw std::runtime_error("boom in worker"); }).join();
    std::abort();
}

}  // namespace

// Runs only as the child of the crash tests below.
CHILD_TEST(CrashChild, Run, kModeVar) {
    const QByteArray mode = qgetenv(kModeVar);
    if (mode.isEmpty()) GTEST_SKIP() << "only run as a child process";
    // A core size limit of zero keeps the intended crashes from leaving core files behind.
    struct rlimit noCore {
        0, 0
    };
    setrlimit(RLIMIT_CORE, &noCore);

    DebugLog& log = DebugLog::shared();
    log.resetForTesting(qEnvironmentVariable(kDirVar));
    // Installs the handlers without start(), so a signal arrives while no log file is open.
    if (mode == "nofile") {
        log.installCrashHandlersForTesting();
        std::raise(SIGSEGV);
    }
    log.start("de");
    log.log("mixer", "before the crash");
    // Brings the line into the file before the crash, where the parent looks for it.
    log.flush();
    if (mode == "segv") {
        // Both the pointer and its target are volatile, so the compiler can neither assume the
        // null value nor drop the write.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "fpe") {
        std::raise(SIGFPE);
    } else if (mode == "exception") {
        throwFromThread();
    }
    // Reached when the chosen crash did not end the process or the mode is unknown. The child then
    // exits normally, which the parent sees as the wrong exit status.
    FAIL() << "still alive";
}

namespace {

struct CrashCase {
    const char* mode;
    int signal;
    const char* reason;  // expected "CRASH" line start, or nullptr
};

// For a child that crashed, the tests expect code to hold the number of the signal.
struct ChildResult {
    QProcess::ExitStatus status;
    int code;
};

ChildResult runChild(const char* mode, const QString& dir) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kModeVar, mode);
    env.insert(kDirVar, dir);
    // Keeps AddressSanitizer from putting its own handlers on these signals, which would take the
    // place of those under test. A build without it ignores the variable.
    env.insert("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0:handle_sigbus=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, limited to the one test that crashes.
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
    // Writing the log must not turn the crash into a normal exit: the process still has to die of
    // the original signal.
    EXPECT_EQ(result.status, QProcess::CrashExit);
    EXPECT_EQ(result.code, c.signal);

    const QString text = QString::fromUtf8(readAll(dir + "/debug.log"));
    EXPECT_TRUE(text.contains("[mixer] before the crash\n")) << text.toStdString();
    const QString banner = QString("\n!!! CRASH: signal %1 – call stack follows\n").arg(c.signal);
    const qsizetype at = text.indexOf(banner);
    // Fatal because the position is used below to cut out the frames.
    ASSERT_GE(at, 0) << text.toStdString();
    // At least a few frames follow, one per line.
    const QStringList frames = text.mid(at + banner.size()).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(frames.size(), 3) << text.toStdString();
    if (c.reason) {
        const qsizetype crash = text.indexOf(QString("[CRASH] ") + c.reason);
        ASSERT_GE(crash, 0) << text.toStdString();
        // The reason is logged while the exception is being handled, before the abort raises the
        // signal that writes the banner.
        EXPECT_LT(crash, at);
        const QString line = text.mid(crash, text.indexOf('\n', crash) - crash);
        // Three separators mean at least four parts on the line.
        EXPECT_GE(line.count(" | "), 3) << line.toStdString();  // the call stack, joined
    }
    // The marker stays: the next start reports the unclean end.
    EXPECT_TRUE(QFileInfo::exists(dir + "/.running"));
    // The parent now plays the next start, with its own log object pointed at the folder the child
    // left behind.
    DebugLog& log = DebugLog::shared();
    log.resetForTesting(dir);
    log.start("de");
    log.flush();
    EXPECT_TRUE(QString::fromUtf8(readAll(dir + "/debug.log")).contains("[app] !! the previous session did not end"));
}

// Only the exception has a reason line, and its signal is SIGABRT because termination ends in an
// abort. The lambda names each case after its mode.
INSTANTIATE_TEST_SUITE_P(Signals, CrashCapture,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, nullptr}, CrashCase{"abort", SIGABRT, nullptr},
                                           CrashCase{"fpe", SIGFPE, nullptr},
                                           CrashCase{"exception", SIGABRT,
                                                     "uncaught exception std::runtime_error: boom in worker "}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(CrashCaptureNoFile, ASignalWithoutAnOpenFileWritesNothingAndStillEnds) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/Tavinor";
    const ChildResult result = runChild("nofile", dir);
    EXPECT_EQ(result.status, QProcess::CrashExit);
    EXPECT_EQ(result.code, SIGSEGV);
    EXPECT_FALSE(QFileInfo::exists(dir + "/debug.log"));
}
