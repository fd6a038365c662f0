// The stamps that order the changes of processes sharing the settings file:
// stamps beyond sense in the file or in a journal (at the top of the range,
// years ahead, not a number, negative, a journal entry that names the stamp
// group) never hold a later change; the newest change wins in the writer's
// merge and when a journal is taken in; a change larger than the journal may
// hold is never called kept; a journal an earlier version set aside is taken
// in; a stamp group of a million junk keys holds neither the start nor the
// quit; a stamp ahead of the clock never makes two processes order their
// changes by a count they share; a downgrade through a version that writes
// no stamps keeps that version's later changes. Each runs against the real
// Settings in child processes of this test program that share one home.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include "base/Settings.h"
#include "base/SettingsWriter.h"
#include "support/ChildTest.h"
#include "support/SettingsChild.h"
#include "support/TestSupport.h"

namespace {

const char* const kStampRole = "TAVINOR_SETTINGS_STAMP_ROLE";
const char* const kStampArg = "TAVINOR_SETTINGS_STAMP_ARG";

QString stampFolder(const QString& home) { return home + QStringLiteral("/xdg_config_home/Tavinor"); }
QString stampFile(const QString& home) { return stampFolder(home) + QStringLiteral("/Tavinor.conf"); }

std::unique_ptr<QProcess> startStampChild(const QString& home, const char* role, const QString& arg = {}) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kStampRole, role);
    env.insert(kStampArg, arg);
    env.insert(QStringLiteral("TAVINOR_TEST_SHARED_HOME"), home);
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SettingsStampChild.Run")});
    return child;
}

struct StampRun {
    QString out;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
};

