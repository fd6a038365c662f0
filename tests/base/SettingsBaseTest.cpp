// The base of a change (what it replaced, as its process held it) decides
// between two changes of one key where one was made on top of the other:
// after the clock was set right while the file holds stamps ahead, after a
// version without stamps or a hand edit changed the key, with a file that
// never had stamps, with damaged digest lines. Clocks decide only between
// changes that did not see each other: the guards that bound them (stamps
// and file times ahead, a value changed without a stamp) each have a row.
// Each runs against the real Settings in child processes of this test
// program that share one home; a version without stamps is simulated as it
// behaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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
#include <memory>

#include "base/Settings.h"
#include "base/SettingsDigest.h"
#include "support/ChildTest.h"
#include "support/SettingsChild.h"
#include "support/TestSupport.h"

namespace {

const char* const kOnTopRole = "TAVINOR_SETTINGS_BASE_ROLE";
const char* const kOnTopArg = "TAVINOR_SETTINGS_BASE_ARG";
constexpr qint64 kOnTopSecond = 1'000'000'000;

QString onTopFolder(const QString& home) { return settingschild::folder(home); }
QString onTopFile(const QString& home) { return settingschild::file(home); }

using OnTopRun = settingschild::Run;

std::unique_ptr<QProcess> startOnTopChild(const QString& home, const char* role, const QString& arg = {}) {
    return settingschild::start(home, "SettingsBaseChild.Run", kOnTopRole, role, kOnTopArg, arg);
}

OnTopRun finishOnTopChild(QProcess& child, int ms = 120'000) { return settingschild::finish(child, ms); }

OnTopRun runOnTopChild(const QString& home, const char* role, const QString& arg = {}) {
    auto child = startOnTopChild(home, role, arg);
    return finishOnTopChild(*child);
}

QString onTopPrinted(const QString& out, const QString& name) { return settingschild::printed(out, name); }

// What a fresh start shows of `keys` ("a,b": "va,vb", "-" for absent).
QString onTopRead(const QString& home, const QString& keys) {
    const OnTopRun run = runOnTopChild(home, "read", keys);
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
    return onTopPrinted(run.out, "VALUE");
}

QByteArray onTopText(const QString& home) {
    QFile f(onTopFile(home));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void onTopWrite(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
}

// Sets when `path` was last written: `offset` seconds from now.
void onTopFileTime(const QString& path, qint64 offset) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(offset), QFileDevice::FileModificationTime));
}

qint64 onTopNow() { return QDateTime::currentMSecsSinceEpoch() * 1'000'000; }

// Sets `key=value` in `section` of the file's text, as an editor would
// (the line replaced, or added at the section's end; a null value removes
// it); the rest of the file stays as it is.
void onTopEdit(const QString& home, const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    QByteArray text = onTopText(home);
    const QByteArray header = '[' + section + "]\n";
    qsizetype begin = text.startsWith(header) ? 0 : text.indexOf('\n' + header);
    if (begin < 0) {
        text += '\n' + header;
        begin = text.size() - header.size();
    } else if (begin > 0) {
        ++begin;
    }
    const qsizetype body = begin + header.size();
    qsizetype end = text.indexOf("\n[", body);
    end = end < 0 ? text.size() : end + 1;
    const QByteArray lead = key + '=';
    qsizetype at = body;
    while (at < end && !QByteArray::fromRawData(text.constData() + at, end - at).startsWith(lead)) {
        const qsizetype next = text.indexOf('\n', at);
        at = next < 0 || next >= end ? end : next + 1;
    }
    const QByteArray line = value.isNull() ? QByteArray() : lead + value + '\n';
    if (at < end) {
        const qsizetype lineEnd = text.indexOf('\n', at);
        text.replace(at, (lineEnd < 0 ? text.size() : lineEnd + 1) - at, line);
    } else {
        if (end > body && text[end - 1] != '\n') text.insert(end++, '\n');
        text.insert(end, line);
    }
    ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home), text));
}

// The key's stamp as the file holds it.
QByteArray onTopStamp(const QString& home, const QString& key) {
    return QSettings(onTopFile(home), QSettings::IniFormat).value(settingsStampKey(key)).toString().toLatin1();
}

// A journal of an ended process as an earlier version writes it: stamped,
// no bases. Each change a text or (null text) a removal.
void onTopJournal(const QString& path, const QList<std::tuple<QString, qint64, QString>>& entries) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    ds << quint32(0x54564a33) << quint32(entries.size());
    for (const auto& [key, stamp, text] : entries) {
        ds << key << stamp;
        if (text.isNull()) {
            ds << quint8(0);
        } else {
            ds << quint8(1) << quint32(text.size());
            for (QChar c : text) ds.writeRawData(reinterpret_cast<const char*>(&c), 2);
        }
    }
}

