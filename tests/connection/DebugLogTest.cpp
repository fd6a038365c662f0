// The debug log's writer: line format, order, the read-out filter, rotation,
// start and the clean quit. The report and the crash capture have their own
// tests (DebugReportFileTest, CrashCaptureTest).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <thread>
#include <vector>

#include "connection/DebugLog.h"
#include "support/ChildTest.h"
#include "support/DebugLogFiles.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

using DebugLogTest = DebugLogFolder;

// The variable does two jobs: it selects the child's role, and its value is the folder the child
// logs into, so the parent sets it once and reads the same folder afterwards.
constexpr char kLogEndRole[] = "TAVINOR_DEBUGLOG_END_CHILD";  // the log's folder
constexpr int kLogEndLines = 20'000;
qint64 logEndBase() { return QDateTime(QDate(2026, 3, 29), QTime(0, 30)).toMSecsSinceEpoch(); }

}  // namespace

// Runs only as a child of the test below: queues lines, each stamped with a
// second of its own (the writer converts every stamp), and returns at once;
// the process then ends as any process does, the writer still busy.
CHILD_TEST(DebugLogEndChild, Run, kLogEndRole) {
    DebugLog& log = DebugLog::shared();
    log.resetForTesting(qEnvironmentVariable(kLogEndRole));
    for (int i = 0; i < kLogEndLines; ++i)
        log.log(QStringLiteral("rx"), QStringLiteral("line ") + QString::number(i), logEndBase() + 1000 * qint64(i));
}