StampRun finishStampChild(QProcess& child) {
    EXPECT_TRUE(child.waitForFinished(120'000));
    return {QString::fromUtf8(child.readAllStandardOutput()) + QString::fromUtf8(child.readAllStandardError()),
            child.exitStatus(), child.exitCode()};
}

StampRun runStampChild(const QString& home, const char* role, const QString& arg = {}) {
    auto child = startStampChild(home, role, arg);
    return finishStampChild(*child);
}

// A value printed by a child as "NAME value".
QString stampPrinted(const QString& out, const QString& name) {
    const auto m = QRegularExpression(QStringLiteral("(?m)^%1 (.*)$").arg(name)).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

void stampTouch(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

bool stampAwait(const QString& path, int ms = 60'000) {
    QDeadlineTimer deadline(ms);
    while (!QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(5);
    return QFile::exists(path);
}

QByteArray stampFileText(const QString& home) {
    QFile f(stampFile(home));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Journals, their temporary files and lock files (those set aside not counted).
QStringList stampJournals(const QString& home) {
    QStringList out;
    for (const QString& name :
         QDir(stampFolder(home)).entryList({QStringLiteral("Tavinor.conf.journal*")}, QDir::Files))
        if (!name.contains(QStringLiteral(".unreadable-"))) out << name;
    return out;
}

QStringList stampAside(const QString& home) {
    return QDir(stampFolder(home)).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

void stampWriteFile(const QString& home, const QByteArray& text) {
    QDir().mkpath(stampFolder(home));
    QFile f(stampFile(home));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A journal as the writer writes it, by hand: stamped ("TVJ3") or of the
// earlier format without stamps ("TVJ2"), each entry a text or a removal.
struct StampJournalEntry {
    QString key;
    qint64 stamp = 0;
    QString text;  // null: removed
};
void stampWriteJournal(const QString& path, const QList<StampJournalEntry>& entries, bool stamped = true) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    ds << quint32(stamped ? 0x54564a33 : 0x54564a32) << quint32(entries.size());
    for (const StampJournalEntry& e : entries) {
        ds << e.key;
        if (stamped) ds << e.stamp;
        if (e.text.isNull()) {
            ds << quint8(0);
        } else {
            ds << quint8(1) << quint32(e.text.size());
            for (QChar c : e.text) ds.writeRawData(reinterpret_cast<const char*>(&c), 2);
        }
    }
}

qint64 stampNow() { return QDateTime::currentMSecsSinceEpoch() * 1'000'000; }

}  // namespace

// Runs only as a child of the tests below (its home is the parent's; ARG is
// the key, or "key=value", or a round):
// - "early"/"late": each round ARG, both start (and print what they read of
//   "victim") before either changes it; "early" changes it (ARG "<round>xN":
//   N times) and waits until the file holds its change, then "late" changes
//   it; both end normally;
// - "read": prints the value of the key ARG ("-" when absent; of several
//   keys separated by ',', their values so); "show": of each key of ARG
//   ("a,b,...");
// - "leave", "older": this version leaving changes in its journal, and an
//   older version after it (see there);
// - "kinds": stores a value of every kind;
// - "slow": changes a key (ARG "key=value") while the file's lock is held
//   and tries again only when told ("go" in the home);
// - "fast": changes the same key after "slow" did and sees it written;
// - "killed": makes ARG's changes ("key=value" or "-key", separated by
//   ','), prints whether sync() said so, and is killed;
// - "confirm": started before "killed", makes ARG's changes (as "killed")
//   once "go" appears and sees them written;
// - "after": the same, and sees its writer done with it (written or passed by);
// - "huge": changes a small key and one of 68 MB while the lock is held,
//   prints what kept() and the note say, and is killed;
// - "timed": prints how long the start took, changes "last", quits and
//   prints how long the quit took.
CHILD_TEST(SettingsStampChild, Run, kStampRole) {
    const QByteArray role = qgetenv(kStampRole);
    const QString arg = qEnvironmentVariable(kStampArg);
    const QString home = qEnvironmentVariable("TAVINOR_TEST_SHARED_HOME");
    const QString key = arg.section(u'=', 0, 0), value = arg.section(u'=', 1);
    if (role == "early" || role == "late") {
        const QString r = arg.section(u'x', 0, 0);
        const int changes = std::max(1, arg.section(u'x', 1).toInt());
        const QString other = role == "early" ? QStringLiteral("late") : QStringLiteral("early");
        auto& s = Settings::shared();
        std::printf("READ %s\n", qPrintable(s.text(QStringLiteral("victim"), QStringLiteral("-"))));
        std::fflush(stdout);
        stampTouch(home + QStringLiteral("/%1-ready-%2").arg(QString::fromLatin1(role), r));
        ASSERT_TRUE(stampAwait(home + QStringLiteral("/%1-ready-%2").arg(other, r)));
        if (role == "late") {
            ASSERT_TRUE(stampAwait(home + QStringLiteral("/early-written-%1").arg(r)));
        }
        const QString mine = (role == "early" ? QStringLiteral("E") : QStringLiteral("L")) + r;
        for (int i = 1; i < changes; ++i) {
            s.setText(QStringLiteral("victim"), mine + u'-' + QString::number(i));
            EXPECT_TRUE(s.sync());
        }
        s.setText(QStringLiteral("victim"), mine);
        EXPECT_TRUE(s.sync());
        if (role == "early") {
            // Its writer has written (or passed its change by): its journal went.
            ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
            stampTouch(home + QStringLiteral("/early-written-%1").arg(r));
        }
        return;  // the end of the process waits for the writer
    }
    if (role == "read") {
        auto& s = Settings::shared();
        QStringList values;
        for (const QString& k : arg.split(u',')) values << (s.contains(k) ? s.text(k) : QStringLiteral("-"));
        std::printf("VALUE %s\n", qPrintable(values.join(u',')));
        std::fflush(stdout);
        return;
    }
    if (role == "show") {
        // Each key of ARG ("a,b,...") as "a|b|..." ("-" when absent).
        auto& s = Settings::shared();
        QStringList shown;
        for (const QString& k : arg.split(u',')) shown << (s.contains(k) ? s.text(k) : QStringLiteral("-"));
        std::printf("SHOWN %s\n", qPrintable(shown.join(u'|')));
        std::fflush(stdout);
        return;
    }
    if (role == "leave") {
        // ARG "quit:<round>" or "kill:<round>": confirms base values of four
        // keys and sees them written; once the file's lock is held ("locked"),
        // changes them (kept in its journal only) and quits or is killed.
        SettingsTiming timing = Settings::timing();
        timing.lockWaitMs = 100;
        timing.retryMs = 600'000;
        timing.endWaitMs = 300;
        Settings::setTiming(timing);
        const QString r = arg.section(u':', 1);
        auto& s = Settings::shared();
        for (const char* k : {"scene", "plain", "gone", "other"})
            s.setText(QLatin1String(k), QStringLiteral("base") + r);
        EXPECT_TRUE(s.sync());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
        stampTouch(home + QStringLiteral("/based-") + r);
        ASSERT_TRUE(stampAwait(home + QStringLiteral("/locked-") + r));
        s.setText(QStringLiteral("scene"), QStringLiteral("Szene neu ") + r);
        s.setInteger(QStringLiteral("plain"), 100 + r.toInt());
        s.setText(QStringLiteral("gone"), QStringLiteral("new") + r);
        s.setText(QStringLiteral("other"), QStringLiteral("new") + r);
        if (s.sync()) std::printf("SYNCED\n");
        std::fflush(stdout);
        if (arg.startsWith(QStringLiteral("kill"))) ::kill(::getpid(), SIGKILL);
        return;  // its end waits a moment for the writer, which cannot write
    }
    if (role == "older") {
        // An older version, as it behaves: ARG "key=value;...;-removed[;stamps]".
        // It rewrites the file at start and at quit with everything as it
        // read it (the stamp group and its neighbours as ordinary groups),
        // sets this version's journals aside as unreadable (dropping their
        // owners' lock files), and writes its changes without stamps (with
        // "stamps": as the version of a month ago, a stamp of the clock's
        // beside each, without a digest).
        const QStringList parts = arg.split(u';');
        const bool stamps = parts.contains(QStringLiteral("stamps"));
        auto rewrite = [&] {
            QSettings file(stampFile(home), QSettings::IniFormat);
            for (const QString& k : file.allKeys()) file.setValue(k, file.value(k));
            file.sync();
            ASSERT_EQ(file.status(), QSettings::NoError);
        };
        rewrite();
        const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        for (const QString& name : stampJournals(home)) {
            if (name.endsWith(QStringLiteral(".lock")) || name.endsWith(QStringLiteral(".new"))) continue;
            const QString journal = stampFolder(home) + u'/' + name;
            ASSERT_TRUE(QFile::rename(journal, journal + QStringLiteral(".unreadable-") + time));
            QFile::remove(journal + QStringLiteral(".lock"));
        }
        {
            QSettings file(stampFile(home), QSettings::IniFormat);
            for (const QString& part : parts) {
                if (part == QStringLiteral("stamps")) continue;
                const QString k = part.startsWith(u'-') ? part.mid(1) : part.section(u'=', 0, 0);
                if (part.startsWith(u'-'))
                    file.remove(k);
                else
                    file.setValue(k, part.section(u'=', 1));
                if (stamps) file.setValue(QStringLiteral("settingsOrder/") + k, QString::number(stampNow()));
            }
            file.sync();
            ASSERT_EQ(file.status(), QSettings::NoError);
        }
        rewrite();
        return;
    }
    if (role == "slow") {
        // Tries the lock once, then only when sync() hands the change over again.
        settingschild::changeBehindTheLock(key, value, home + QStringLiteral("/slow-changed"),
                                           home + QStringLiteral("/go"));
        return;
    }
    if (role == "fast") {
        auto& s = Settings::shared();
        ASSERT_TRUE(stampAwait(home + QStringLiteral("/slow-changed")));
        s.setText(key, value);
        EXPECT_TRUE(s.sync());
        stampTouch(home + QStringLiteral("/fast-changed"));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return stampFileText(home).contains(arg.toUtf8() + "\n") && !QFile::exists(s.journalFileName()); },
            60'000));
        return;
    }
    // ARG's changes, separated by ',': "key=value", or "-key" for a removal.
    auto apply = [&](Settings& s) {
        for (const QString& change : arg.split(u',')) {
            if (change.startsWith(u'-'))
                s.remove(change.mid(1));
            else
                s.setText(change.section(u'=', 0, 0), change.section(u'=', 1));
        }
    };
    if (role == "killed") {
        auto& s = Settings::shared();
        apply(s);
        if (s.sync()) std::printf("SYNCED\n");
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    if (role == "confirm") {
        auto& s = Settings::shared();
        stampTouch(home + QStringLiteral("/confirm-ready"));
        ASSERT_TRUE(stampAwait(home + QStringLiteral("/go")));
        apply(s);
        EXPECT_TRUE(s.sync());
        // Its journal goes once the file holds its changes.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
        return;
    }
    if (role == "after") {
        // Changes a key (ARG "key=value") once "go" appears and sees its
        // writer done with it (written, or passed by as overtaken).
        auto& s = Settings::shared();
        stampTouch(home + QStringLiteral("/after-ready"));
        ASSERT_TRUE(stampAwait(home + QStringLiteral("/go")));
        s.setText(key, value);
        EXPECT_TRUE(s.sync());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
        return;
    }
    if (role == "huge") {
        // The writer waits for the held lock past the child's end: what the
        // note says is the journal's.
        SettingsTiming timing = Settings::timing();
        timing.lockWaitMs = 120'000;
        Settings::setTiming(timing);
        auto& s = Settings::shared();
        s.setText(QStringLiteral("small"), QStringLiteral("kept"));
        s.setText(QStringLiteral("huge"), QString(34 * 1024 * 1024, u'h'));  // 68 MB in the journal
        const bool kept = s.kept();
        std::printf("KEPT %d\nSYNC %d\nPROBLEM %d\nNOTE %s\n", int(kept), int(s.sync()), int(s.writeProblem()),
                    qPrintable(s.writeProblemText()));
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }
    if (role == "kinds") {
        // One value of every kind the store writes, under "kind-<n>"; quits.
        auto& s = Settings::shared();
        s.setText(QStringLiteral("kind-text"), QStringLiteral("Szene 1, Kamera"));
        s.setText(QStringLiteral("kind-at"), QStringLiteral("@ByteArray(not bytes)"));
        s.setText(QStringLiteral("kind-empty"), QString());
        s.setText(QStringLiteral("kind-nul"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        s.setInteger(QStringLiteral("kind-integer"), -9'000'000'000'000LL);
        s.setNumber(QStringLiteral("kind-number"), 0.1);
        s.setNumber(QStringLiteral("kind-large"), 1e300);
        s.setFlag(QStringLiteral("kind-flag"), true);
        s.setData(QStringLiteral("kind-data"), QByteArray("\0)(\xff@", 5));
        s.setNumbers(QStringLiteral("kind-none"), {});
        s.setNumbers(QStringLiteral("kind-one"), {7});
        s.setNumbers(QStringLiteral("kind-three"), {1, -2, 3});
        s.setText(QStringLiteral("group/kind-below"), QStringLiteral("unten"));
        return;
    }
    if (role == "timed") {
        QElapsedTimer t;
        t.start();
        auto& s = Settings::shared();
        const qint64 ready = t.elapsed();
        s.setText(QStringLiteral("last"), QStringLiteral("yes"));
        QTimer::singleShot(0, qApp, [&] {
            t.restart();
            QCoreApplication::quit();
        });
        qApp->exec();  // its quit waits for the writer
        std::printf("READY %lld\nQUIT %lld\nKEEP %s\n", ready, t.elapsed(), qPrintable(s.text("keep")));
        std::fflush(stdout);
        return;
    }
}

namespace {

// "confirm" (its changes `later`) starts; "killed" makes its changes
// (`older`) while the file's lock is held and is killed; then "confirm"
// makes its later changes and sees them written. The killed process's
// journal stays ("confirm" started before it, and took nothing in).
void stampKilledThenConfirmed(const QString& home, const QString& older, const QString& later) {
    auto confirm = startStampChild(home, "confirm", later);
    ASSERT_TRUE(stampAwait(home + QStringLiteral("/confirm-ready"), 120'000));
    {
        QLockFile lock(stampFile(home) + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.tryLock(10'000));
        const StampRun killed = runStampChild(home, "killed", older);
        EXPECT_TRUE(killed.out.contains(QStringLiteral("SYNCED"))) << killed.out.toStdString();
    }
    stampTouch(home + QStringLiteral("/go"));
    const StampRun c = finishStampChild(*confirm);
    EXPECT_TRUE(c.status == QProcess::NormalExit && c.code == 0) << c.out.toStdString();
}

}  // namespace

// ---- Stamps beyond sense ---------------------------------------------------------------

namespace {

struct HostileStamp {
    const char* name;
    QByteArray fileStamp;              // "victim"'s or another key's stamp in the file (empty: none)
    bool onOtherKey;                   // the file's stamp is on a key of its own
    QList<StampJournalEntry> journal;  // an ended process's journal (empty: none)
};

QList<HostileStamp> hostileStamps() {
    const qint64 max = std::numeric_limits<qint64>::max();
    const QByteArray fiveYears = QByteArray::number(stampNow() + 5LL * 365 * 24 * 3600 * 1'000'000'000);
    return {
        {"FileAtTheTop", QByteArray::number(max), false, {}},
        {"FileThreeBelowTheTop", QByteArray::number(max - 3), false, {}},
        {"FileFiveYearsAheadOnAnotherKey", fiveYears, true, {}},
        {"FileNotAPlainNumber", "\"+" + QByteArray::number(max) + "\"", false, {}},
        {"FileNotANumber", "soon", false, {}},
        {"FileNegative", "-5", false, {}},
        {"JournalAtTheTop", {}, false, {{QStringLiteral("victim"), max, QStringLiteral("J")}}},
        {"JournalThreeBelowTheTop", {}, false, {{QStringLiteral("victim"), max - 3, QStringLiteral("J")}}},
        {"JournalNamingTheStampGroup",
         {},
         false,
         {{QStringLiteral("settingsOrder/victim"), stampNow(), QString::number(max)},
          {QStringLiteral("//settingsOrder//other"), stampNow(), QString::number(max)}}},
        {"JournalNegative", {}, false, {{QStringLiteral("victim"), -5, QStringLiteral("J")}}},
    };
}

}  // namespace

class SettingsHostileStamp : public ::testing::TestWithParam<HostileStamp> {};

// After each stamp, three rounds: two processes start, the first changes
// "victim" and sees it in the file, then the second changes it. Every
// round's later change is what the next start reads.
TEST_P(SettingsHostileStamp, ThreeLaterChangesFromFreshProcessesAreAllReadBack) {
    const HostileStamp& c = GetParam();
    QTemporaryDir home;
    QByteArray text = "[General]\nvictim=old\nother=x\n";
    if (!c.fileStamp.isEmpty())
        text += "\n[settingsOrder]\n" + QByteArray(c.onOtherKey ? "other=" : "victim=") + c.fileStamp + "\n";
    stampWriteFile(home.path(), text);
    if (!c.journal.isEmpty())
        stampWriteJournal(stampFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000321"), c.journal);

    QStringList readBack;
    for (int r = 1; r <= 3; ++r) {
        auto early = startStampChild(home.path(), "early", QString::number(r));
        auto late = startStampChild(home.path(), "late", QString::number(r));
        const StampRun e = finishStampChild(*early);
        const StampRun l = finishStampChild(*late);
        EXPECT_TRUE(e.status == QProcess::NormalExit && e.code == 0) << e.out.toStdString();
        EXPECT_TRUE(l.status == QProcess::NormalExit && l.code == 0) << l.out.toStdString();
        if (r > 1) readBack << stampPrinted(e.out, "READ");
    }
    readBack << stampPrinted(runStampChild(home.path(), "read", QStringLiteral("victim")).out, "VALUE");
    EXPECT_EQ(readBack, (QStringList{"L1", "L2", "L3"})) << stampFileText(home.path()).toStdString();
    // Nothing of the stamp group became a value, and no stamp beyond sense is left.
    QSettings plain(stampFile(home.path()), QSettings::IniFormat);
    EXPECT_FALSE(plain.contains(QStringLiteral("settingsOrder/settingsOrder/victim")));
    for (const QString& k : plain.allKeys()) {
        if (k.startsWith(QStringLiteral("settingsOrder/"))) {
            EXPECT_LE(plain.value(k).toString().toLongLong(), stampNow() + 60'000'000'000LL) << k.toStdString();
        }
    }
    EXPECT_EQ(stampJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsHostileStamp, ::testing::ValuesIn(hostileStamps()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The newest change wins ------------------------------------------------------------

// Two live processes: the earlier change's process cannot write (the lock is
// held), the later change's process gets the lock first and writes; then
// the earlier one writes. Its change is passed by in the merge.
TEST(SettingsNewestWins, InTheWritersMergeWhenTheLaterChangesProcessGetsTheLockFirst) {
    QTemporaryDir home;
    stampWriteFile(home.path(), "[General]\nscene=start\n");
    QLockFile lock(stampFile(home.path()) + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(10'000));
    auto slow = startStampChild(home.path(), "slow", QStringLiteral("scene=older"));
    auto fast = startStampChild(home.path(), "fast", QStringLiteral("scene=newer"));
    ASSERT_TRUE(stampAwait(home.path() + QStringLiteral("/fast-changed"), 120'000));
    lock.unlock();
    const StampRun f = finishStampChild(*fast);
    EXPECT_TRUE(f.status == QProcess::NormalExit && f.code == 0) << f.out.toStdString();
    stampTouch(home.path() + QStringLiteral("/go"));
    const StampRun s = finishStampChild(*slow);
    EXPECT_TRUE(s.status == QProcess::NormalExit && s.code == 0) << s.out.toStdString();

    EXPECT_EQ(QSettings(stampFile(home.path()), QSettings::IniFormat).value("scene").toString(), "newer");
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE"), "newer");
    EXPECT_EQ(stampJournals(home.path()), QStringList());
}

// A process killed while the lock is held leaves its change in its journal;
// a process running all along confirms a later change of the key; the next
// start takes the journal in and shows the later change.
TEST(SettingsNewestWins, WhenAJournalIsTakenInTheProcessShowsTheLaterChange) {
    QTemporaryDir home;
    stampWriteFile(home.path(), "[General]\nscene=start\n");
    ASSERT_NO_FATAL_FAILURE(
        stampKilledThenConfirmed(home.path(), QStringLiteral("scene=older"), QStringLiteral("scene=newer")));
    ASSERT_EQ(stampJournals(home.path()).size(), 2);  // not taken in yet: "confirm" started before it

    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE"), "newer");
    EXPECT_EQ(QSettings(stampFile(home.path()), QSettings::IniFormat).value("scene").toString(), "newer");
    EXPECT_EQ(stampJournals(home.path()), QStringList());
}

// ---- A change larger than the journal may hold ------------------------------------------

TEST(SettingsJournalBound, AChangeTheNextStartWouldNotReadIsNeverCalledKept) {
    QTemporaryDir home;
    stampWriteFile(home.path(), "[General]\nhuge=before\n");
    QLockFile lock(stampFile(home.path()) + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.tryLock(10'000));
    const StampRun run = runStampChild(home.path(), "huge");
    EXPECT_EQ(run.status, QProcess::CrashExit) << run.out.toStdString();
    EXPECT_EQ(stampPrinted(run.out, "KEPT"), "0") << run.out.toStdString();
    EXPECT_EQ(stampPrinted(run.out, "SYNC"), "0") << run.out.toStdString();
    EXPECT_EQ(stampPrinted(run.out, "PROBLEM"), QString::number(int(SettingsProblem::tooLarge)));
    EXPECT_FALSE(stampPrinted(run.out, "NOTE").isEmpty());
    for (const QString& name : stampJournals(home.path()))
        EXPECT_LE(QFileInfo(stampFolder(home.path()) + u'/' + name).size(), Settings::timing().journalMaxBytes);
    lock.unlock();
    // What it did keep is read back; the large change, never called kept, is not.
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("small")).out, "VALUE"), "kept");
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("huge")).out, "VALUE"), "before");
    EXPECT_EQ(stampAside(home.path()), QStringList());
    EXPECT_EQ(stampJournals(home.path()), QStringList());
}

// ---- A journal an earlier version set aside ----------------------------------------------

// The earlier version could not read this one's journals: it renamed one it
// found as "<journal>.unreadable-<time>" and dropped its owner's lock file.
TEST(SettingsJournalAside, OneSetAsideByAnEarlierVersionIsTakenInAndOneThatDoesNotReadStays) {
    QTemporaryDir home;
    stampWriteFile(home.path(), "[General]\nscene=Alt\nplain=before\n");
    {
        QLockFile lock(stampFile(home.path()) + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.tryLock(10'000));
        const StampRun killed = runStampChild(home.path(), "killed", QStringLiteral("scene=Neu umbenannt"));
        EXPECT_TRUE(killed.out.contains(QStringLiteral("SYNCED"))) << killed.out.toStdString();
    }
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QStringList journals = stampJournals(home.path());
    journals.removeIf([](const QString& n) { return n.endsWith(QStringLiteral(".lock")); });
    ASSERT_EQ(journals.size(), 1);
    const QString journal = stampFolder(home.path()) + u'/' + journals[0];
    ASSERT_TRUE(QFile::rename(journal, journal + QStringLiteral(".unreadable-") + time));
    ASSERT_TRUE(QFile::remove(journal + QStringLiteral(".lock")));
    // One of the earlier format (no stamps), set aside the same way, and one
    // that does not read.
    const QString plainAside =
        stampFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000777.unreadable-") + time;
    stampWriteJournal(plainAside, {{QStringLiteral("plain"), 0, QStringLiteral("from the earlier format")}}, false);
    const QString garbage =
        stampFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000778.unreadable-") + time;
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TVJ3 and then nothing that reads");
    }

    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE"), "Neu umbenannt");
    QSettings plain(stampFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(plain.value("scene").toString(), "Neu umbenannt");
    EXPECT_EQ(plain.value("plain").toString(), "from the earlier format");
    // Kept for the user, marked as judged.
    EXPECT_EQ(stampAside(home.path()), QStringList{QFileInfo(garbage).fileName() + QStringLiteral(".kept")});
    EXPECT_EQ(stampJournals(home.path()), QStringList());
}

// ---- The stamp group stays bounded -------------------------------------------------------

TEST(SettingsStampGroup, AMillionJunkStampsHoldNeitherTheStartNorTheQuit) {
    QTemporaryDir home;
    // The set-up writes the 29 MB the start reads: its time is the scale.
    QElapsedTimer setup;
    setup.start();
    QByteArray text = "[General]\nkeep=yes\n\n[settingsOrder]\n";
    const QByteArray stamp = QByteArray::number(stampNow() - 3600LL * 1'000'000'000);
    text.reserve(32'000'000);
    for (int i = 0; i < 1'000'000; ++i) text += "gone" + QByteArray::number(i) + '=' + stamp + '\n';
    stampWriteFile(home.path(), text);
    const qint64 setupMs = setup.elapsed();
    const StampRun run = runStampChild(home.path(), "timed");
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
    const qint64 ready = stampPrinted(run.out, "READY").toLongLong(), quit = stampPrinted(run.out, "QUIT").toLongLong();
    std::printf("[ figures ] 1,000,000 junk stamps (%.1f MB): start %lld ms, quit %lld ms (set-up %lld ms)\n",
                text.size() / 1048576.0, ready, quit, setupMs);
    EXPECT_LT(ready, 2000 + 3 * setupMs) << run.out.toStdString();
    EXPECT_LT(quit, 2000 + 3 * setupMs) << run.out.toStdString();
    EXPECT_EQ(stampPrinted(run.out, "KEEP"), "yes");
    QSettings plain(stampFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(plain.value("last").toString(), "yes");
    EXPECT_EQ(plain.value("keep").toString(), "yes");
    plain.beginGroup(QStringLiteral("settingsOrder"));
    EXPECT_EQ(plain.allKeys(), QStringList{"last"});
}

// What the file keeps of the group: the stamps of keys it holds, and of
// keys removed in the last weeks; a removal older than that and a stamp
// beyond sense go when the file is written.
TEST(SettingsStampGroup, StampsOfKeysLongGoneAndStampsBeyondSenseAreDroppedWhenTheFileIsWritten) {
    QTemporaryDir home;
    const qint64 now = stampNow();
    const qint64 day = 24LL * 3600 * 1'000'000'000;
    QByteArray text = "[General]\nkeep=yes\n\n[settingsOrder]\n";
    text += "keep=" + QByteArray::number(now - 40 * day) + '\n';
    text += "goneLongAgo=" + QByteArray::number(now - 40 * day) + '\n';
    text += "goneLately=" + QByteArray::number(now - 2 * day) + '\n';
    text += "goneAhead=" + QByteArray::number(now + 5 * 365 * day) + '\n';
    text += "goneTop=" + QByteArray::number(std::numeric_limits<qint64>::max()) + '\n';
    // The digests beside them go with their stamps, and one without a stamp.
    const QString keepDigest = settingsDigestEntry(now - 40 * day, QStringLiteral("yes"));
    text += "\n[settingsDigest]\nkeep=" + keepDigest.toLatin1() + '\n';
    text += "goneLongAgo=" + settingsDigestEntry(now - 40 * day, QVariant()).toLatin1() + '\n';
    text += "goneLately=" + settingsDigestEntry(now - 2 * day, QVariant()).toLatin1() + '\n';
    text += "goneAhead=" + settingsDigestEntry(now + 5 * 365 * day, QVariant()).toLatin1() + '\n';
    text += "neverStamped=" + settingsDigestEntry(now, QStringLiteral("x")).toLatin1() + '\n';
    stampWriteFile(home.path(), text);
    const StampRun run = runStampChild(home.path(), "timed");
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
    QSettings plain(stampFile(home.path()), QSettings::IniFormat);
    for (const char* group : {"settingsOrder", "settingsDigest"}) {
        plain.beginGroup(QLatin1String(group));
        QStringList kept = plain.allKeys();
        kept.sort();
        EXPECT_EQ(kept, (QStringList{"goneLately", "keep", "last"})) << group;
        plain.endGroup();
    }
    EXPECT_EQ(plain.value(settingsDigestKey(QStringLiteral("keep"))).toString(), keepDigest);
}

// ---- A stamp ahead of the clock ------------------------------------------------------------

namespace {

struct AheadStamp {
    std::string name;
    qint64 leadSeconds;  // the file's stamp against the clock (negative: behind, the controls)
    bool onOtherKey;     // on a key of its own, else on "victim"
    int earlyChanges;    // how often the earlier process changes "victim" (its last change counts)
};

// What a process leaves that ran while the clock was ahead (a machine that
// boots with its hardware clock in local time, before time sync corrects it).
QList<AheadStamp> aheadStamps() {
    QList<AheadStamp> rows;
    for (const auto& [lead, leadName] :
         {std::pair{3600LL, "HourAhead"}, std::pair{23 * 3600LL, "23HoursAhead"}, std::pair{-3600LL, "HourBehind"}})
        for (const bool other : {false, true})
            for (const int changes : {1, 40})
                rows.append({std::string(leadName) + (other ? "OnAnotherKey" : "OnTheSameKey") +
                                 (changes == 1 ? "EarlyThenLate" : "FortyThenOneLater"),
                             lead, other, changes});
    return rows;
}

void PrintTo(const AheadStamp& row, std::ostream* os) { *os << row.name; }

}  // namespace

class SettingsStampAhead : public ::testing::TestWithParam<AheadStamp> {};

// Three rounds, each from the stamp as the file first held it (written by
// the clock that gave it): two processes start and read it; the first
// changes "victim" (once, or forty times) and sees the file hold it, then
// the second changes it. Both say synced; the next start reads the
// second's change.
TEST_P(SettingsStampAhead, TheLaterOfTwoProcessesChangesIsReadBackInEachOfThreeRounds) {
    const AheadStamp& c = GetParam();
    QTemporaryDir home;
    QStringList readBack;
    for (int r = 1; r <= 3; ++r) {
        const QByteArray stamp = QByteArray::number(stampNow() + c.leadSeconds * 1'000'000'000);
        stampWriteFile(home.path(), "[General]\nvictim=old\nother=x\n\n[settingsOrder]\n" +
                                        QByteArray(c.onOtherKey ? "other=" : "victim=") + stamp + "\n");
        {
            // Written by the clock that gave the stamp.
            QFile f(stampFile(home.path()));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(c.leadSeconds),
                                      QFileDevice::FileModificationTime));
        }
        auto early = startStampChild(home.path(), "early", QStringLiteral("%1x%2").arg(r).arg(c.earlyChanges));
        auto late = startStampChild(home.path(), "late", QString::number(r));
        const StampRun e = finishStampChild(*early);
        const StampRun l = finishStampChild(*late);
        EXPECT_TRUE(e.status == QProcess::NormalExit && e.code == 0) << e.out.toStdString();
        EXPECT_TRUE(l.status == QProcess::NormalExit && l.code == 0) << l.out.toStdString();
        readBack << stampPrinted(runStampChild(home.path(), "read", QStringLiteral("victim")).out, "VALUE");
    }
    EXPECT_EQ(readBack, (QStringList{"L1", "L2", "L3"})) << stampFileText(home.path()).toStdString();
    EXPECT_EQ(stampJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsStampAhead, ::testing::ValuesIn(aheadStamps()),
                         [](const auto& info) { return info.param.name; });

// A process with its clock ahead writes the file while another runs (only
// the stamp is ahead: the file's time is the machine's); the other's later
// change is kept. Three rounds for each lead.
TEST(SettingsStampAheadWritten, ALaterChangeOfAProcessRunningWhenTheStampWasWrittenIsKept) {
    QStringList kept;
    for (const qint64 lead : {3600LL, 23 * 3600LL}) {
        for (int r = 1; r <= 3; ++r) {
            QTemporaryDir home;
            stampWriteFile(home.path(), "[General]\nscene=start\n");
            auto after = startStampChild(home.path(), "after", QStringLiteral("scene=later%1-%2").arg(lead).arg(r));
            // It has read the file; then the stamp ahead comes.
            ASSERT_TRUE(stampAwait(home.path() + QStringLiteral("/after-ready"), 120'000));
            stampWriteFile(home.path(), "[General]\nscene=ahead\n\n[settingsOrder]\nscene=" +
                                            QByteArray::number(stampNow() + lead * 1'000'000'000) + "\n");
            stampTouch(home.path() + QStringLiteral("/go"));
            const StampRun c = finishStampChild(*after);
            EXPECT_TRUE(c.status == QProcess::NormalExit && c.code == 0) << c.out.toStdString();
            kept << stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE");
        }
    }
    EXPECT_EQ(kept, (QStringList{"later3600-1", "later3600-2", "later3600-3", "later82800-1", "later82800-2",
                                 "later82800-3"}));
}

// ---- A downgrade through a version that writes no stamps ------------------------------------

namespace {

struct Downgrade {
    const char* name;
    bool kill;         // this version is killed, else it quits
    bool olderStamps;  // the older version stamps without digests (as the version of a month ago)
    int rounds;
};

void PrintTo(const Downgrade& row, std::ostream* os) { *os << row.name; }

}  // namespace

class SettingsDowngrade : public ::testing::TestWithParam<Downgrade> {};

// Each round: this version confirms four keys, then changes them while
// another program holds the file's lock, and quits or is killed (its journal
// holds the changes); the older version starts, sets the journal aside,
// renames the scene, changes a plain value, removes a key and quits,
// rewriting the file each time; this version starts again and takes the
// journal in. The older version's changes stay (the key it removed stays
// removed), and the change of the key only the journal holds comes back.
TEST_P(SettingsDowngrade, TheOlderVersionsLaterChangesStayAndTheJournalsOtherChangeComesBack) {
    const Downgrade& c = GetParam();
    QTemporaryDir home;
    QStringList shown, wanted;
    for (int r = 1; r <= c.rounds; ++r) {
        auto leave =
            startStampChild(home.path(), "leave", QStringLiteral("%1:%2").arg(c.kill ? "kill" : "quit").arg(r));
        ASSERT_TRUE(stampAwait(home.path() + QStringLiteral("/based-%1").arg(r), 120'000));
        {
            QLockFile lock(stampFile(home.path()) + QStringLiteral(".lock"));
            ASSERT_TRUE(lock.tryLock(10'000));
            stampTouch(home.path() + QStringLiteral("/locked-%1").arg(r));
            const StampRun left = finishStampChild(*leave);
            EXPECT_TRUE(left.out.contains(QStringLiteral("SYNCED"))) << left.out.toStdString();
            EXPECT_EQ(left.status, c.kill ? QProcess::CrashExit : QProcess::NormalExit) << left.out.toStdString();
        }
        const StampRun older = runStampChild(home.path(), "older",
                                             QStringLiteral("scene=Szene alt %1;plain=%2;-gone").arg(r).arg(200 + r) +
                                                 (c.olderStamps ? QStringLiteral(";stamps") : QString()));
        EXPECT_TRUE(older.status == QProcess::NormalExit && older.code == 0) << older.out.toStdString();
        shown << stampPrinted(runStampChild(home.path(), "show", QStringLiteral("scene,plain,gone,other")).out,
                              "SHOWN");
        wanted << QStringLiteral("Szene alt %1|%2|-|new%1").arg(r).arg(200 + r);
    }
    EXPECT_EQ(shown, wanted) << stampFileText(home.path()).toStdString();
    EXPECT_EQ(stampJournals(home.path()), QStringList());
    EXPECT_EQ(stampAside(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsDowngrade,
                         ::testing::Values(Downgrade{"FiveRoundsThisVersionQuits", false, false, 5},
                                           Downgrade{"FiveRoundsThisVersionIsKilled", true, false, 5},
                                           Downgrade{"AnOlderVersionThatStampsWithoutDigests", true, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the store writes is what the file gives back: each value of every
// kind matches the digest of its stamp, and one changed by hand does not.
TEST(SettingsDigest, EveryKindOfValueTheStoreWritesMatchesItsDigestWhenReadBack) {
    QTemporaryDir home;
    const StampRun run = runStampChild(home.path(), "kinds");
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
    QSettings plain(stampFile(home.path()), QSettings::IniFormat);
    QStringList keys = plain.allKeys();
    keys.removeIf([](const QString& k) { return !k.contains(QStringLiteral("kind-")) || !settingsKeyStorable(k); });
    EXPECT_EQ(keys.size(), 13) << stampFileText(home.path()).toStdString();
    auto changed = [&](const QString& k, const QVariant& value) {
        return settingsChangedUnstamped(plain.value(settingsDigestKey(k)),
                                        parseSettingsStamp(plain.value(settingsStampKey(k))), value);
    };
    for (const QString& k : keys) {
        EXPECT_TRUE(plain.contains(settingsDigestKey(k))) << k.toStdString();
        EXPECT_FALSE(changed(k, plain.value(k))) << k.toStdString() << "\n" << stampFileText(home.path()).toStdString();
        EXPECT_TRUE(changed(k, QStringLiteral("changed by hand"))) << k.toStdString();
    }
}

// ---- A stamp group beyond its bound ------------------------------------------------------

namespace {

struct GroupOverflow {
    const char* name;
    bool junk;   // 5,000 junk stamps appended to the group (else 4,100 comment lines)
    bool aside;  // the older journal was set aside by an earlier version (else a killed process's)
};

}  // namespace

class SettingsStampGroupOverflow : public ::testing::TestWithParam<GroupOverflow> {};

// A process killed while the lock is held leaves changes of "scene" and
// "gone" in its journal; a process running all along then confirms a later
// change of "scene" and the removal of "gone"; then the group grows beyond
// its bound (junk stamps, or comments the format ignores). The next start
// still shows the later change, and "gone" stays removed. A write after it
// keeps the stamps of the keys in use: an older journal found then does not
// undo the later change either. Comments are no entries: that write copies
// the group whole, so "gone" stays removed then too (beyond the bound only
// the removals a write or a start's journals name keep their stamps).
TEST_P(SettingsStampGroupOverflow, TheLaterConfirmedChangeAndRemovalHoldAgainstAnOlderJournal) {
    const GroupOverflow& c = GetParam();
    QTemporaryDir home;
    stampWriteFile(home.path(), "[General]\nscene=start\ngone=here\n");
    ASSERT_NO_FATAL_FAILURE(stampKilledThenConfirmed(home.path(), QStringLiteral("scene=older,gone=back"),
                                                     QStringLiteral("scene=newer,-gone")));
    ASSERT_TRUE(QSettings(stampFile(home.path()), QSettings::IniFormat).contains("settingsOrder/gone"));
    QStringList journals = stampJournals(home.path());
    journals.removeIf([](const QString& n) { return n.endsWith(QStringLiteral(".lock")); });
    ASSERT_EQ(journals.size(), 1);
    if (c.aside) {
        const QString journal = stampFolder(home.path()) + u'/' + journals[0];
        ASSERT_TRUE(QFile::rename(journal, journal + QStringLiteral(".unreadable-") +
                                               QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz")));
        ASSERT_TRUE(QFile::remove(journal + QStringLiteral(".lock")));
    }
    {
        QFile f(stampFile(home.path()));
        ASSERT_TRUE(f.open(QIODevice::Append));
        QByteArray more = "\n[settingsOrder]\n";
        const QByteArray stamp = QByteArray::number(stampNow() - 3600LL * 1'000'000'000);
        for (int i = 0; i < (c.junk ? 5000 : 4100); ++i)
            more +=
                (c.junk ? "junk" + QByteArray::number(i) + '=' + stamp : "; a note " + QByteArray::number(i)) + '\n';
        f.write(more);
    }

    // What the start that takes the journal in shows, then what the file holds.
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene,gone")).out, "VALUE"), "newer,-");
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene,gone")).out, "VALUE"), "newer,-");
    EXPECT_EQ(stampJournals(home.path()), QStringList());
    const StampRun wrote = runStampChild(home.path(), "timed");
    EXPECT_TRUE(wrote.status == QProcess::NormalExit && wrote.code == 0) << wrote.out.toStdString();
    EXPECT_EQ(QSettings(stampFile(home.path()), QSettings::IniFormat).value("last").toString(), "yes");
    const qint64 hourAgo = stampNow() - 3600LL * 1'000'000'000;
    stampWriteJournal(stampFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000999"),
                      {{QStringLiteral("scene"), hourAgo, QStringLiteral("older still")},
                       {QStringLiteral("gone"), hourAgo, QStringLiteral("back again")}});
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE"), "newer");
    QSettings plain(stampFile(home.path()), QSettings::IniFormat);
    EXPECT_EQ(plain.value("scene").toString(), "newer");
    if (!c.junk) {
        EXPECT_FALSE(plain.contains("gone"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsStampGroupOverflow,
                         ::testing::Values(GroupOverflow{"JunkStampsKilledProcess", true, false},
                                           GroupOverflow{"JunkStampsSetAside", true, true},
                                           GroupOverflow{"CommentsKilledProcess", false, false},
                                           GroupOverflow{"CommentsSetAside", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- An unreadable journal set aside -----------------------------------------------------

// Four of 63 MB set aside by an earlier version that this one cannot read
// either: the first start judges them and keeps them under a marked name,
// whole; later starts take no longer than starts without them. The starts
// with and without them alternate (a home without them beside), so a busy
// machine slows both alike; the bound is the same run's own: the quickest
// later start takes no longer than the slowest start without them and the
// quickest one beside (a start that read them again took 0.8 to 1.2 s).
TEST(SettingsJournalAside, UnreadableOnesAreJudgedOnceAndKeptForTheUser) {
    QTemporaryDir home, plainHome;
    stampWriteFile(home.path(), "[General]\nkeep=yes\n");
    stampWriteFile(plainHome.path(), "[General]\nkeep=yes\n");
    auto started = [&](const QString& at) {
        const StampRun run = runStampChild(at, "timed");
        EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
        return stampPrinted(run.out, "READY").toLongLong();
    };
    // Each a text of 63 MB whose units are zeros (no disk used), then cut
    // short: it reads to its end before it fails.
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const quint32 units = 63 * 1024 * 1024 / 2;
    QStringList kept;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("Tavinor.conf.journal-400090%1.unreadable-%2").arg(i).arg(time);
        QFile f(stampFolder(home.path()) + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QDataStream ds(&f);
        ds.setVersion(QDataStream::Qt_6_0);
        ds << quint32(0x54564a33) << quint32(2) << QStringLiteral("big") << stampNow() << quint8(1) << units;
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.resize(f.size() + 2 * qint64(units)));
        kept << name + QStringLiteral(".kept");
    }
    const qint64 size = QFileInfo(stampFolder(home.path()) + u'/' + kept[0].chopped(5)).size();
    const StampRun first = runStampChild(home.path(), "timed");
    EXPECT_EQ(stampPrinted(first.out, "KEEP"), "yes") << first.out.toStdString();
    QList<qint64> without, later;
    for (int i = 0; i < 4; ++i) {
        without << started(plainHome.path());
        later << started(home.path());
    }
    const qint64 quickest = *std::min_element(without.begin(), without.end());
    const qint64 slowest = *std::max_element(without.begin(), without.end());
    const qint64 laterQuickest = *std::min_element(later.begin(), later.end());
    std::printf(
        "[ figures ] start without journals aside %lld to %lld ms, with four of 63 MB: first %s ms, "
        "later %lld ms\n",
        quickest, slowest, qPrintable(stampPrinted(first.out, "READY")), laterQuickest);
    EXPECT_LE(laterQuickest, slowest + quickest) << "later starts read the journals again";
    EXPECT_EQ(stampAside(home.path()), kept);
    for (const QString& name : kept) EXPECT_EQ(QFileInfo(stampFolder(home.path()) + u'/' + name).size(), size);
}

// A journal that cannot be opened at a start (here one an earlier version
// set aside, now a link to a file not there yet) is not judged: it stays
// under its name, and the start after the file is back takes its change in.
TEST(SettingsJournalAside, OneThatCannotBeOpenedIsLeftForALaterStart) {
    QTemporaryDir home;
    stampWriteFile(home.path(), "[General]\nscene=Alt\n");
    {
        QLockFile lock(stampFile(home.path()) + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.tryLock(10'000));
        const StampRun killed = runStampChild(home.path(), "killed", QStringLiteral("scene=Neu"));
        EXPECT_TRUE(killed.out.contains(QStringLiteral("SYNCED"))) << killed.out.toStdString();
    }
    QStringList journals = stampJournals(home.path());
    journals.removeIf([](const QString& n) { return n.endsWith(QStringLiteral(".lock")); });
    ASSERT_EQ(journals.size(), 1);
    const QString journal = stampFolder(home.path()) + u'/' + journals[0];
    const QString aside = journal + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    ASSERT_TRUE(QFile::remove(journal + QStringLiteral(".lock")));
    const QString away = home.path() + QStringLiteral("/away");
    ASSERT_TRUE(QFile::rename(journal, away + QStringLiteral("-gone")));
    ASSERT_TRUE(QFile::link(away, aside));  // it leads nowhere yet

    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE"), "Alt");
    EXPECT_TRUE(QFileInfo(aside).isSymLink());  // under its name, not marked as judged
    ASSERT_TRUE(QFile::rename(away + QStringLiteral("-gone"), away));
    EXPECT_EQ(stampPrinted(runStampChild(home.path(), "read", QStringLiteral("scene")).out, "VALUE"), "Neu");
    EXPECT_EQ(stampAside(home.path()), QStringList());
}

// ---- A refused change --------------------------------------------------------------------

// A write or a removal of a key that names the stamp or the digest group (or
// nothing) is never stored; the next sync() or kept() says so, and the one
// after it tells only of what came since.
TEST(SettingsRefusedKey, AWriteOrRemovalOfTheStampOrDigestGroupIsNotReportedKept) {
    auto& s = Settings::shared();
    struct Case {
        const char* what;
        std::function<void(Settings&, const QString& group)> call;
        bool bySync;  // told by sync() (else by kept())
    };
    const Case cases[] = {
        {"a write into the group", [](Settings& s, const QString& g) { s.setText(g + "/x", "5"); }, false},
        {"a write, slashes doubled", [](Settings& s, const QString& g) { s.setText("//" + g + "//x", "5"); }, true},
        {"a write of the group itself", [](Settings& s, const QString& g) { s.setInteger(g, 5); }, false},
        {"a removal in the group", [](Settings& s, const QString& g) { s.remove(g + "/x"); }, true},
        {"a removal, slashes doubled", [](Settings& s, const QString& g) { s.remove("//" + g + "//x"); }, false},
        {"a write naming nothing", [](Settings& s, const QString&) { s.setText("//", "5"); }, true},
    };
    for (const QString& group : {QStringLiteral("settingsOrder"), QStringLiteral("settingsDigest")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(group.toStdString() + ": " + c.what);
            s.setText("plain", "beside it");
            c.call(s, group);
            EXPECT_FALSE(c.bySync ? s.sync() : s.kept());
            s.setText("plain", "after it");
            EXPECT_TRUE(c.bySync ? s.sync() : s.kept());
        }
        EXPECT_FALSE(s.contains(group + "/x"));
        EXPECT_FALSE(s.contains(group));
    }
}
