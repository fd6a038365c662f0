#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "base/Settings.h"
#include "support/ChildTest.h"
#include "support/TestSupport.h"

TEST(Settings, StoreIsIsolatedFromTheUsers) {
    const QString file = Settings::shared().fileName();
    EXPECT_TRUE(file.startsWith(qEnvironmentVariable("TAVINOR_TEST_HOME"))) << file.toStdString();
}

TEST(Settings, TypedValuesRoundTripAndSignal) {
    auto& s = Settings::shared();
    s.clear();
    QSignalSpy spy(&s, &Settings::changed);

    EXPECT_EQ(s.text("address", "none"), "none");
    s.setText("address", "192.168.1.20");
    s.setNumber("multiSourceGlideSeconds", 1.5);
    s.setInteger("count", 7);
    s.setFlag("webEnabled", true);
    s.setNumbers("buttonMap", {3, 1, 2, 1000});
    s.setData("inputNames", QByteArray("{\"1\":\"Cam\"}"));

    EXPECT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.at(0).at(0).toString(), "address");
    s.sync();

    EXPECT_EQ(s.text("address"), "192.168.1.20");
    EXPECT_DOUBLE_EQ(s.number("multiSourceGlideSeconds"), 1.5);
    EXPECT_EQ(s.integer("count"), 7);
    EXPECT_TRUE(s.flag("webEnabled"));
    EXPECT_FALSE(s.flag("missing"));
    EXPECT_TRUE(s.flag("missing", true));
    EXPECT_EQ(s.numbers("buttonMap"), (QList<qint64>{3, 1, 2, 1000}));
    EXPECT_TRUE(s.numbers("nothing").isEmpty());
    EXPECT_EQ(s.data("inputNames"), QByteArray("{\"1\":\"Cam\"}"));

    s.remove("address");
    EXPECT_FALSE(s.contains("address"));
    EXPECT_EQ(spy.count(), 7);
}

namespace {

// The settings file's bytes as they are on disk now.
QByteArray settingsOnDisk() {
    QFile f(Settings::shared().fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString settingsJournal() { return Settings::shared().journalFileName(); }

// The journals, their temporary files and their owners' lock files beside
// the settings file `file` (the ones set aside as unreadable not counted).
QStringList settingsJournalsBeside(const QString& file) {
    const QFileInfo info(file);
    QStringList out;
    for (const QString& name : info.dir().entryList({info.fileName() + QStringLiteral(".journal*")}, QDir::Files))
        if (!name.contains(QStringLiteral(".unreadable-"))) out << name;
    return out;
}

// The settings file below `home` (where a child using it as its home keeps it).
QString settingsFileIn(const QString& home) { return home + QStringLiteral("/xdg_config_home/Tavinor/Tavinor.conf"); }

const char* const kSettingsEndRole = "TAVINOR_SETTINGS_END_ROLE";

// Starts this test program as a child in `home` with `role`.
QString runSettingsChild(const QString& home, const char* role, QProcess::ExitStatus* status) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSettingsEndRole, role);
    env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsEndChild.Run"});
    EXPECT_TRUE(child.waitForFinished(60'000));
    *status = child.exitStatus();
    return QString::fromUtf8(child.readAllStandardOutput());
}

}  // namespace

TEST(Settings, SurvivesANewReaderOfTheSameFile) {
    auto& s = Settings::shared();
    s.sync();
    s.setText("lang", "fr");
    s.setNumbers("buttonMap", {5, 4});
    {
        // Another reader of the file, made while the changes are not handed
        // over yet, writes nothing of them (only the writer does, behind the
        // journal) and leaves the store's values as they are.
        const QByteArray before = settingsOnDisk();
        QSettings other(s.fileName(), QSettings::IniFormat);
        other.sync();
        EXPECT_EQ(settingsOnDisk(), before);
    }
    EXPECT_EQ(s.text("lang"), "fr");
    s.sync();
    ASSERT_TRUE(testsupport::waitUntil([&] { return settingsOnDisk().contains("lang=fr"); }, 10000));
    QSettings other(s.fileName(), QSettings::IniFormat);
    EXPECT_EQ(other.value("lang").toString(), "fr");
}

TEST(Settings, SyncReturnsAtOnceAndTheWriterPutsItOnDisk) {
    auto& s = Settings::shared();
    const QString big = QString(200'000, u'x') + QStringLiteral("-end-of-a-large-value");
    s.setText("bigText", big);
    s.setFlag("savedFlag", true);
    EXPECT_TRUE(s.sync());
    // Reads see the new values at once.
    EXPECT_EQ(s.text("bigText"), big);
    EXPECT_TRUE(s.flag("savedFlag"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return settingsOnDisk().contains("-end-of-a-large-value") && !QFile::exists(settingsJournal()); },
        10000));
    // Changes without sync() reach the disk too, on the next turn of the
    // event loop; the journal goes once the file holds them.
    s.setText("lang", "es");
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return settingsOnDisk().contains("lang=es") && !QFile::exists(settingsJournal()); }, 10000));
    s.remove("bigText");
    s.sync();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !settingsOnDisk().contains("-end-of-a-large-value"); }, 10000));
}