// Journals, their temporary files and lock files (those set aside not counted).
QStringList onTopJournals(const QString& home) {
    QStringList out;
    for (const QString& name :
         QDir(onTopFolder(home)).entryList({QStringLiteral("Tavinor.conf.journal*")}, QDir::Files | QDir::System))
        if (!name.contains(QStringLiteral(".unreadable-"))) out << name;
    return out;
}

}  // namespace

// Runs only as a child of the tests below (its home is the parent's):
// - "read": prints the values of the keys of ARG ("a,b": "VALUE va,vb", "-"
//   when absent);
// - "change": ARG "quit:<changes>" or "kill:<changes>", the changes
//   separated by ',' ("key=value", "-key" for a removal): prints what it
//   read of "victim", makes the changes, prints whether sync() said so and
//   quits (waiting a moment for its writer) or is killed at once;
// - "stampless": a version that writes no stamps, as it behaves: ARG
//   "key=value;-removed;...". It rewrites the file at start and at quit
//   with everything as it read it (the stamp and digest groups as ordinary
//   groups), applies the journals of its own format ("TVJ2") whose owners
//   ended as they are, sets this version's journals aside as unreadable
//   (dropping their owners' lock files), and writes its changes without
//   stamps;
// - "slow", "fast": "slow" changes a key while the lock is held and tries
//   again only when told; "fast" changes it later and writes first;
// - "after": changes a key (ARG "key=value") once "go" appears in the home
//   and sees its writer done with it.
CHILD_TEST(SettingsBaseChild, Run, kOnTopRole) {
    const QByteArray role = qgetenv(kOnTopRole);
    const QString arg = qEnvironmentVariable(kOnTopArg);
    const QString home = qEnvironmentVariable("TAVINOR_TEST_SHARED_HOME");
    if (role == "read") {
        auto& s = Settings::shared();
        QStringList values;
        for (const QString& k : arg.split(u',')) values << (s.contains(k) ? s.text(k) : QStringLiteral("-"));
        std::printf("VALUE %s\n", qPrintable(values.join(u',')));
        std::fflush(stdout);
        return;
    }
    if (role == "change") {
        SettingsTiming timing = Settings::timing();
        timing.lockWaitMs = 100;
        timing.retryMs = 600'000;
        timing.endWaitMs = 300;
        Settings::setTiming(timing);
        auto& s = Settings::shared();
        std::printf("READ %s\n", qPrintable(s.text(QStringLiteral("victim"), QStringLiteral("-"))));
        for (const QString& change : arg.section(u':', 1).split(u',')) {
            if (change.startsWith(u'-'))
                s.remove(change.mid(1));
            else
                s.setText(change.section(u'=', 0, 0), change.section(u'=', 1));
        }
        if (s.sync()) std::printf("SYNCED\n");
        std::fflush(stdout);
        if (arg.startsWith(QStringLiteral("kill"))) ::kill(::getpid(), SIGKILL);
        return;  // its end waits a moment for the writer
    }
    if (role == "stampless") {
        auto rewrite = [&] {
            QSettings file(onTopFile(home), QSettings::IniFormat);
            for (const QString& k : file.allKeys()) file.setValue(k, file.value(k));
            file.sync();
            ASSERT_EQ(file.status(), QSettings::NoError);
        };
        rewrite();
        // Journals of its own format ("TVJ2") whose owner ended: applied as
        // they are (no stamps to weigh), then dropped.
        for (const QString& name : onTopJournals(home)) {
            if (name.endsWith(QStringLiteral(".lock")) || name.endsWith(QStringLiteral(".new"))) continue;
            const QString journal = onTopFolder(home) + u'/' + name;
            QFile f(journal);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QDataStream ds(&f);
            ds.setVersion(QDataStream::Qt_6_0);
            quint32 magic = 0, n = 0;
            ds >> magic >> n;
            if (magic != 0x54564a32u) continue;
            QSettings file(onTopFile(home), QSettings::IniFormat);
            for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
                QString key;
                quint8 tag = 0;
                ds >> key >> tag;
                if (tag == 0) {
                    file.remove(key);
                    continue;
                }
                quint32 units = 0;
                ds >> units;
                QString text(qsizetype(units), Qt::Uninitialized);
                ds.readRawData(reinterpret_cast<char*>(text.data()), int(2 * units));
                file.setValue(key, text);
            }
            file.sync();
            f.close();
            QFile::remove(journal);
            QFile::remove(journal + QStringLiteral(".lock"));
        }
        const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        for (const QString& name : onTopJournals(home)) {
            if (name.endsWith(QStringLiteral(".lock")) || name.endsWith(QStringLiteral(".new"))) continue;
            const QString journal = onTopFolder(home) + u'/' + name;
            ASSERT_TRUE(QFile::rename(journal, journal + QStringLiteral(".unreadable-") + time));
            QFile::remove(journal + QStringLiteral(".lock"));
        }
        {
            QSettings file(onTopFile(home), QSettings::IniFormat);
            for (const QString& part : arg.split(u';', Qt::SkipEmptyParts)) {
                if (part.startsWith(u'-'))
                    file.remove(part.mid(1));
                else
                    file.setValue(part.section(u'=', 0, 0), part.section(u'=', 1));
            }
            file.sync();
            ASSERT_EQ(file.status(), QSettings::NoError);
        }
        rewrite();
        return;
    }
    if (role == "slow") {
        // Changes a key (ARG "key=value") while the file's lock is held,
        // and tries again only once "go" appears.
        settingschild::changeBehindTheLock(arg.section(u'=', 0, 0), arg.section(u'=', 1),
                                           home + QStringLiteral("/slow-changed"), home + QStringLiteral("/go"));
        return;
    }
    if (role == "fast") {
        // Changes the key after "slow" did (ARG "key=value") and sees its
        // writer done with it.
        auto& s = Settings::shared();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return QFile::exists(home + QStringLiteral("/slow-changed")); }, 60'000));
        s.setText(arg.section(u'=', 0, 0), arg.section(u'=', 1));
        EXPECT_TRUE(s.sync());
        QFile(home + QStringLiteral("/fast-changed")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
        return;
    }
    if (role == "after") {
        auto& s = Settings::shared();
        QFile(home + QStringLiteral("/after-ready")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(home + QStringLiteral("/go")); }, 60'000));
        s.setText(arg.section(u'=', 0, 0), arg.section(u'=', 1));
        EXPECT_TRUE(s.sync());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(s.journalFileName()); }, 60'000));
        return;
    }
}

