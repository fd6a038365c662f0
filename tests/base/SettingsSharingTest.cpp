// The settings file shared by processes and kept on hard ground: processes
// killed right after sync() beside another that writes all the time, journals
// that must not be applied (too deep, too large, garbage), a lock another
// process holds, a settings file that is a symbolic link, and a folder that
// cannot be written. Each runs against the real Settings in child processes
// of this test program that share one home.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/L10n.h"
#include "base/Settings.h"
#include "support/ChildTest.h"
#include "support/TestSupport.h"

namespace {

const char* const kShareRole = "TAVINOR_SETTINGS_SHARE_ROLE";
const char* const kShareArg = "TAVINOR_SETTINGS_SHARE_ARG";

QString shareFolder(const QString& home) { return home + QStringLiteral("/xdg_config_home/Tavinor"); }
QString shareFile(const QString& home) { return shareFolder(home) + QStringLiteral("/Tavinor.conf"); }

// Journals, their temporary files and lock files beside the settings file
// (those set aside as unreadable not counted).
QStringList shareJournals(const QString& home) {
    QStringList out;
    for (const QString& name :
         QDir(shareFolder(home)).entryList({QStringLiteral("Tavinor.conf.journal*")}, QDir::Files))
        if (!name.contains(QStringLiteral(".unreadable-"))) out << name;
    return out;
}

QStringList shareAside(const QString& home) {
    return QDir(shareFolder(home)).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

// This test program as a child with `role` in `home`; `program` and `args`
// put something in front of it (a launcher).
std::unique_ptr<QProcess> startShareChild(const QString& home, const char* role, const QString& arg = {},
                                          const QString& launcher = {}, QStringList launcherArgs = {}) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kShareRole, role);
    env.insert(kShareArg, arg);
    env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home);
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    const QStringList own{QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=SettingsShareChild.Run")};
    if (launcher.isEmpty())
        child->start(own[0], own.mid(1));
    else
        child->start(launcher, launcherArgs + own);
    return child;
}

struct ShareRun {
    QString out;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
};

ShareRun finishShareChild(QProcess& child, int ms = 120'000) {
    EXPECT_TRUE(child.waitForFinished(ms));
    return {QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError()),
            child.exitStatus(), child.exitCode()};
}

// The lock wait of the "locked" child.
constexpr int kLockedChildLockWaitMs = 5'000;

