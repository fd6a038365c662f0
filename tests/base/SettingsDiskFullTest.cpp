// A settings file of 150 kB on a disk with little room: one change, then a
// quit or a kill, then a later start on a disk with room again. The file is
// the old one or the new one, whole, and the change is in the file or in a
// kept journal where kept() said so (always where sync() did), nowhere
// where it did not. The disk is
// a small file system mounted over the settings folder in a mount namespace
// of the child's own (root only), and the store's own stand-in for the
// room left (every user).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Settings.h"
#include "base/SettingsWriter.h"
#include "support/ChildTest.h"
#include "support/SettingsChild.h"
#include "support/TestSupport.h"

namespace {

const char* const kDiskFullRole = "TAVINOR_SETTINGS_DISKFULL_ROLE";
const char* const kDiskFullArg = "TAVINOR_SETTINGS_DISKFULL_ARG";

// The large value's length: with its key and the other keys the file is
// about 150 kB.
constexpr int kDiskFullBigChars = 150'000;

QString diskFullFolder(const QString& home) { return settingschild::folder(home); }
QString diskFullFile(const QString& home) { return settingschild::file(home); }

QString diskFullBig() {
    QString big(kDiskFullBigChars, u'b');
    big.append(QStringLiteral("-end"));
    return big;
}

// This test program as a child with `role` and `arg` in `home`, behind
// `launcher` and its arguments when given.
settingschild::Run runDiskFullChild(const QString& home, const char* role, const QString& arg,
                                    const QString& launcher = {}, const QStringList& launcherArgs = {}) {
    auto child = settingschild::start(home, "SettingsDiskFullChild.Run", kDiskFullRole, role, kDiskFullArg, arg,
                                      launcher, launcherArgs);
    return settingschild::finish(*child);
}

// Journals kept beside the file (none set aside as unreadable).
QStringList diskFullJournals(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("Tavinor.conf.journal-*")}, QDir::Files))
        if (!name.endsWith(QStringLiteral(".lock")) && !name.contains(QStringLiteral(".unreadable-"))) out << name;
    return out;
}

}  // namespace