namespace {

// How a process of this version ends after its change.
enum class OnTopEnd { quit, kill };

// This version changes the keys (`changes`, as the "change" role takes
// them) while another program holds the file's lock (`locked`) or not,
// says synced, and quits or is killed. Returns what it read of "victim".
QString onTopChange(const QString& home, OnTopEnd end, bool locked, const QString& changes) {
    std::unique_ptr<QLockFile> lock;
    if (locked) {
        QDir().mkpath(onTopFolder(home));
        lock = std::make_unique<QLockFile>(onTopFile(home) + QStringLiteral(".lock"));
        EXPECT_TRUE(lock->tryLock(10'000));
    }
    const OnTopRun run = runOnTopChild(
        home, "change", (end == OnTopEnd::kill ? QStringLiteral("kill:") : QStringLiteral("quit:")) + changes);
    EXPECT_TRUE(run.out.contains(QStringLiteral("SYNCED"))) << run.out.toStdString();
    EXPECT_EQ(run.status, end == OnTopEnd::kill ? QProcess::CrashExit : QProcess::NormalExit) << run.out.toStdString();
    return onTopPrinted(run.out, "READ");
}

void onTopStampless(const QString& home, const QString& changes) {
    const OnTopRun run = runOnTopChild(home, "stampless", changes);
    EXPECT_TRUE(run.status == QProcess::NormalExit && run.code == 0) << run.out.toStdString();
}

// A row: how this version's process ends, and whether the file's lock is
// held while it changes.
struct OnTopRow {
    std::string name;
    OnTopEnd end;
    bool locked;
};

std::string onTopName(OnTopEnd end, bool locked) {
    return std::string(end == OnTopEnd::kill ? "Killed" : "Quits") + (locked ? "LockHeld" : "LockFree");
}

}  // namespace

// ---- The clock set right after the file was written ahead ---------------------------------

namespace {

struct ClockRow {
    std::string name;
    qint64 lead;  // seconds the clock ran ahead when the file was last written
    OnTopEnd end;
    bool locked;
};

QList<ClockRow> clockRows() {
    QList<ClockRow> rows;
    for (const auto& [lead, leadName] : {std::pair{3600LL, "HourAhead"}, std::pair{23 * 3600LL, "23HoursAhead"}})
        for (const OnTopEnd end : {OnTopEnd::quit, OnTopEnd::kill})
            for (const bool locked : {true, false}) rows.append({leadName + onTopName(end, locked), lead, end, locked});
    return rows;
}

void PrintTo(const ClockRow& row, std::ostream* os) { *os << row.name; }

}  // namespace

class SettingsClockSetRight : public ::testing::TestWithParam<ClockRow> {};

// Three rounds, each from a file last written by this version while the
// clock ran ahead (every stamp and the file's time ahead, the digests as it
// writes them); the clock is right again. A process changes "victim" and
// removes "gone", says synced, and quits or is killed before the file holds
// it (another program holds the lock) or at any point after. The next start
// reads its changes: they were made on top of what the file holds.
TEST_P(SettingsClockSetRight, AChangeMadeOnTopOfTheAheadValueIsReadBack) {
    const ClockRow& c = GetParam();
    QTemporaryDir home;
    QStringList readBack, wanted;
    for (int r = 1; r <= 3; ++r) {
        const QByteArray ahead = QByteArray::number(onTopNow() + c.lead * kOnTopSecond);
        const QString value = QStringLiteral("F%1").arg(r);
        ASSERT_NO_FATAL_FAILURE(onTopWrite(
            onTopFile(home.path()),
            "[General]\nvictim=" + value.toLatin1() + "\ngone=here\nother=x\n\n[settingsOrder]\nvictim=" + ahead +
                "\ngone=" + ahead + "\nother=" + ahead +
                "\n\n[settingsDigest]\nvictim=" + settingsDigestEntry(ahead.toLongLong(), value).toLatin1() +
                "\ngone=" + settingsDigestEntry(ahead.toLongLong(), QStringLiteral("here")).toLatin1() +
                "\nother=" + settingsDigestEntry(ahead.toLongLong(), QStringLiteral("x")).toLatin1() + "\n"));
        ASSERT_NO_FATAL_FAILURE(onTopFileTime(onTopFile(home.path()), c.lead));
        EXPECT_EQ(onTopChange(home.path(), c.end, c.locked, QStringLiteral("victim=Z%1,-gone").arg(r)), value);
        readBack << onTopRead(home.path(), QStringLiteral("victim,gone,other"));
        wanted << QStringLiteral("Z%1,-,x").arg(r);
    }
    EXPECT_EQ(readBack, wanted) << onTopText(home.path()).toStdString();
    EXPECT_EQ(onTopJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsClockSetRight, ::testing::ValuesIn(clockRows()),
                         [](const auto& info) { return info.param.name; });

// What an earlier version that orders by stamps alone reads of the same
// change: its journal stamps it above the ahead stamp it replaced (such a
// version takes a journal's change only over an older stamp), and above
// nothing else: "other", changed beside it, keeps a stamp of the clock.
TEST(SettingsClockSetRightStamps, AChangeOnTopOfAnAheadStampIsStampedAboveItForEarlierVersions) {
    for (const qint64 lead : {3600LL, 23 * 3600LL}) {
        for (int r = 1; r <= 3; ++r) {
            QTemporaryDir home;
            const qint64 ahead = onTopNow() + lead * kOnTopSecond;
            ASSERT_NO_FATAL_FAILURE(
                onTopWrite(onTopFile(home.path()),
                           "[General]\nvictim=F\n\n[settingsOrder]\nvictim=" + QByteArray::number(ahead) + "\n"));
            ASSERT_NO_FATAL_FAILURE(onTopFileTime(onTopFile(home.path()), lead));
            onTopChange(home.path(), OnTopEnd::kill, true, QStringLiteral("victim=Z,other=O"));
            QStringList journals = onTopJournals(home.path());
            journals.removeIf([](const QString& n) { return n.endsWith(QStringLiteral(".lock")); });
            ASSERT_EQ(journals.size(), 1);
            // The journal's changes as an earlier version reads them: its
            // magic, their count, then each key, stamp and value.
            QFile f(onTopFolder(home.path()) + u'/' + journals[0]);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QDataStream ds(&f);
            ds.setVersion(QDataStream::Qt_6_0);
            quint32 magic = 0, n = 0;
            ds >> magic >> n;
            ASSERT_EQ(magic, 0x54564a33u);
            QHash<QString, qint64> stamps;
            for (quint32 i = 0; i < n; ++i) {
                QString key, text;
                qint64 stamp = 0;
                quint8 tag = 0;
                quint32 units = 0;
                ds >> key >> stamp >> tag >> units;
                ASSERT_EQ(tag, 1);
                ds.skipRawData(int(2 * units));
                stamps.insert(key, stamp);
            }
            ASSERT_EQ(ds.status(), QDataStream::Ok);
            EXPECT_GT(stamps.value(QStringLiteral("victim")), ahead) << lead << " s ahead, round " << r;
            EXPECT_LT(stamps.value(QStringLiteral("other")), onTopNow() + 60 * kOnTopSecond);
        }
    }
}

// ---- A version without stamps, or a hand edit, in between ----------------------------------

namespace {

struct BetweenRow {
    std::string name;
    bool hand;  // a hand edit in the older version's place
    OnTopEnd end;
    bool locked;
};

QList<BetweenRow> betweenRows() {
    QList<BetweenRow> rows;
    for (const bool hand : {false, true})
        for (const OnTopEnd end : {OnTopEnd::quit, OnTopEnd::kill})
            for (const bool locked : {true, false})
                rows.append({(hand ? "HandEdit" : "StamplessVersion") + onTopName(end, locked), hand, end, locked});
    return rows;
}

void PrintTo(const BetweenRow& row, std::ostream* os) { *os << row.name; }

}  // namespace

class SettingsChangedWithoutStamp : public ::testing::TestWithParam<BetweenRow> {};

// This version stamps "victim" once. Each round the version without stamps
// (or a hand edit) sets "victim" and "gone"; this version starts, reads
// them, sets "victim" and removes "gone" on top of them, says synced, and
// quits or is killed; then the version without stamps starts again (setting
// this version's journal aside) and changes "other" (or a hand edit
// changes "other"). The next start reads this version's changes and the
// other change.
TEST_P(SettingsChangedWithoutStamp, ThisVersionsChangeOnTopOfItIsReadBack) {
    const BetweenRow& c = GetParam();
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=before\n"));
    onTopChange(home.path(), OnTopEnd::quit, false, QStringLiteral("victim=A,gone=here,other=x"));
    ASSERT_FALSE(onTopStamp(home.path(), QStringLiteral("victim")).isEmpty());
    QStringList readBack, wanted, seen, shown;
    for (int r = 1; r <= 3; ++r) {
        const QString x = QStringLiteral("X%1").arg(r), back = QStringLiteral("back%1").arg(r);
        if (c.hand) {
            ASSERT_NO_FATAL_FAILURE(onTopEdit(home.path(), "General", "victim", x.toLatin1()));
            ASSERT_NO_FATAL_FAILURE(onTopEdit(home.path(), "General", "gone", back.toLatin1()));
        } else {
            onTopStampless(home.path(), QStringLiteral("victim=%1;gone=%2").arg(x, back));
        }
        seen << onTopChange(home.path(), c.end, c.locked, QStringLiteral("victim=J%1,-gone").arg(r));
        shown << x;
        const QString other = (c.hand ? QStringLiteral("edited%1") : QStringLiteral("old%1")).arg(r);
        if (c.hand)
            ASSERT_NO_FATAL_FAILURE(onTopEdit(home.path(), "General", "other", other.toLatin1()));
        else
            onTopStampless(home.path(), QStringLiteral("other=") + other);
        readBack << onTopRead(home.path(), QStringLiteral("victim,gone,other"));
        wanted << QStringLiteral("J%1,-,%2").arg(r).arg(other);
    }
    EXPECT_EQ(seen, shown);
    EXPECT_EQ(readBack, wanted) << onTopText(home.path()).toStdString();
    EXPECT_EQ(onTopJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsChangedWithoutStamp, ::testing::ValuesIn(betweenRows()),
                         [](const auto& info) { return info.param.name; });

// ---- A journal of the version without stamps, taken in ------------------------------------

// Each round: a process of the version without stamps ended with a change
// of "victim" in its journal; this version takes it in, removes "victim"
// on top of it while another program holds the lock, says synced and is
// killed; the version without stamps starts. The next start reads "victim"
// removed: the journal taken in went as soon as this version's own journal
// held its change, so the version without stamps never applied it again.
TEST(SettingsStamplessJournal, OneTakenInIsNotAppliedAgainByTheStamplessVersion) {
    QTemporaryDir home;
    QStringList readBack;
    for (int r = 1; r <= 3; ++r) {
        ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=orig\nother=x\n"));
        const QString journal = onTopFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000560");
        {
            QFile f(journal);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QDataStream ds(&f);
            ds.setVersion(QDataStream::Qt_6_0);
            const QString old = QStringLiteral("old%1").arg(r);
            ds << quint32(0x54564a32) << quint32(1) << QStringLiteral("victim") << quint8(1) << quint32(old.size());
            ds.writeRawData(reinterpret_cast<const char*>(old.utf16()), int(2 * old.size()));
        }
        EXPECT_EQ(onTopChange(home.path(), OnTopEnd::kill, true, QStringLiteral("-victim")),
                  QStringLiteral("old%1").arg(r));
        onTopStampless(home.path(), QStringLiteral("other=y%1").arg(r));
        readBack << onTopRead(home.path(), QStringLiteral("victim,other"));
    }
    EXPECT_EQ(readBack, (QStringList{"-,y1", "-,y2", "-,y3"})) << onTopText(home.path()).toStdString();
}

// ---- A file that never had stamps ---------------------------------------------------------

class SettingsNeverStamped : public ::testing::TestWithParam<OnTopEnd> {};

// Each round from a file the version without stamps left (no stamp group):
// this version sets "victim" and "gone" while another program holds the
// lock (its changes only in its journal), says synced and quits or is
// killed; the version without stamps starts (setting the journal aside),
// sets "victim" and removes "gone". The next start reads the later changes:
// the file's values are not what this version's changes replaced, and were
// written after them.
TEST_P(SettingsNeverStamped, TheStamplessVersionsLaterChangeAndRemovalStay) {
    QTemporaryDir home;
    QStringList readBack, wanted;
    for (int r = 1; r <= 3; ++r) {
        ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=orig\ngone=here\nother=x\n"));
        onTopChange(home.path(), GetParam(), true, QStringLiteral("victim=J%1,gone=back%1").arg(r));
        onTopStampless(home.path(), QStringLiteral("victim=X%1;-gone").arg(r));
        readBack << onTopRead(home.path(), QStringLiteral("victim,gone,other"));
        wanted << QStringLiteral("X%1,-,x").arg(r);
    }
    EXPECT_EQ(readBack, wanted) << onTopText(home.path()).toStdString();
    EXPECT_EQ(onTopJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsNeverStamped, ::testing::Values(OnTopEnd::quit, OnTopEnd::kill),
                         [](const auto& info) {
                             return std::string(info.param == OnTopEnd::kill ? "Killed" : "Quits");
                         });

// ---- Damaged digest lines -----------------------------------------------------------------

namespace {

struct DamageRow {
    std::string name;
    int kind;  // 0 wrong length, 1 not hex, 2 a line of 1 MB, 3 a bad duplicate last
    OnTopEnd end;
};

QList<DamageRow> damageRows() {
    QList<DamageRow> rows;
    const char* names[] = {"WrongLength", "NotHex", "MegabyteLine", "BadDuplicateLast"};
    for (int kind = 0; kind < 4; ++kind)
        for (const OnTopEnd end : {OnTopEnd::quit, OnTopEnd::kill})
            rows.append({std::string(names[kind]) + (end == OnTopEnd::kill ? "Killed" : "Quits"), kind, end});
    return rows;
}

void PrintTo(const DamageRow& row, std::ostream* os) { *os << row.name; }

// Damages the digest lines of `keys`.
void onTopDamage(const QString& home, int kind, const QList<QByteArray>& keys) {
    for (const QByteArray& key : keys) {
        const QByteArray stamp = onTopStamp(home, QString::fromLatin1(key));
        const QByteArray entry = kind == 0   ? stamp + ":abc"
                                 : kind == 1 ? stamp + ":zzzzzzzzzzzzzzzz"
                                 : kind == 2 ? stamp + ':' + QByteArray(1024 * 1024, 'a')
                                             : stamp + ":0000000000000000";
        if (kind == 3) {
            QFile f(onTopFile(home));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("\n[settingsDigest]\n" + key + '=' + entry + '\n');
        } else {
            ASSERT_NO_FATAL_FAILURE(onTopEdit(home, "settingsDigest", key, entry));
        }
    }
}

}  // namespace

class SettingsDigestDamaged : public ::testing::TestWithParam<DamageRow> {};

// Each round: this version changes "victim" and removes "gone" while
// another program holds the lock, says synced and quits or is killed; then
// the digest lines of both keys are damaged. The next start reads the
// changes: made on top of the file's values, which no damaged line changes.
TEST_P(SettingsDigestDamaged, AnEndedProcesssChangeMadeBeforeTheDamageIsKept) {
    const DamageRow& c = GetParam();
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=before\n"));
    QStringList readBack, wanted;
    for (int r = 1; r <= 3; ++r) {
        onTopChange(home.path(), OnTopEnd::quit, false, QStringLiteral("victim=A%1,gone=here,other=x").arg(r));
        onTopChange(home.path(), c.end, true, QStringLiteral("victim=D%1,-gone").arg(r));
        ASSERT_NO_FATAL_FAILURE(onTopDamage(home.path(), c.kind, {"victim", "gone"}));
        readBack << onTopRead(home.path(), QStringLiteral("victim,gone,other"));
        wanted << QStringLiteral("D%1,-,x").arg(r);
    }
    EXPECT_EQ(readBack, wanted) << onTopText(home.path()).left(4000).toStdString();
    EXPECT_EQ(onTopJournals(home.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsDigestDamaged, ::testing::ValuesIn(damageRows()),
                         [](const auto& info) { return info.param.name; });

// ---- Where clocks decide: the guards --------------------------------------------------------

// Changes that did not see each other: an ended process's journal of an
// earlier version (no bases) against the file's value. Each row sets up the
// file and the journal with their stamps and times and names the value the
// next start reads.
namespace {

struct TimesRow {
    const char* name;
    qint64 fileStamp;     // seconds from now ("victim"'s stamp in the file)
    bool digestMatches;   // the digest of that stamp is of the file's value (else of an earlier one)
    qint64 fileTime;      // seconds from now: when the file was last written
    qint64 journalStamp;  // seconds from now: the stamp of the journal's change of "victim"
    qint64 journalTime;   // seconds from now: when the journal was written
    const char* wanted;
};

}  // namespace

class SettingsOrderedByTime : public ::testing::TestWithParam<TimesRow> {};

TEST_P(SettingsOrderedByTime, TheLaterOfTwoChangesThatDidNotSeeEachOtherIsReadBack) {
    const TimesRow& c = GetParam();
    for (int r = 1; r <= 3; ++r) {
        QTemporaryDir home;
        const qint64 stamp = onTopNow() + c.fileStamp * kOnTopSecond;
        ASSERT_NO_FATAL_FAILURE(onTopWrite(
            onTopFile(home.path()),
            "[General]\nvictim=F\n\n[settingsOrder]\nvictim=" + QByteArray::number(stamp) +
                "\n\n[settingsDigest]\nvictim=" +
                settingsDigestEntry(stamp, c.digestMatches ? QStringLiteral("F") : QStringLiteral("E")).toLatin1() +
                "\n"));
        ASSERT_NO_FATAL_FAILURE(onTopFileTime(onTopFile(home.path()), c.fileTime));
        const QString journal = onTopFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000555");
        ASSERT_NO_FATAL_FAILURE(onTopJournal(
            journal, {{QStringLiteral("victim"), onTopNow() + c.journalStamp * kOnTopSecond, QStringLiteral("J")}}));
        ASSERT_NO_FATAL_FAILURE(onTopFileTime(journal, c.journalTime));
        EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), QString::fromLatin1(c.wanted)) << "round " << r;
        EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), QString::fromLatin1(c.wanted)) << "round " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsOrderedByTime,
                         ::testing::Values(
                             // A stamp ahead in the journal counts as given when the journal was
                             // written: the file's later change stays.
                             TimesRow{"AJournalsAheadStampAgainstALaterFileChange", -5, true, -5, 3600, -60, "F"},
                             // A stamp ahead in the file counts as given when the file was
                             // written: the journal's later change is taken.
                             TimesRow{"AFilesAheadStampAgainstALaterJournalChange", 3600, true, -60, -30, -30, "J"},
                             TimesRow{"AFilesStampADayAheadAgainstALaterJournalChange", 23 * 3600, true, -60, -30, -30,
                                      "J"},
                             // A value changed without a stamp counts as changed when the file
                             // was written: later than the journal's change, earlier than it.
                             TimesRow{"AValueChangedWithoutStampAfterTheJournal", -120, false, -10, -60, -60, "F"},
                             TimesRow{"AValueChangedWithoutStampBeforeTheJournal", -120, false, -90, -60, -60, "J"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same between real processes: a process of this version changes
// "victim", says synced and is killed while the lock is held; then a hand
// edit sets it. The next start reads the hand edit (made after the change,
// on a value the change did not replace).
TEST(SettingsOrderedByTimeLive, AHandEditAfterAnEndedProcesssChangeStays) {
    for (int r = 1; r <= 3; ++r) {
        QTemporaryDir home;
        ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=before\n"));
        onTopChange(home.path(), OnTopEnd::quit, false, QStringLiteral("victim=A"));
        onTopChange(home.path(), OnTopEnd::kill, true, QStringLiteral("victim=J"));
        ASSERT_NO_FATAL_FAILURE(onTopEdit(home.path(), "General", "victim", "X"));
        EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), "X") << "round " << r;
    }
}

// A journal written while the clock ran ahead (its stamp and its time
// ahead) is taken in by one process; a process that read the file before
// then changes the key. Its change is the later one: the journal's time
// counts as no later than the start that took it in.
TEST(SettingsOrderedByTimeLive, AJournalWrittenAheadDoesNotPassALaterChange) {
    for (int r = 1; r <= 3; ++r) {
        QTemporaryDir home;
        ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=old\n"));
        auto after = startOnTopChild(home.path(), "after", QStringLiteral("victim=later%1").arg(r));
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(home.path() + "/after-ready"); }, 120'000));
        const QString journal = onTopFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000556");
        ASSERT_NO_FATAL_FAILURE(
            onTopJournal(journal, {{QStringLiteral("victim"), onTopNow() + 3600 * kOnTopSecond, QStringLiteral("J")}}));
        ASSERT_NO_FATAL_FAILURE(onTopFileTime(journal, 3600));
        EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), "J");
        QFile(home.path() + QStringLiteral("/go")).open(QIODevice::WriteOnly);
        const OnTopRun a = finishOnTopChild(*after);
        EXPECT_TRUE(a.status == QProcess::NormalExit && a.code == 0) << a.out.toStdString();
        EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), QStringLiteral("later%1").arg(r));
    }
}