ShareRun runShareChild(const QString& home, const char* role, const QString& arg = {}) {
    auto child = startShareChild(home, role, arg);
    return finishShareChild(*child);
}

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A value printed by a child as "NAME value".
QString printed(const QString& out, const QString& name) {
    const auto m = QRegularExpression(QStringLiteral("(?m)^%1 (.*)$").arg(name)).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool waitForFile(const QString& path, int ms = 30'000) {
    QDeadlineTimer deadline(ms);
    // Polls for the file another process writes, until the deadline.
    while (!QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(5);
    return QFile::exists(path);
}

}  // namespace

// Runs only as a child of the tests below (its home is the parent's):
// - "writer": stores a counter every ARG milliseconds with sync() until the
//   file "stop" appears in the home;
// - "saver": stores "saved-ARG", and is killed the moment sync() returns;
// - "dump": prints the saved keys 1 to ARG and the counter;
// - "start": prints how long the store took to start and the value "kept";
// - "holder": holds the settings file's lock until "stop" appears;
// - "locked": starts beside a held lock, waits for the problem to be told,
//   ends the holder and waits for the problem to clear;
// - "link": stores values and quits;
// - "readonly": stores a value in a folder it cannot write, waits for the
//   problem, makes the folder writable (ARG: "umount:<dir>", "chmod:<dir>"
//   or "rm:<file>") and waits for the problem to clear.
// The settings' log lines, as the writer thread hands them over. Made once
// and kept to the process's end: the writer may still log while it ends.
class SettingsLines {
public:
    static SettingsLines& install() {
        static SettingsLines* lines = new SettingsLines;
        return *lines;
    }
    qint64 count(const QString& part) const {
        QMutexLocker g(&mutex_);
        return lines_.filter(part).size();
    }

private:
    SettingsLines() {
        Settings::setLogSink([this](const QString& line) {
            QMutexLocker g(&mutex_);
            lines_ << line;
        });
    }
    mutable QMutex mutex_;
    QStringList lines_;
};

CHILD_TEST(SettingsShareChild, Run, kShareRole) {
    const QByteArray role = qgetenv(kShareRole);
    const QString arg = qEnvironmentVariable(kShareArg);
    const QString home = qEnvironmentVariable("TAVINOR_TEST_SHARED_HOME");
    if (role == "writer") {
        auto& s = Settings::shared();
        const int every = arg.toInt();
        qint64 n = 0;
        while (!QFile::exists(home + QStringLiteral("/stop"))) {
            s.setInteger(QStringLiteral("writerCount"), ++n);
            s.sync();
            QThread::msleep(every);
        }
        std::printf("WROTE %lld\n", n);
        std::fflush(stdout);
        return;
    }
    if (role == "orderA") {
        // Both changed by it; only the first is changed by another process later.
        auto& s = Settings::shared();
        s.setText(QStringLiteral("order-") + arg, QStringLiteral("A"));
        s.setText(QStringLiteral("orderGone-") + arg, QStringLiteral("A"));
        s.setText(QStringLiteral("orderOwn-") + arg, QStringLiteral("A"));
        if (s.sync()) {
            std::printf("SYNCED %s\n", qPrintable(arg));
            std::fflush(stdout);
        }
        ::kill(::getpid(), SIGKILL);
    }
    if (role == "orderB") {
        // Started before every "orderA": for each round, once that one has been
        // killed, confirms two newer values of its key and the removal of
        // another, and waits until the file holds them.
        auto& s = Settings::shared();
        touch(home + QStringLiteral("/b-ready"));
        for (int r = 1; r <= arg.toInt(); ++r) {
            ASSERT_TRUE(waitForFile(home + QStringLiteral("/a-%1").arg(r), 120'000));
            const QString key = QStringLiteral("order-%1").arg(r);
            s.setText(key, QStringLiteral("B1"));
            ASSERT_TRUE(s.sync());
            s.setText(key, QStringLiteral("B2"));
            s.remove(QStringLiteral("orderGone-%1").arg(r));
            ASSERT_TRUE(s.sync());
            const QByteArray line = key.toUtf8() + "=B2\n";
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    QFile f(shareFile(home));
                    return f.open(QIODevice::ReadOnly) && f.readAll().contains(line);
                },
                30'000));
            touch(home + QStringLiteral("/b-%1").arg(r));
        }
        return;
    }
    if (role == "saver") {
        auto& s = Settings::shared();
        s.setInteger(QStringLiteral("saved-") + arg, arg.toLongLong());
        s.setText(QStringLiteral("savedText-") + arg, QString(2000, u's') + arg);
        if (s.sync()) {
            std::printf("SYNCED %s\n", qPrintable(arg));
            std::fflush(stdout);
        }
        ::kill(::getpid(), SIGKILL);
    }
    if (role == "dump") {
        auto& s = Settings::shared();
        QStringList missing;
        for (int k = 1; k <= arg.toInt(); ++k) {
            const QString key = QStringLiteral("saved-%1").arg(k);
            if (s.integer(key, -1) != k || !s.text(QStringLiteral("savedText-%1").arg(k)).endsWith(QString::number(k)))
                missing << QString::number(k);
        }
        std::printf("MISSING %s\nCOUNTER %lld\n", qPrintable(missing.join(u',')), s.integer("writerCount"));
        std::fflush(stdout);
        // Every journal it took in goes once the file holds it (a loaded
        // disk may take longer than the end of a process waits).
        const QString own = QFileInfo(s.journalFileName()).fileName();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const QStringList left = shareJournals(home);
                return std::all_of(left.begin(), left.end(), [&](const QString& n) {
                    return n == own || n == own + QStringLiteral(".lock") || n == own + QStringLiteral(".new");
                });
            },
            60'000));
        return;
    }
    if (role == "start") {
        QElapsedTimer t;
        t.start();
        auto& s = Settings::shared();
        const qint64 ms = t.elapsed();
        std::printf("READY %lld\nKEPT %s\n", ms, qPrintable(s.text("kept")));
        std::fflush(stdout);
        return;
    }
    if (role == "holder") {
        QLockFile lock(shareFile(home) + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.tryLock(10'000));
        touch(home + QStringLiteral("/held"));
        ASSERT_TRUE(waitForFile(home + QStringLiteral("/stop"), 60'000));
        return;
    }
    if (role == "locked") {
        SettingsLines& lines = SettingsLines::install();
        // A lock wait longer than the start may take: a start that waited for
        // the lock could not be ready in time, however quick the machine.
        SettingsTiming timing = Settings::timing();
        timing.lockWaitMs = kLockedChildLockWaitMs;
        Settings::setTiming(timing);
        QElapsedTimer t;
        t.start();
        auto& s = Settings::shared();
        const qint64 ms = t.elapsed();
        std::printf("READY %lld\nSAVED %lld\n", ms, s.integer("saved-1", -1));
        std::fflush(stdout);
        QSignalSpy told(&s, &Settings::writeProblemChanged);
        s.setText("afterLock", "yes");
        ASSERT_TRUE(testsupport::waitUntil([&] { return s.writeProblem() == SettingsProblem::locked; }, 15'000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return told.count() == 1; }, 5'000));
        std::printf("TEXT %s\n", qPrintable(s.writeProblemText()));
        testsupport::spin(3'000);  // nothing may happen: retries go on meanwhile, the window is still told once
        touch(home + QStringLiteral("/stop"));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return s.writeProblem() == SettingsProblem::none && shareJournals(home).size() <= 1; }, 15'000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return told.count() == 2; }, 5'000));
        // The writer thread logs the end of the problem after it has told it.
        testsupport::waitUntil([&] { return lines.count(QStringLiteral("written again")) > 0; }, 5'000);
        std::printf("TOLD %lld\nLOGGED %lld\nAGAIN %lld\n", qint64(told.count()),
                    lines.count(QStringLiteral("cannot be written")), lines.count(QStringLiteral("written again")));
        std::fflush(stdout);
        return;
    }
    if (role == "link") {
        auto& s = Settings::shared();
        s.setText("throughLink", "yes");
        s.setInteger("linkCount", 7);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        return;
    }
    if (role == "readonly") {
        SettingsLines& lines = SettingsLines::install();
        SettingsTiming timing;
        timing.lockWaitMs = 200;
        timing.retryMs = 100;
        Settings::setTiming(timing);
        auto& s = Settings::shared();
        QSignalSpy told(&s, &Settings::writeProblemChanged);
        s.setText("blocked", "yes");
        std::printf("SYNC %d\n", int(s.sync()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return s.writeProblem() != SettingsProblem::none; }, 10'000));
        testsupport::spin(1'000);  // nothing may happen: ten retries meanwhile, still told once
        std::printf("PROBLEM %d\nTEXT %s\n", int(s.writeProblem()), qPrintable(s.writeProblemText()));
        std::fflush(stdout);
        const QString what = arg.section(u':', 0, 0), where = arg.section(u':', 1);
        if (what == "umount") {
            ASSERT_EQ(::umount2(QFile::encodeName(where).constData(), MNT_DETACH), 0);
        } else if (what == "chmod") {
            ASSERT_TRUE(QFile::setPermissions(where, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else if (what == "rm") {
            ASSERT_TRUE(QFile::remove(where));
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return s.writeProblem() == SettingsProblem::none; }, 10'000));
        testsupport::waitUntil([&] { return told.count() == 2; }, 5'000);
        QFile file(s.fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        std::printf("ONDISK %d\nTOLD %lld\nLOGGED %lld\nTEXTAFTER [%s]\n", int(file.readAll().contains("blocked=yes")),
                    qint64(told.count()), lines.count(QStringLiteral("cannot be written")),
                    qPrintable(s.writeProblemText()));
        std::fflush(stdout);
        return;
    }
}

// ---- Processes killed right after sync() beside a process that writes --------------

class SettingsKills : public ::testing::TestWithParam<int> {};

// Kills per case: enough to meet every phase of the writer many times; more
// by hand (TAVINOR_SETTINGS_KILLS=100).
int settingsKills() {
    const int n = qEnvironmentVariableIntValue("TAVINOR_SETTINGS_KILLS");
    return n > 0 ? n : 12;
}

TEST_P(SettingsKills, NoConfirmedChangeIsLost) {
    const int every = GetParam();  // 0: no writer beside
    const int kills = settingsKills();
    QTemporaryDir home;
    std::unique_ptr<QProcess> writer;
    if (every > 0) {
        writer = startShareChild(home.path(), "writer", QString::number(every));
        ASSERT_TRUE(waitForFile(shareFile(home.path())));
    }
    QStringList confirmed;
    for (int k = 1; k <= kills; ++k) {
        const ShareRun run = runShareChild(home.path(), "saver", QString::number(k));
        EXPECT_EQ(run.status, QProcess::CrashExit) << run.out.toStdString();
        if (run.out.contains(QStringLiteral("SYNCED %1\n").arg(k))) confirmed << QString::number(k);
    }
    EXPECT_EQ(confirmed.size(), kills);  // sync() succeeded every time
    if (writer) {
        touch(home.path() + QStringLiteral("/stop"));
        const ShareRun w = finishShareChild(*writer);
        EXPECT_TRUE(w.status == QProcess::NormalExit && w.code == 0) << w.out.toStdString();
    }
    const ShareRun dump = runShareChild(home.path(), "dump", QString::number(kills));
    EXPECT_EQ(dump.status, QProcess::NormalExit);
    QStringList missing = printed(dump.out, "MISSING").split(u',', Qt::SkipEmptyParts);
    missing.removeIf([&](const QString& k) { return !confirmed.contains(k); });
    std::printf("[ figures ] writer every %d ms: %d kills, %lld confirmed changes lost\n", every, kills,
                qint64(missing.size()));
    EXPECT_EQ(missing, QStringList()) << dump.out.toStdString();
    if (every > 0) {
        EXPECT_GT(printed(dump.out, "COUNTER").toLongLong(), 0);
    }
    // Every journal was taken in and dropped once the file held it; nothing
    // the killed processes left behind stays.
    EXPECT_EQ(shareJournals(home.path()), QStringList());
    EXPECT_EQ(QDir(shareFolder(home.path())).entryList({QStringLiteral("*.writing*")}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rates, SettingsKills, ::testing::Values(0, 2, 100, 1000), [](const auto& info) {
    return info.param ? QStringLiteral("Every%1ms").arg(info.param).toStdString() : std::string("Alone");
});

// ---- A journal of an ended process meets a later change of another ---------------------

// Rounds per case; ten cases, each of its own home and processes, so that
// each case's work stays bounded on a loaded machine
// (TAVINOR_SETTINGS_ORDER_ROUNDS sets another count per case).
int settingsOrderRounds() {
    const int n = qEnvironmentVariableIntValue("TAVINOR_SETTINGS_ORDER_ROUNDS");
    return n > 0 ? n : 10;
}

class SettingsOrder : public ::testing::TestWithParam<int> {};

// Each round: a process changes three keys, sync() answers and it is killed
// while the settings file's lock is held (its journal holds the changes);
// then another process, running all along, confirms two newer values of the
// first key and removes the second. The next start (the next round's process,
// or the last one) takes the journal in: the later value and the removal
// stay, the change no one overtook is kept.
TEST_P(SettingsOrder, AnEndedProcessesJournalNeverUndoesALaterConfirmedChange) {
    const int rounds = settingsOrderRounds();
    QTemporaryDir home;
    QDir().mkpath(shareFolder(home.path()));
    auto b = startShareChild(home.path(), "orderB", QString::number(rounds));
    ASSERT_TRUE(waitForFile(home.path() + QStringLiteral("/b-ready")));
    QLockFile lock(shareFile(home.path()) + QStringLiteral(".lock"));
    int synced = 0;
    for (int r = 1; r <= rounds; ++r) {
        ASSERT_TRUE(lock.tryLock(30'000));
        const ShareRun a = runShareChild(home.path(), "orderA", QString::number(r));
        EXPECT_EQ(a.status, QProcess::CrashExit) << a.out.toStdString();
        if (a.out.contains(QStringLiteral("SYNCED %1\n").arg(r))) ++synced;
        EXPECT_GE(shareJournals(home.path()).size(), 2);  // its journal and its owner's lock are left
        lock.unlock();
        touch(home.path() + QStringLiteral("/a-%1").arg(r));
        ASSERT_TRUE(waitForFile(home.path() + QStringLiteral("/b-%1").arg(r), 60'000));
    }
    const ShareRun bEnd = finishShareChild(*b);
    EXPECT_TRUE(bEnd.status == QProcess::NormalExit && bEnd.code == 0) << bEnd.out.toStdString();
    const ShareRun last = runShareChild(home.path(), "dump", QStringLiteral("0"));
    EXPECT_EQ(last.status, QProcess::NormalExit) << last.out.toStdString();

    QSettings plain(shareFile(home.path()), QSettings::IniFormat);
    int undone = 0, lost = 0;
    for (int r = 1; r <= rounds; ++r) {
        if (plain.value(QStringLiteral("order-%1").arg(r)).toString() != QStringLiteral("B2") ||
            plain.contains(QStringLiteral("orderGone-%1").arg(r)))
            ++undone;
        if (plain.value(QStringLiteral("orderOwn-%1").arg(r)).toString() != QStringLiteral("A")) ++lost;
    }
    std::printf("[ figures ] %d rounds: %d ended with the killed process's older change, %d of its own changes lost\n",
                rounds, undone, lost);
    EXPECT_EQ(synced, rounds);
    EXPECT_EQ(undone, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(shareJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsOrder, ::testing::Range(1, 11),
                         [](const auto& info) { return "Case" + std::to_string(info.param); });

// ---- Journals that must not be applied ------------------------------------------------

namespace {

// A journal as the writer writes it, by hand: its magic and entry count.
void putJournalHead(QDataStream& ds, quint32 entries) { ds << quint32(0x54564a32) << entries; }
void putJournalKey(QDataStream& ds, const QString& key) {
    ds << quint32(2 * key.size());
    for (QChar c : key) ds << quint16(c.unicode());
}

void writeJournal(const QString& path, const std::function<void(QFile&, QDataStream&)>& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    body(f, ds);
}

}  // namespace

TEST(SettingsJournal, OneThatDoesNotReadIsSetAsideAndTheStartGoesOn) {
    struct Case {
        const char* what;
        const char* name;  // beside the settings file
        std::function<void(QFile&, QDataStream&)> body;
    };
    const Case cases[] = {
        {"a list nested 10^6 deep", "Tavinor.conf.journal-4000001",
         [](QFile&, QDataStream& ds) {
             putJournalHead(ds, 1);
             putJournalKey(ds, QStringLiteral("kept"));
             ds << quint8(2);
             for (int i = 0; i < 1'000'000; ++i) ds << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
             ds << quint32(QMetaType::LongLong) << qint8(0) << qint64(1);
         }},
        {"a list of lists", "Tavinor.conf.journal-4000002",
         [](QFile&, QDataStream& ds) {
             putJournalHead(ds, 1);
             putJournalKey(ds, QStringLiteral("kept"));
             ds << quint8(2) << QVariant(QVariantList{QVariant(QVariantList{1, 2})});
         }},
        {"100 MB", "Tavinor.conf.journal-4000003",
         [](QFile& f, QDataStream& ds) {
             putJournalHead(ds, 1);
             putJournalKey(ds, QStringLiteral("kept"));
             ds << quint8(1) << quint32(50'000'000);
             f.flush();
             f.resize(100'000'000 + 16);  // the text's units: zeros, no disk used
         }},
        {"garbage", "Tavinor.conf.journal-4000004",
         [](QFile& f, QDataStream&) {
             QRandomGenerator random(42);
             QByteArray bytes(4096, Qt::Uninitialized);
             for (char& c : bytes) c = char(random.bounded(256));
             f.write(bytes);
         }},
        {"garbage under the earlier name", "Tavinor.conf.journal",
         [](QFile& f, QDataStream&) { f.write("TVJ2 but nothing that reads"); }},
        {"a count beyond the file", "Tavinor.conf.journal-4000005",
         [](QFile&, QDataStream& ds) { putJournalHead(ds, 0xfffffff0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        QDir().mkpath(shareFolder(home.path()));
        {
            QFile conf(shareFile(home.path()));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write("[General]\nkept=yes\n");
        }
        const QString journal = shareFolder(home.path()) + u'/' + QString::fromLatin1(c.name);
        writeJournal(journal, c.body);
        const qint64 size = QFileInfo(journal).size();

        const ShareRun run = runShareChild(home.path(), "start");
        EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
        const qint64 ms = printed(run.out, "READY").toLongLong();
        std::printf("[ figures ] journal %s: store ready in %lld ms\n", c.what, ms);
        EXPECT_LT(ms, 2000) << run.out.toStdString();
        EXPECT_EQ(printed(run.out, "KEPT"), "yes");  // the file's value, nothing of the journal
        EXPECT_FALSE(QFile::exists(journal));
        const QStringList aside = shareAside(home.path());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(aside[0].startsWith(QString::fromLatin1(c.name) + QStringLiteral(".unreadable-")));
        EXPECT_EQ(QFileInfo(shareFolder(home.path()) + u'/' + aside[0]).size(), size);
        EXPECT_EQ(shareJournals(home.path()), QStringList());
    }
}

// ---- A lock another process holds -------------------------------------------------

TEST(SettingsLock, AHeldLockAndAPendingJournalNeitherHoldTheStartNorLoseTheChange) {
    QTemporaryDir home;
    QDir().mkpath(shareFolder(home.path()));
    auto holder = startShareChild(home.path(), "holder");
    ASSERT_TRUE(waitForFile(home.path() + QStringLiteral("/held")));
    // A change confirmed by a process that ended before it could write it.
    const ShareRun saver = runShareChild(home.path(), "saver", QStringLiteral("1"));
    ASSERT_TRUE(saver.out.contains(QStringLiteral("SYNCED 1"))) << saver.out.toStdString();
    ASSERT_EQ(shareJournals(home.path()).size(), 2);

    const ShareRun run = runShareChild(home.path(), "locked");
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
    const qint64 ms = printed(run.out, "READY").toLongLong();
    std::printf("[ figures ] held lock and a pending journal: store ready in %lld ms\n", ms);
    // Counted in the child from the moment the store is made: ready within
    // the start's 3 s, which a wait for the lock would pass.
    static_assert(kLockedChildLockWaitMs > 3000);
    EXPECT_LT(ms, 3000) << "the store's start waited for the lock\n" << run.out.toStdString();
    EXPECT_EQ(printed(run.out, "SAVED"), "1");
    EXPECT_FALSE(printed(run.out, "TEXT").isEmpty());
    EXPECT_EQ(printed(run.out, "TOLD"), "2");  // once when it began, once when it ended
    EXPECT_EQ(printed(run.out, "LOGGED"), "1");
    EXPECT_EQ(printed(run.out, "AGAIN"), "1");
    finishShareChild(*holder);
    QSettings plain(shareFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(plain.value("saved-1").toLongLong(), 1);
    EXPECT_EQ(plain.value("afterLock").toString(), "yes");
    EXPECT_EQ(shareJournals(home.path()), QStringList());
}

// ---- A settings file that is a symbolic link --------------------------------------------

TEST(SettingsLink, TheLinkStaysAndItsTargetHoldsTheChanges) {
    QTemporaryDir home;
    QDir().mkpath(shareFolder(home.path()));
    const QString kept = home.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(kept);
    const QString target = kept + QStringLiteral("/tavinor-settings.ini");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nbefore=1\n");
    }
    ASSERT_TRUE(QFile::link(target, shareFile(home.path())));

    const ShareRun run = runShareChild(home.path(), "link");
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
    const QFileInfo link(shareFile(home.path()));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("before=1")) << text.toStdString();
    EXPECT_TRUE(text.contains("throughLink=yes")) << text.toStdString();
    EXPECT_TRUE(text.contains("linkCount=7")) << text.toStdString();
    EXPECT_EQ(QDir(kept).entryList(QDir::Files), QStringList{QStringLiteral("tavinor-settings.ini")});
}

// ---- A folder that cannot be written ----------------------------------------------------

TEST(SettingsReadOnly, TheOperatorIsToldOnceAndTheNoteGoesWhenWritingWorksAgain) {
    struct Case {
        const char* what;
        SettingsProblem problem;
        bool rootOnly;
    };
    const Case cases[] = {{"read-only folder", SettingsProblem::readOnly, false},
                          {"full disk", SettingsProblem::full, true}};
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && !root) {
            std::printf("[ skipped ] %s: needs root (a small file system of its own)\n", c.what);
            continue;
        }
        QTemporaryDir home;
        const QString folder = shareFolder(home.path());
        QDir().mkpath(folder);
        std::unique_ptr<QProcess> child;
        if (c.problem == SettingsProblem::readOnly && !root) {
            // Write permission is all a normal user needs to lose.
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            child = startShareChild(home.path(), "readonly", QStringLiteral("chmod:") + folder);
        } else if (c.problem == SettingsProblem::readOnly) {
            // Root writes through any permission: the folder is mounted
            // read-only in a mount namespace of the child's own.
            child =
                startShareChild(home.path(), "readonly", QStringLiteral("umount:") + folder, QStringLiteral("unshare"),
                                {"--mount", "--propagation", "private", "sh", "-c",
                                 "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"", folder});
        } else {
            // A file system of 256 kB, full to the last byte.
            child = startShareChild(home.path(), "readonly", QStringLiteral("rm:") + folder + QStringLiteral("/fill"),
                                    QStringLiteral("unshare"),
                                    {"--mount", "--propagation", "private", "sh", "-c",
                                     "mount -t tmpfs -o size=256k tmpfs \"$0\" && { cat /dev/zero > \"$0/fill\" "
                                     "2>/dev/null; true; } && exec \"$@\"",
                                     folder});
        }
        const ShareRun run = finishShareChild(*child);
        EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
        EXPECT_EQ(printed(run.out, "SYNC"), "0");
        EXPECT_EQ(printed(run.out, "PROBLEM"), QString::number(int(c.problem))) << run.out.toStdString();
        EXPECT_TRUE(
            printed(run.out, "TEXT").endsWith(Settings::problemText(c.problem).section(QStringLiteral(": "), 1)))
            << run.out.toStdString();
        EXPECT_EQ(printed(run.out, "ONDISK"), "1");
        EXPECT_EQ(printed(run.out, "TOLD"), "2");
        EXPECT_EQ(printed(run.out, "LOGGED"), "1");
        EXPECT_EQ(printed(run.out, "TEXTAFTER"), "[]");
    }
}

TEST(SettingsReadOnly, TheTextNamesTheReason) {
    const Lang before = L10n::current();
    for (const auto& [lang, start] : {std::pair{Lang::de, "Einstellungen können nicht gespeichert werden: "},
                                      std::pair{Lang::en, "Settings cannot be saved: "}}) {
        L10n::set(lang);
        EXPECT_TRUE(Settings::problemText(SettingsProblem::none).isEmpty());
        QSet<QString> texts;
        for (SettingsProblem p :
             {SettingsProblem::readOnly, SettingsProblem::full, SettingsProblem::locked, SettingsProblem::failed}) {
            const QString text = Settings::problemText(p);
            EXPECT_TRUE(text.startsWith(QString::fromUtf8(start))) << text.toStdString();
            EXPECT_GT(text.size(), QString::fromUtf8(start).size() + 10) << text.toStdString();
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), 4);
    }
    L10n::set(before);
}