// Runs only as a child of the test below (its home is the parent's):
// - "change": with ARG "<end>:<room>" (end "quit" or "kill"; room the bytes
//   a write may put on the disk, -1 for the disk's own) stores the change,
//   prints what sync() and kept() said, waits for the writer's outcome and ends so;
// - "read": prints the values a later start reads.
CHILD_TEST(SettingsDiskFullChild, Run, kDiskFullRole) {
    const QByteArray role = qgetenv(kDiskFullRole);
    const QString arg = qEnvironmentVariable(kDiskFullArg);
    if (role == "change") {
        SettingsTiming timing;
        timing.lockWaitMs = 500;
        timing.retryMs = 100;
        timing.endWaitMs = 2'000;
        Settings::setTiming(timing);
        setSettingsDiskRoomForTests(arg.section(u':', 1).toLongLong());
        auto& s = Settings::shared();
        s.setText(QStringLiteral("change"), QStringLiteral("new"));
        const bool synced = s.sync();
        // kept() after sync(): whether the change is in the file or the
        // journal. sync() may also say false where the journal holds it
        // (the writer's write failed before sync() looked).
        const bool kept = s.kept();
        std::printf("SYNC %d\nKEPT %d\n", int(synced), int(kept));
        std::fflush(stdout);
        // The writer's first outcome: the file holds the change, or a problem.
        testsupport::waitUntil(
            [&] {
                if (s.writeProblem() != SettingsProblem::none) return true;
                QFile file(s.fileName());
                return file.open(QIODevice::ReadOnly) && file.readAll().contains("change=new");
            },
            20'000);
        std::printf("PROBLEM %d\nTEXT %s\n", int(s.writeProblem()), qPrintable(s.writeProblemText()));
        std::fflush(stdout);
        if (arg.section(u':', 0, 0) == QStringLiteral("kill")) ::kill(::getpid(), SIGKILL);
        return;
    }
    if (role == "read") {
        auto& s = Settings::shared();
        const QString big = s.text(QStringLiteral("big"));
        std::printf("BIG %d\nKEEP %s\nCHANGE %s\n", int(big == diskFullBig()), qPrintable(s.text("keep")),
                    qPrintable(s.text(QStringLiteral("change"), QStringLiteral("(none)"))));
        std::fflush(stdout);
        return;
    }
}

// Free room as a share of the file's size, on a small file system (root)
// and with the store's stand-in for the room; each with a quit and a kill.
struct DiskFullRow {
    bool mounted;
    double room;  // times the file's size
};

class SettingsDiskFull : public ::testing::TestWithParam<DiskFullRow> {};

TEST_P(SettingsDiskFull, TheFileIsWholeAndTheChangeKeptWhereSyncSaidSoAtAnyFillLevel) {
    const DiskFullRow row = GetParam();
    const bool mounted = row.mounted;
    if (mounted && ::geteuid() != 0) GTEST_SKIP() << "needs root (a file system of its own in a mount namespace)";
    for (const char* end : {"quit", "kill"}) {
        SCOPED_TRACE(end);
        QTemporaryDir home;
        const QString folder = diskFullFolder(home.path());
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QSettings seed(diskFullFile(home.path()), QSettings::IniFormat);
            seed.setValue(QStringLiteral("big"), diskFullBig());
            seed.setValue(QStringLiteral("keep"), QStringLiteral("yes"));
            seed.sync();
            ASSERT_EQ(seed.status(), QSettings::NoError);
        }
        const qint64 size = QFileInfo(diskFullFile(home.path())).size();
        ASSERT_GT(size, 145'000);
        const qint64 room = qint64(row.room * double(size));
        settingschild::Run changed;
        if (mounted) {
            // The seed moves aside; a file system of its own is
            // mounted over the folder with the seed in it and `room`
            // bytes free; what it holds at the end is copied back.
            const QString seed = home.path() + QStringLiteral("/seed");
            ASSERT_TRUE(QDir().rename(folder, seed));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString script = QStringLiteral(
                "d=$0 seed=$1 room=$2; shift 2; "
                "mount -t tmpfs -o size=4m tmpfs \"$d\" || exit 3; cp -a \"$seed\"/. \"$d\"/ || exit 3; "
                "avail=$(( $(stat -f -c %a \"$d\") * $(stat -f -c %S \"$d\") )); "
                "fill=$(( avail - room )); "
                "if [ $fill -gt 0 ]; then head -c $fill /dev/zero > \"$d/fill\"; fi; "
                "\"$@\"; rc=$?; rm -f \"$d/fill\"; rm -rf \"$seed\"; cp -a \"$d\"/. \"$seed\"/; exit $rc");
            changed = runDiskFullChild(
                home.path(), "change", QLatin1String(end) + QStringLiteral(":-1"), QStringLiteral("unshare"),
                {"--mount", "--propagation", "private", "sh", "-c", script, folder, seed, QString::number(room)});
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().rename(seed, folder));
        } else {
            changed = runDiskFullChild(home.path(), "change", QLatin1String(end) + u':' + QString::number(room));
        }
        const QString synced = settingschild::printed(changed.out, "SYNC");
        const QString kept = settingschild::printed(changed.out, "KEPT");
        ASSERT_FALSE(kept.isEmpty()) << changed.out.toStdString();
        // What sync() calls saved is kept.
        if (synced == QLatin1String("1")) {
            EXPECT_EQ(kept, QLatin1String("1")) << changed.out.toStdString();
        }
        if (QLatin1String(end) == QLatin1String("quit")) {
            EXPECT_TRUE(changed.normal()) << changed.out.toStdString();
        }
        // Never a part of the file: every earlier key whole.
        {
            QFile file(diskFullFile(home.path()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            EXPECT_GE(text.size(), size) << changed.out.toStdString();
            EXPECT_TRUE(text.contains("keep=yes")) << changed.out.toStdString();
            EXPECT_TRUE(text.contains(diskFullBig().toLatin1())) << changed.out.toStdString();
            const bool inFile = text.contains("change=new");
            const bool inJournal = !diskFullJournals(folder).isEmpty();
            if (kept == QLatin1String("1")) {
                EXPECT_TRUE(inFile || inJournal) << changed.out.toStdString();
            } else {
                EXPECT_FALSE(inFile || inJournal) << changed.out.toStdString();
            }
            // The operator is told when the file lacks the change.
            if (!inFile) {
                EXPECT_EQ(settingschild::printed(changed.out, "PROBLEM"), QString::number(int(SettingsProblem::full)))
                    << changed.out.toStdString();
            }
            if (row.room >= 3) {
                EXPECT_TRUE(inFile) << changed.out.toStdString();
            }
        }
        // A later start with room again reads every key, and the
        // change where sync() said it was kept.
        const settingschild::Run read = runDiskFullChild(home.path(), "read", {});
        EXPECT_EQ(settingschild::printed(read.out, "BIG"), "1") << read.out.toStdString();
        EXPECT_EQ(settingschild::printed(read.out, "KEEP"), "yes") << read.out.toStdString();
        EXPECT_EQ(settingschild::printed(read.out, "CHANGE"),
                  kept == QLatin1String("1") ? QStringLiteral("new") : QStringLiteral("(none)"))
            << read.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, SettingsDiskFull,
                         ::testing::Values(DiskFullRow{true, 0}, DiskFullRow{true, 0.5}, DiskFullRow{true, 1},
                                           DiskFullRow{true, 1.5}, DiskFullRow{true, 2}, DiskFullRow{true, 3},
                                           DiskFullRow{false, 0}, DiskFullRow{false, 0.5}, DiskFullRow{false, 1},
                                           DiskFullRow{false, 1.5}, DiskFullRow{false, 2}, DiskFullRow{false, 3}),
                         [](const auto& info) {
                             return std::string(info.param.mounted ? "SmallFileSystem" : "StandIn") + "Room" +
                                    std::to_string(int(info.param.room * 10)) + "Tenths";
                         });