// A file written while the clock ran ahead (a stamp of another key and the
// file's time ahead) lifts no process's stamps: of two processes that read
// it, the one whose change came first but is written last passes it by.
TEST(SettingsOrderedByTimeLive, AFileWrittenAheadDoesNotLiftTheStampsOfProcessesThatReadIt) {
    for (const qint64 lead : {3600LL, 23 * 3600LL}) {
        for (int r = 1; r <= 3; ++r) {
            QTemporaryDir home;
            ASSERT_NO_FATAL_FAILURE(
                onTopWrite(onTopFile(home.path()), "[General]\nvictim=start\nother=x\n\n[settingsOrder]\nother=" +
                                                       QByteArray::number(onTopNow() + lead * kOnTopSecond) + "\n"));
            ASSERT_NO_FATAL_FAILURE(onTopFileTime(onTopFile(home.path()), lead));
            QLockFile lock(onTopFile(home.path()) + QStringLiteral(".lock"));
            ASSERT_TRUE(lock.tryLock(10'000));
            auto slow = startOnTopChild(home.path(), "slow", QStringLiteral("victim=older"));
            auto fast = startOnTopChild(home.path(), "fast", QStringLiteral("victim=newer"));
            ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(home.path() + "/fast-changed"); }, 120'000));
            lock.unlock();
            const OnTopRun f = finishOnTopChild(*fast);
            EXPECT_TRUE(f.status == QProcess::NormalExit && f.code == 0) << f.out.toStdString();
            QFile(home.path() + QStringLiteral("/go")).open(QIODevice::WriteOnly);
            const OnTopRun s = finishOnTopChild(*slow);
            EXPECT_TRUE(s.status == QProcess::NormalExit && s.code == 0) << s.out.toStdString();
            EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), "newer") << lead << " s ahead, round " << r;
        }
    }
}