// Runs only as a child of the tests below. "save" stores values and is
// killed the moment sync() returns; "quit" changes values without sync()
// and ends through the application's quit; "seed" stores a value to be
// removed; "read" prints what a fresh start reads.
CHILD_TEST(SettingsEndChild, Run, kSettingsEndRole) {
    const QByteArray role = qgetenv(kSettingsEndRole);
    auto& s = Settings::shared();
    if (role == "save") {
        s.setText("crashText", QString(300'000, u'y') + QStringLiteral("tail"));
        s.setInteger("crashCount", 41);
        s.setNumbers("crashNumbers", {1, 2, 3});
        s.setData("crashData", QByteArray("\x00\x01", 2));
        s.sync();
        s.setInteger("crashCount", 42);  // a second sync while the writer may still be busy
        s.remove("crashGone");
        s.sync();
        ::kill(::getpid(), SIGKILL);
    }
    if (role == "seed") {
        s.setText("crashGone", "old");
        s.sync();
        return;
    }
    if (role == "quit") {
        s.setText("quitText", QString(300'000, u'q') + QStringLiteral("last"));
        s.setInteger("crashCount", 43);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        return;
    }
    std::printf("TEXT %s COUNT %lld GONE %d NUMBERS %d\n", qPrintable(s.text("crashText").right(4)),
                s.integer("crashCount"), int(s.contains("crashGone")), int(s.numbers("crashNumbers").size()));
    std::fflush(stdout);
}

TEST(SettingsEnd, AProcessKilledRightAfterSyncLosesNothing) {
    QTemporaryDir home;
    QProcess::ExitStatus status{};
    runSettingsChild(home.path(), "seed", &status);
    EXPECT_EQ(status, QProcess::NormalExit);
    runSettingsChild(home.path(), "save", &status);
    EXPECT_EQ(status, QProcess::CrashExit);
    EXPECT_EQ(settingsJournalsBeside(settingsFileIn(home.path())).size(), 2);  // the journal and its owner's lock
    // The first start after the crash takes the journal in and drops it
    // once the file holds it.
    QString out = runSettingsChild(home.path(), "read", &status);
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_TRUE(out.contains(QStringLiteral("TEXT tail COUNT 42 GONE 0 NUMBERS 3\n"))) << out.toStdString();
    EXPECT_EQ(settingsJournalsBeside(settingsFileIn(home.path())), QStringList());
    out = runSettingsChild(home.path(), "read", &status);
    EXPECT_TRUE(out.contains(QStringLiteral("TEXT tail COUNT 42 GONE 0 NUMBERS 3\n"))) << out.toStdString();
}

TEST(SettingsEnd, AProcessThatQuitsLeavesEverythingInTheFile) {
    QTemporaryDir home;
    QProcess::ExitStatus status{};
    runSettingsChild(home.path(), "quit", &status);
    EXPECT_EQ(status, QProcess::NormalExit);
    // Read by a plain reader of the file: no journal needed.
    QDirIterator it(home.path(), {"Tavinor.conf"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString file = it.next();
    EXPECT_EQ(settingsJournalsBeside(file), QStringList());
    QSettings plain(file, QSettings::IniFormat);
    EXPECT_TRUE(plain.value("quitText").toString().endsWith(QStringLiteral("last")));
    EXPECT_EQ(plain.value("crashCount").toLongLong(), 43);
}

namespace {

const char* const kSettingsMergeRole = "TAVINOR_SETTINGS_MERGE_ROLE";
constexpr int kSettingsMergeRounds = 40;

// Waits (a bounded time) until `path` exists.
bool settingsMergeAwait(const QString& path) {
    for (int i = 0; i < 3000 && !QFile::exists(path); ++i) QThread::msleep(10);
    return QFile::exists(path);
}

void settingsMergeMark(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

// Runs only as a child of the test below: "a" and "b" read the file before
// either has written, then change keys of their own (and "a" removes one)
// with a sync() each round, both at the same time; "seed" stores the keys
// they start from.
CHILD_TEST(SettingsMergeChild, Run, kSettingsMergeRole) {
    const QByteArray role = qgetenv(kSettingsMergeRole);
    const QString home = qEnvironmentVariable("TAVINOR_TEST_SHARED_HOME");
    auto& s = Settings::shared();
    if (role == "seed") {
        s.setText("mergeGone", "old");
        s.setText("mergeKept", "stay");
        s.sync();
        return;
    }
    const QString other = role == "a" ? QStringLiteral("b") : QStringLiteral("a");
    ASSERT_EQ(s.text("mergeKept"), "stay");  // read before anyone writes
    settingsMergeMark(home + "/ready-" + QString::fromLatin1(role));
    ASSERT_TRUE(settingsMergeAwait(home + "/ready-" + other));
    for (int i = 1; i <= kSettingsMergeRounds; ++i) {
        s.setInteger(QStringLiteral("merge-") + QString::fromLatin1(role), i);
        if (role == "a" && i == kSettingsMergeRounds / 2) s.remove("mergeGone");
        ASSERT_TRUE(s.sync());
        QThread::msleep(2);  // pacing, not a wait: lets the two writers take turns now and then
    }
    settingsMergeMark(home + "/done-" + QString::fromLatin1(role));
    ASSERT_TRUE(settingsMergeAwait(home + "/done-" + other));
    // The end of the process waits for the writer.
}

TEST(SettingsMerge, TwoProcessesOnOneFileKeepEachOthersChanges) {
    QTemporaryDir home;
    auto start = [&](const char* role) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kSettingsMergeRole, role);
        env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home.path());
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsMergeChild.Run"});
        return child;
    };
    auto finished = [](QProcess& child) {
        const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(60'000);
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << child.readAllStandardOutput().toStdString();
    };
    auto seed = start("seed");
    finished(*seed);
    auto a = start("a");
    auto b = start("b");
    finished(*a);
    finished(*b);

    QDirIterator it(home.path(), {"Tavinor.conf"}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString file = it.next();
    EXPECT_EQ(settingsJournalsBeside(file), QStringList());
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".writing")));
    QSettings plain(file, QSettings::IniFormat);
    EXPECT_EQ(plain.value("merge-a").toInt(), kSettingsMergeRounds);
    EXPECT_EQ(plain.value("merge-b").toInt(), kSettingsMergeRounds);
    EXPECT_FALSE(plain.contains("mergeGone"));
    EXPECT_EQ(plain.value("mergeKept").toString(), "stay");
}

// A lock file whose maker ended before it wrote who it is (killed right after
// making it) names no one and no one holds it: the next write clears it at
// once instead of taking it for stale only after half a minute.
TEST(SettingsEnd, ALockFileLeftEmptyByAnEndedWriterDoesNotHoldTheWrite) {
    auto& s = Settings::shared();
    s.sync();
    const QString lock = s.fileName() + QStringLiteral(".lock");
    QDir().mkpath(QFileInfo(lock).absolutePath());
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QDateTime old = QDateTime::currentDateTime().addSecs(-5);
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    s.setText("pastAnEmptyLock", "yes");
    EXPECT_TRUE(s.sync());
    EXPECT_TRUE(testsupport::waitUntil([&] { return settingsOnDisk().contains("pastAnEmptyLock=yes"); }, 10'000));
    EXPECT_EQ(s.writeProblem(), SettingsProblem::none);
    // The writer lets its own lock go right after the file is in place.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(lock); }, 10'000));
}