TEST(DebugLogEnd, LinesQueuedAsTheProcessEndsAreWrittenAndItEndsCleanly) {
    // How busy the writer still is when the process ends is a matter of timing, so the child runs
    // three times, each with a fresh folder.
    for (int run = 0; run < 3; ++run) {
        QTemporaryDir home;
        const QString folder = home.path() + "/Tavinor";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kLogEndRole, folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DebugLogEndChild.Run"});
        ASSERT_TRUE(child.waitForFinished(60'000));
        // A crash during shutdown shows in the exit status, a failed expectation in the child
        // shows as a non-zero exit code; the two checks tell them apart.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "run " << run;
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        const QStringList lines = linesOf(folder + "/debug.log");
        ASSERT_EQ(lines.size(), kLogEndLines) << "run " << run;
        for (int i : {0, 1, 7'777, kLogEndLines - 1}) {
            // A stamp such as "2026-03-29 00:30:00.000" is 23 characters long: 10 for the date,
            // one space and 12 for the time.
            EXPECT_EQ(lines[i].left(23),
                      DebugLog::stamp(QDateTime::fromMSecsSinceEpoch(logEndBase() + 1000 * qint64(i))));
            EXPECT_EQ(body(lines[i]), QStringLiteral("[rx] line ") + QString::number(i));
        }
    }
}

TEST(DebugLogLocation, DefaultFolderIsTavinorUnderTheDataHome) {
    // The test main points XDG_DATA_HOME at a private folder; the shared
    // instance was created there before any test hook moved it.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // With an empty value the expected paths below would start at "/Tavinor", so the test stops
    // here instead of comparing against those.
    ASSERT_FALSE(dataHome.isEmpty());
    DebugLog& log = DebugLog::shared();
    EXPECT_EQ(log.dir(), dataHome + "/Tavinor");
    EXPECT_EQ(log.file(), dataHome + "/Tavinor/debug.log");
    EXPECT_EQ(log.old(), dataHome + "/Tavinor/debug-old.log");
    EXPECT_EQ(log.marker(), dataHome + "/Tavinor/.running");
    EXPECT_TRUE(QFileInfo(log.dir()).isDir());
}

TEST_F(DebugLogTest, NothingIsOpenedBeforeTheFirstLine) {
    // A flush with an empty queue has to return and leave the disk untouched; the file appears
    // only once a line has been written.
    log().flush();
    EXPECT_FALSE(QFileInfo::exists(log().file()));
    log().log("ui", "page panel");
    log().flush();
    EXPECT_TRUE(QFileInfo::exists(log().file()));
}

TEST_F(DebugLogTest, LineFormatAndLineFeeds) {
    // The window is widened by 1 ms on each side, and once more at the lower check below, so a
    // stamp may lie up to 2 ms before the first clock reading and 1 ms after the last.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    log().log("ui", "first\nsecond\nthird");
    log().log("mixer", "synced = false");
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    log().flush();

    const QByteArray raw = readAll(log().file());
    EXPECT_TRUE(raw.endsWith('\n'));
    const QStringList lines = linesOf(log().file());
    // Two calls give two lines although the first text holds line feeds: each feed is written as "
    // ⏎ ", which keeps one entry on one line for everything that reads the log line by line.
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
    // base is 23:59:59.998 on 31 December 2024; +1 gives .999, +2 gives 00:00:00.000 on 1 January
    // 2025 and +1001 gives 00:00:00.999. The last two moments jump back to the first second of the
    // epoch, so stamping can't rely on time rising from line to line.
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
    // An empty text still gets a line, with the space after the category kept.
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
    // All threads must have finished queueing before the file is read, or the count below could
    // fall short.
    for (auto& th : pool) th.join();
    const QStringList lines = written();
    ASSERT_EQ(lines.size(), threads * perThread);
    std::vector<int> nextOf(threads, 0);
    for (const QString& line : lines) {
        const QStringList parts = line.mid(QString("[timer] t").size()).split(' ');
        const int t = parts[0].toInt();
        // How the threads interleave is free. Each thread's own numbers must come as 0, 1, 2 and
        // so on, so a swapped, lost or doubled line breaks the sequence here.
        EXPECT_EQ(parts[1].toInt(), nextOf[t]++);
    }
}

TEST_F(DebugLogTest, LinesLongerThanTheQueuesBlocksAreWrittenWhole) {
    // The queue holds lines in blocks of 64 KiB; a longer line gets a block
    // of its own, and the lines around it keep their order.
    const QString wide = QString(100'000, QChar(0x2713));  // 3 bytes each in UTF-8
    const QString plain = QString(70'000, QLatin1Char('x'));
    log().log("app", "before");
    log().log("app", wide);
    log().log("app", plain);
    log().log("app", "after");
    EXPECT_EQ(written(), QStringList({"[app] before", "[app] " + wide, "[app] " + plain, "[app] after"}));
}

// Between the "mixer" line that announces a read-out and the "synced" line, "rx" lines are counted
// instead of written while other categories pass. The summary that replaces the "synced" line
// gives the 300 answers that really came, not the 180 queries announced.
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
    // Categories are compared with their case, so "RX" is written and left out of the count.
    log().log("RX", "c");
    // "b" was dropped under the first read-out. The new announcement sets the count back to 0, so
    // the summary reports 2, for "d" and "e", and not 3.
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
    // A line takes 23 bytes of stamp, a space, 6 for "[app] ", 469 of filler and the line feed: 23
    // + 1 + 6 + 469 + 1 = 500.
    const QString filler(469, QLatin1Char('y'));  // 500 bytes per line with stamp and category
    log().log("app", filler);
    log().flush();
    EXPECT_EQ(QFileInfo(log().file()).size(), 1'999'500);
    // Nothing has rotated yet, so the older generation must still be the one written above.
    EXPECT_EQ(readAll(log().old()), "stale generation\n");

    log().log("app", filler);  // 2,000,000: not above the limit
    log().flush();
    EXPECT_EQ(QFileInfo(log().file()).size(), 2'000'000);

    // This line adds 39 bytes and brings the file to 2,000,039. The size is judged after the
    // write, so the line that crosses the limit is the last one of the older file, and the next
    // line opens the new one.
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
    // A line takes 1,031 to 1,034 bytes, so 4,500 of them make about 4.65 MB: enough for two
    // rotations, at about 2 and 4 MB, but not for a third.
    for (int i = 0; i < 4500; ++i) log().log("tx", filler + QString::number(i));
    log().flush();
    const QStringList current = bodies(log().file());
    const QStringList old = bodies(log().old());
    ASSERT_FALSE(current.isEmpty());
    ASSERT_FALSE(old.isEmpty());
    EXPECT_EQ(current.first(), "[app] (log rotated)");
    EXPECT_EQ(old.first(), "[app] (log rotated)");  // the second rotation's file
    EXPECT_TRUE(current.last().endsWith("4499"));
    // The older file may pass the limit by at most the line that crossed it; 1,100 bytes leave
    // room for one line of 1,034.
    EXPECT_LE(QFileInfo(log().old()).size(), DebugLog::rotateAbove + 1100);
    // Hidden files are counted too, so a leftover temporary file would show. The start marker
    // isn't among them, as this test never calls start().
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(DebugLogTest, AFileRemovedWhileRunningIsCreatedAgain) {
    log().log("app", "one");
    log().flush();
    // On Linux a file that is removed while open can still be written to, but has no name any
    // more. The writer therefore has to notice that the path is gone, or "two" would vanish with
    // the old file.
    ASSERT_TRUE(QFile::remove(log().file()));
    log().log("app", "two");
    EXPECT_EQ(written(), QStringList({"[app] two"}));
}

TEST_F(DebugLogTest, AnUnwritableFolderDropsLinesWithoutHarm) {
    log().resetForTesting(tmp.path() + "/missing/deeper");
    // Removed after the reset, so that the folder is gone, its parent included, when the writer
    // first tries to open the file.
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
    // Read without a flush: quitNormally() must have put its line on disk by the time it returns.
    lines = bodies(log().file());
    EXPECT_EQ(lines.last(), "[app] quit normally");

    // The next start after a clean quit has no abnormal-end note.
    log().resetForTesting(folder);
    log().start("en");
    lines = written();
    EXPECT_FALSE(lines.join('\n').contains("did not end normally"));
}

TEST_F(DebugLogTest, StartAfterAnUncleanEndNotesIt) {
    // The marker is made by hand before the log has written anything, so its folder has to exist
    // first.
    QDir().mkpath(folder);
    {
        QFile marker(log().marker());
        // Opening for writing creates an empty file; the marker's existence alone is what start()
        // goes by.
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
    // Both values belong to the whole process. They are cleared before the first check, so that a
    // failure here can't leave them set for the tests that expect "?" in the header.
    QCoreApplication::setApplicationVersion(QString());
    qApp->setProperty("buildVersion", QVariant());
    const QStringList lines = written();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "[app] ==== Tavinor 12.0 (1234) started ====");
}

TEST_F(DebugLogTest, TheApplicationsQuitRunsTheQuitObserver) {
    log().start("de");
    ASSERT_TRUE(QFileInfo::exists(log().marker()));
    // quit() has no effect before the event loop runs, so it is queued and fires as soon as exec()
    // starts. The test never calls quitNormally() itself: the marker can only go through the
    // application's own quit.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_FALSE(QFileInfo::exists(log().marker()));
    EXPECT_EQ(bodies(log().file()).last(), "[app] quit normally");
}