// A file system that keeps whole seconds only: a version without stamps
// changed "victim" 0.8 s after an ended process's change (which did not
// see it), and the file's time reads the start of that second. The next
// start reads the later change: a time of whole seconds counts as the end
// of its second.
TEST(SettingsOrderedByTimeLive, AWholeSecondFileTimeCountsAsTheEndOfItsSecond) {
    for (int r = 1; r <= 3; ++r) {
        QTemporaryDir home;
        const qint64 second = QDateTime::currentSecsSinceEpoch() - 60;
        const qint64 stamp = (second - 60) * kOnTopSecond;
        ASSERT_NO_FATAL_FAILURE(onTopWrite(
            onTopFile(home.path()),
            "[General]\nvictim=X\n\n[settingsOrder]\nvictim=" + QByteArray::number(stamp) +
                "\n\n[settingsDigest]\nvictim=" + settingsDigestEntry(stamp, QStringLiteral("A")).toLatin1() + "\n"));
        const QString journal = onTopFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000558");
        ASSERT_NO_FATAL_FAILURE(onTopJournal(
            journal, {{QStringLiteral("victim"), second * kOnTopSecond + 200'000'000, QStringLiteral("J")}}));
        for (const auto& [path, at] : {std::pair{onTopFile(home.path()), second}, std::pair{journal, second + 1}}) {
            const timespec times[2] = {{at, 0}, {at, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        EXPECT_EQ(onTopRead(home.path(), QStringLiteral("victim")), "X") << "round " << r;
    }
}

// ---- Journals that are not regular files ----------------------------------------------------

// A FIFO named like a journal set aside (only a local process can make
// one) holds no start: it is not opened, and stays for the user.
TEST(SettingsJournalAsideFifo, AFifoNamedLikeAJournalDoesNotHoldTheStart) {
    QTemporaryDir home;
    ASSERT_NO_FATAL_FAILURE(onTopWrite(onTopFile(home.path()), "[General]\nvictim=kept\n"));
    const QString fifo = onTopFolder(home.path()) + QStringLiteral("/Tavinor.conf.journal-4000557.unreadable-1");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto child = startOnTopChild(home.path(), "read", QStringLiteral("victim"));
    // Nothing writes to the FIFO: a start that opened it would wait forever.
    const bool finished = child->waitForFinished(60'000);
    if (!finished) {
        child->kill();
        child->waitForFinished();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(onTopPrinted(QString::fromUtf8(child->readAllStandardOutput()), "VALUE"), "kept");
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
