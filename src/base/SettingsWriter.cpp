#include "base/SettingsWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSet>
#include <QSettings>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "base/SettingsFileOut.h"
#include "base/SettingsTakeIn.h"
#include "base/StoredJson.h"

// The settings file is written on a writer thread, never on the main thread:
// - The store itself keeps its values in a map of its own, read once from the
//   file at start; it never writes the file. A change asks for a hand-over on the next turn of the event loop; that
//   hand-over, and sync(), give the writer thread the changes the file may
//   not hold yet (the newest value or removal of each changed key; values
//   are shared, not copied).
// - Another process may use the same file at the same time (the self-test
//   beside the operator's application), so the writer writes only the keys
//   this process changed, over what the file holds at that moment: under
//   the file's lock file (the one every reader and writer of the format
//   takes; waited for a bounded time, then tried again later) it copies the
//   file to a file of its own, applies the changes to the copy through a
//   save file (written whole and synced to disk, or not at all) and renames
//   the copy over the settings file: the file is always the old or the new
//   one, whole. A settings file that is a symbolic link stays one: the copy
//   is made beside the link's target and renamed over the target. (The
//   writer never opens the settings file itself: readers of one file in one
//   process share its keys.) A change made on top of what the file holds
//   for its key (its base: the value's stamp as the process read it and the
//   value's digest; SettingsJournal.h) wins. Any other change is written
//   only over an older value: the file keeps each key's stamp
//   (kSettingsStampGroup), and a change whose stamp is not newer than the
//   file's for its key is passed by, as already overtaken (another process
//   confirmed a later change of the key it did not see). A stamp of the
//   file beyond sense counts as none (believedSettingsStamp), one ahead of
//   the clock as given no later than the file was written. Each stamp given
//   has the digest of its value beside it (kSettingsDigestGroup): a value an
//   older version changed without a stamp (or a hand edit) counts as changed
//   when the file was written (settingsFileOrder).
//   The copy keeps the stamps of the keys the file holds and of the
//   removals of the last weeks; of a stamp group beyond its bound
//   (scanSettingsStampGroup) only the stamps and digests of the keys the
//   file holds and of the keys written.
// - Every hand-over first puts the changes the file may not hold yet beside
//   it (a small journal of this process's own, named with its process id,
//   written and renamed without waiting for the disk, so it outlives the
//   process as soon as the hand-over returns); the writer drops it once the
//   file holds all of it. It holds no more than a start reads: a change
//   that would make it larger is left out, the hand-over says so (kept()
//   is false) and the problem is told until the file holds the change. The process holds a lock on a file beside its
//   journal for its whole life: a start takes in the journals whose owner
//   has ended (their lock is free), and drops each once the file holds it.
//   A journal that does not read is renamed aside, never applied.
// - The end of the application and of the process wait for the writer (a
//   bounded time).
// There is one Settings, so this state lives beside it.

void SettingsBehind::finishedWrite(quint64 upTo) {
    written = std::max(written, upTo);
    for (auto it = journal.begin(); it != journal.end();) {
        if (it->seq <= written)
            it = journal.erase(it);
        else
            ++it;
    }
    if (journalFileUpTo != 0 && journalFileUpTo <= written) {
        QFile::remove(journalFile);
        journalFileUpTo = 0;
    }
    dropAdopted(written);
}

void SettingsBehind::dropAdopted(quint64 upTo) {
    for (qsizetype i = 0; i < adopted.size();) {
        const AdoptedJournal& a = adopted[i];
        if (a.upTo > upTo) {
            ++i;
            continue;
        }
        // The journal first, then its owner's lock file, while its lock is held.
        QFile::remove(a.journal);
        if (!a.lockFile.isEmpty()) {
            QFile::remove(a.journal + QStringLiteral(".new"));
            ::unlink(QFile::encodeName(a.lockFile).constData());
        }
        if (a.lockFd >= 0) ::close(a.lockFd);
        adopted.removeAt(i);
    }
}

SettingsBehind& settingsBehind() {
    static SettingsBehind* b = new SettingsBehind;
    return *b;
}

// Hands a line to the log sink, or keeps it until there is one.
void logSettingsLine(const QString& line) {
    SettingsBehind& b = settingsBehind();
    std::function<void(const QString&)> sink;
    {
        QMutexLocker g(&b.mutex);
        if (!b.logSink) {
            if (b.unlogged.size() < 50) b.unlogged.append(line);
            return;
        }
        sink = b.logSink;
    }
    sink(line);
}

// The file a write replaces: the settings file, or the file its symbolic
// link leads to (followed link by link when the target does not exist yet).
QString settingsWriteTarget(const QString& file) {
    QFileInfo info(file);
    if (!info.isSymLink()) return file;
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    QString path = file;
    for (int hops = 0; hops < 40 && QFileInfo(path).isSymLink(); ++hops) path = QFileInfo(path).symLinkTarget();
    return path;
}

// Removes what writers that ended mid-write left beside the target (their
// copy and the library's save file of it); only while the lock is held.
void sweepSettingsCopies(const QString& target) {
    const QFileInfo info(target);
    const QDir dir = info.dir();
    const QString stem = info.fileName() + QStringLiteral(".writing");
    for (const QString& name : settingsNamesBeside(dir.path(), stem)) QFile::remove(dir.filePath(name));
}

namespace {

// Why writing into `dir` failed, as far as the folder tells.
SettingsProblem settingsFolderProblem(const QString& dir, int error) {
    if (error == ENOSPC || error == EDQUOT) return SettingsProblem::full;
    if (error == EROFS || error == EACCES || error == EPERM) return SettingsProblem::readOnly;
    struct statvfs fs {};
    const QByteArray path = QFile::encodeName(dir);
    if (::statvfs(path.constData(), &fs) == 0) {
        if (fs.f_flag & ST_RDONLY) return SettingsProblem::readOnly;
        if (qint64(fs.f_bavail) * qint64(fs.f_frsize) < 64 * 1024) return SettingsProblem::full;
    }
    if (::access(path.constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return SettingsProblem::readOnly;
    return SettingsProblem::failed;
}

// Removes a lock file its creator left before writing who it is (it ended
// right after making it): it names no process, no process holds its native
// lock (every holder does), and it is older than a moment. The library would
// take it for stale only after half a minute.
void clearDeadSettingsLock(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char head[24] = {};
    const ssize_t got = ::pread(fd, head, sizeof head - 1, 0);
    qsizetype digits = 0;
    while (digits < got && head[digits] >= '0' && head[digits] <= '9') ++digits;
    const bool namesProcess = digits > 0 && digits < got && head[digits] == '\n';
    struct stat held {
    }, named{};
    if (!namesProcess && ::fstat(fd, &held) == 0 && ::time(nullptr) - held.st_mtime >= 2 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::stat(name.constData(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
        ::unlink(name.constData());
    ::close(fd);
}

// Removes the keys of `group` for which `drop` holds; the format removes a
// key with every key below it, so one with kept keys below it stays.
void dropSettingsGroupKeys(QSettings& out, const QString& group, const std::function<bool(const QString&)>& drop) {
    out.beginGroup(group);
    QStringList gone;
    QSet<QString> kept;  // the kept keys' groups
    for (const QString& key : out.allKeys()) {
        if (drop(key)) {
            gone << key;
            continue;
        }
        for (qsizetype slash = key.indexOf(u'/'); slash > 0; slash = key.indexOf(u'/', slash + 1))
            kept.insert(key.left(slash));
    }
    for (const QString& key : gone)
        if (!kept.contains(key)) out.remove(key);
    out.endGroup();
}

// Drops the stamps the file need not keep: one not believed (it counts as
// none), and the stamp of a key the file no longer holds (its removal) once
// it is older than `keepMs`; a removal of the last weeks stays, so that an
// older change of the key in a journal not taken in yet cannot bring it
// back. The group stays as large as the keys in use. A digest goes with its
// stamp (and one of another stamp than its key's, which says nothing).
void pruneSettingsStamps(QSettings& out, qint64 now, const SettingsTiming& timing) {
    const QSet<QString> held = settingsKeysHeld(out.allKeys());
    dropSettingsGroupKeys(out, QLatin1String(kSettingsStampGroup), [&](const QString& key) {
        const qint64 stamp = believedSettingsStamp(parseSettingsStamp(out.value(key)), now, timing.stampAheadMs);
        return stamp == 0 ||
               (!held.contains(key) && now > stamp && (now - stamp) / 1'000'000 > timing.removalStampKeepMs);
    });
    QHash<QString, QString> stamps;  // the stamps kept, as the file holds them
    out.beginGroup(QLatin1String(kSettingsStampGroup));
    for (const QString& key : out.allKeys()) stamps.insert(key, out.value(key).toString());
    out.endGroup();
    dropSettingsGroupKeys(out, QLatin1String(kSettingsDigestGroup), [&](const QString& key) {
        const auto stamp = stamps.constFind(key);
        return stamp == stamps.cend() || !out.value(key).toString().startsWith(*stamp + u':');
    });
}

// Writes `changes` over what the settings file holds now, under its lock
// file; `problem` tells why when they are not on disk. `dropped`: the
// file's stamp group was beyond its bound and is not copied.
bool mergeSettingsChanges(const QString& file, const SettingsChanges& changes, const SettingsTiming& timing, bool sweep,
                          SettingsProblem* problem, qsizetype* dropped, SettingsDiskRoom room) {
    const QString target = settingsWriteTarget(file);
    const QString dir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !QDir().mkpath(dir)) {
        *problem = settingsFolderProblem(QFileInfo(file).absolutePath(), errno);
        return false;
    }
    clearDeadSettingsLock(file + QStringLiteral(".lock"));
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(timing.lockWaitMs)) {
        *problem = lock.error() == QLockFile::LockFailedError ? SettingsProblem::locked
                   : lock.error() == QLockFile::PermissionError
                       ? SettingsProblem::readOnly
                       : settingsFolderProblem(QFileInfo(file).absolutePath(), errno);
        return false;
    }
    if (sweep) sweepSettingsCopies(target);
    // A name no earlier write of this process used: the library reads a
    // file it has not kept from a save of its own.
    static quint64 copies = 0;
    const QString next = target + QStringLiteral(".writing-%1-%2").arg(QCoreApplication::applicationPid()).arg(++copies);
    QFile::remove(next);
    // When the file was written last: no value it holds was given later.
    const qint64 fileTime = settingsFileTime(target, settingsClockNow());
    // A file that is there but cannot be copied is never replaced: the copy
    // would lack the keys this process did not change. Of a stamp group
    // beyond its bound only the stamps of the keys in use are copied (those
    // the file holds, and those of the changes: the removals among them);
    // the rest counts as none.
    SettingsStampGroupScan scan;
    QFile source(target);  // read again for the group's stamps beyond its bound
    if (QFile::exists(target)) {
        bool copied = source.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (copied) scan = scanSettingsStampGroup(source);
        copied = copied && scan.ok;
        copied = copied && source.seek(0);
        if (copied && scan.withinBound()) {
            copied = copySettingsFile(source, next, room);
        } else if (copied) {
            *dropped = scan.entries;
            copied = putSettingsCopy(next, source, room,
                                     [&](const SettingsBytesOut& put) { return scan.copyWithout(source, put); });
        }
        if (!copied) {
            *problem = settingsFolderProblem(dir, errno);
            QFile::remove(next);
            return false;
        }
    }
    bool ok;
    bool stampsRead = true;               // the group's stamps of the keys in use, beyond its bound
    QHash<QString, QByteArray> expected;  // what the save must read back as
    qint64 copied = 0;                    // the size of the copy it is made from
    {
        // Opening reads the copy anew (the library keeps a file's keys
        // between its readers, but reads the file again on opening).
        QSettings out(next, QSettings::IniFormat);
        const qint64 now = settingsClockNow();
        if (!scan.withinBound()) {
            QSet<QString> inUse = settingsKeysHeld(out.allKeys());
            for (auto it = changes.cbegin(); it != changes.cend(); ++it) inUse.insert(it.key());
            const QHash<QString, QVariant> entries = scan.stampsOf(source, inUse, &stampsRead);
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) out.setValue(it.key(), *it);
        }
        // Where the file's value of `key` stands in this process's order, for a
        // change not made on top of it: see settingsFileOrder.
        auto fileOrder = [&](const QString& key, bool based) {
            return settingsFileOrder(parseSettingsStamp(out.value(settingsStampKey(key))),
                                     out.value(settingsDigestKey(key)), out.value(key), based, now, fileTime,
                                     timing.stampAheadMs);
        };
        for (const auto& it : settingsChangesInOrder(changes)) {
            if (!settingsKeyStorable(it.key())) continue;
            // Made on top of what the file holds: it wins. Else overtaken
            // when the file's value is not older.
            const QVariant held = out.value(it.key());
            const bool onTop = it->base.known() &&
                               it->base.stamp == parseSettingsStamp(out.value(settingsStampKey(it.key()))) &&
                               it->base.digest == settingsValueDigest(held);
            if (!onTop && it->stamp <= fileOrder(it.key(), it->base.known())) continue;
            if (it->value.isValid()) {
                out.setValue(it.key(), it->value);
            } else {
                out.remove(it.key());
                out.remove(settingsDigestKey(it.key()));  // those below: their values went
            }
            out.setValue(settingsStampKey(it.key()), QString::number(it->stamp));
            out.setValue(settingsDigestKey(it.key()), settingsDigestEntry(it->stamp, it->value));
        }
        pruneSettingsStamps(out, now, timing);
        expected = settingsReadBackDigests(out);
        copied = QFileInfo(next).size();
        out.sync();
        // A file whose reading met a line the format does not know (a byte
        // order mark before a header, a line without '=') reads with a
        // format error, and the library reports nothing after it: whether
        // the save is whole is told by reading it back below.
        ok = out.status() != QSettings::AccessError;
    }
    // The save replaces the file only once it reads back whole. One the
    // library could not finish failed for want of room where the disk has
    // less left than the copy takes.
    int error = ok ? 0 : settingsDiskNearlyFull(next, room) ? ENOSPC : EIO;
    if (ok && !stampsRead) {
        ok = false;
        error = EIO;
    }
    if (ok) {
        ok = replaceSettingsFile(next, target, expected, copied, room);
        if (!ok) error = errno;
    }
    if (!ok) {
        QFile::remove(next);
        *problem = settingsFolderProblem(dir, error);
    }
    return ok;
}

QString settingsProblemWord(SettingsProblem p) {
    switch (p) {
        case SettingsProblem::none:
            return QStringLiteral("none");
        case SettingsProblem::readOnly:
            return QStringLiteral("the folder is read-only");
        case SettingsProblem::full:
            return QStringLiteral("the disk is full");
        case SettingsProblem::locked:
            return QStringLiteral("its lock file is held and does not free");
        case SettingsProblem::tooLarge:
            return QStringLiteral("a change is larger than the journal may hold");
        case SettingsProblem::failed:
            break;
    }
    return QStringLiteral("the write failed");
}

// Under `mutex`: notes the outcome of a write; a new problem, and its end,
// are logged once and told to the window.
void noteSettingsOutcome(SettingsBehind& b, SettingsProblem now, QStringList& lines) {
    if (now == b.problem) return;
    if (now == SettingsProblem::none)
        lines << QStringLiteral("settings written again: ") + b.file;
    else
        lines << QStringLiteral("settings cannot be written (%1): %2").arg(settingsProblemWord(now), b.file);
    b.problem = now;
    if (Settings* s = b.settings) QMetaObject::invokeMethod(s, &Settings::writeProblemChanged, Qt::QueuedConnection);
}

void settingsWriterLoop() {
    SettingsBehind& b = settingsBehind();
    for (;;) {
        SettingsChanges changes;
        quint64 upTo;
        QString file;
        SettingsTiming timing;
        bool sweep;
        SettingsDiskRoom room;
        {
            QMutexLocker g(&b.mutex);
            while (!b.due) {
                if (b.retry) {
                    if (b.retryAt.hasExpired()) {
                        // Everything the file may not hold yet, once more.
                        b.retry = false;
                        if (b.written != b.changes && !b.journal.isEmpty()) {
                            b.due = b.journal;
                            b.dueUpTo = b.changes;
                        }
                        continue;
                    }
                    b.wake.wait(&b.mutex, b.retryAt);
                } else {
                    b.wake.wait(&b.mutex);
                }
            }
            changes = std::move(*b.due);
            b.due.reset();
            upTo = b.dueUpTo;
            file = b.file;
            timing = b.timing;
            sweep = !b.leftoversSwept;
            room.bytes = b.diskRoomForTests;
            b.writing = true;
        }
        SettingsProblem problem = SettingsProblem::none;
        qsizetype dropped = -1;
        const bool ok = mergeSettingsChanges(file, changes, timing, sweep, &problem, &dropped, room);
        QStringList lines;
        {
            QMutexLocker g(&b.mutex);
            if (dropped >= 0 && !b.groupDropLogged) {
                b.groupDropLogged = true;
                lines << QStringLiteral(
                             "settings stamp group of %1 entries beyond its bound, only the stamps of "
                             "the keys in use copied: %2")
                             .arg(dropped)
                             .arg(b.file);
            }
            b.writing = false;
            b.lastOk = ok;
            if (ok) {
                b.leftoversSwept = true;
                b.retry = false;
                b.finishedWrite(upTo);
            } else {
                b.retry = true;
                b.retryAt = QDeadlineTimer(b.timing.retryMs);
            }
            // A change the journal could not take is told until the file holds it.
            if (ok && b.journalLeftOutUpTo > b.written) problem = SettingsProblem::tooLarge;
            noteSettingsOutcome(b, problem, lines);
            b.wake.wakeAll();
        }
        for (const QString& line : lines) logSettingsLine(line);
    }
}

}  // namespace

// A name whose lock another process holds (a process of the same id in
// another namespace) is passed by.
bool ensureOwnSettingsLock(SettingsBehind& b) {
    if (b.ownLockFd >= 0) return true;
    const QString base = b.file + QStringLiteral(".journal-") + QString::number(QCoreApplication::applicationPid());
    for (int n = 0; n < 8; ++n) {
        const QString journal = n == 0 ? base : base + u'-' + QString::number(n);
        const int fd = takeSettingsOwnerLock(journal + QStringLiteral(".lock"));
        if (fd < 0) {
            if (!QFileInfo::exists(QFileInfo(b.file).absolutePath())) return false;
            continue;
        }
        b.ownLockFd = fd;
        b.journalFile = journal;
        b.ownLockFile = journal + QStringLiteral(".lock");
        return true;
    }
    return false;
}

// Stamps order the changes of every process by this machine's wall clock:
// a change is made from max(now, the newest stamp this process has seen or
// given + 1), so a process's own stamps only grow. Stamps decide only
// between changes that did not see each other: a change made on top of what
// the file holds (its base) wins without them. A stamp read ahead of the
// clock (given by a clock since set right, or counted on from one) never
// lifts a process's stamps: it counts as given when the file or journal
// holding it was written (orderedSettingsStamp; no later than now), so two
// processes that read it still order their changes by their clocks, never
// by a count they share. Known limit: the wall clock set back while two
// processes run can still order their changes wrongly where neither saw
// the other's: the one whose changes come after the step stamps them below
// what the other gave before it, until the clock has caught up. Stamps read
// are believed only within sense (believedSettingsStamp), so `lastStamp`
// stays far below the top of the range: counting on never runs out. A clock
// past kSettingsStampLimit (no machine's) still counts on, and says so once:
// other processes take such stamps as none.
qint64 SettingsBehind::nextStamp() {
    const qint64 now = settingsClockNow();
    lastStamp = std::max(now, lastStamp + 1);
    if (lastStamp > kSettingsStampLimit && !stampLimitLogged) {
        stampLimitLogged = true;
        unlogged.append(QStringLiteral("settings stamps past their range (the clock reads %1 ns): "
                                       "other processes take them as none")
                            .arg(now));
    }
    return lastStamp;
}

void SettingsBehind::sawStamp(qint64 stamp) {
    if (stamp > 0 && stamp <= kSettingsStampLimit) lastStamp = std::max(lastStamp, stamp);
}

qint64 noteSettingsChange(const QString& key, const QVariant& value, const QVariant& held, qint64 stamp) {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    const auto pending = b.journal.constFind(key);
    const SettingsBase base = pending != b.journal.cend()
                                  ? pending->base
                                  : SettingsBase{b.heldStamps.value(key, -1), settingsValueDigest(held)};
    if (stamp > 0) {
        b.sawStamp(stamp);
    } else {
        stamp = b.nextStamp();
        // Above the stamp of what it replaced, when that is believed (one
        // ahead of the clock included), without lifting this process's
        // other stamps: an earlier version orders by stamps alone, and
        // takes the change for the later one.
        const qint64 replaced = b.heldStamps.value(key, -1);
        if (replaced >= stamp && believedSettingsStamp(replaced, stamp, b.timing.stampAheadMs) > 0)
            stamp = replaced + 1;
    }
    b.journal.insert(key, {++b.changes, stamp, value, base});
    b.heldStamps.insert(key, stamp);
    b.journalDirty = true;
    return stamp;
}

// Unless the file, or changes on their way, hold every change already.
// False also while the journal lacks a change the file does not hold yet
// (it would have been larger than a start reads).
bool handOverSettings() {
    SettingsBehind& b = settingsBehind();
    QStringList lines;
    bool ok = true;
    {
        QMutexLocker g(&b.mutex);  // no change can be noted while it is held
        const bool due = b.written != b.changes && !(b.dueUpTo == b.changes && (b.due || b.writing));
        if (b.journalDirty && !b.journal.isEmpty()) {
            // The folder is made with the settings file's first write; the
            // journal may come first.
            if (b.ownLockFd < 0) QDir().mkpath(QFileInfo(b.file).absolutePath());
            qsizetype leftOut = 0;
            ok = ensureOwnSettingsLock(b) && putSettingsJournal(b.journalFile, b.journal, b.journalFileUpTo != 0,
                                                                b.timing.journalMaxBytes, &leftOut);
            if (ok) {
                b.journalFileUpTo = b.changes;
                b.journalDirty = false;
                b.journalLeftOutUpTo = leftOut > 0 ? b.changes : 0;
                if (leftOut > 0 && b.problem == SettingsProblem::none)
                    noteSettingsOutcome(b, SettingsProblem::tooLarge, lines);
                else if (leftOut == 0 && b.problem == SettingsProblem::tooLarge)
                    noteSettingsOutcome(b, SettingsProblem::none, lines);
            }
        }
        if (due) {
            // Every change the file may not hold yet: those of an earlier
            // hand-over the writer has not written are among them.
            b.due = b.journal;
            b.dueUpTo = b.changes;
            b.retry = false;
            b.wake.wakeAll();
        }
        ok = ok && b.journalLeftOutUpTo <= b.written;
        if (b.logSink) lines += std::exchange(b.unlogged, {});  // noted where the lock was held
    }
    for (const QString& line : lines) logSettingsLine(line);
    return ok;
}

namespace {

// Waits until the writer has written everything handed over so far (at
// most a few seconds: a stuck disk must not hang the caller; the journal
// keeps what it did not write).
bool waitForSettingsWriter() {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    QDeadlineTimer deadline(b.timing.endWaitMs);
    while (b.due || b.writing)
        if (!b.wake.wait(&b.mutex, deadline)) return false;
    return b.lastOk;
}

}  // namespace

void flushSettingsNow() {
    SettingsBehind& b = settingsBehind();
    {
        QMutexLocker g(&b.mutex);
        if (b.written == b.changes && !b.due && !b.writing) return;
    }
    handOverSettings();
    waitForSettingsWriter();
}

// The end of the process: once the file holds everything and no journal of
// this process is left, its lock file goes too (else the next start needs it
// to take the journal in, and finds its lock free).
void endSettingsNow() {
    flushSettingsNow();
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    if (b.ownLockFd < 0 || b.journalFileUpTo != 0 || b.written != b.changes || b.writing || b.due) return;
    ::unlink(QFile::encodeName(b.ownLockFile).constData());
    ::close(b.ownLockFd);
    b.ownLockFd = -1;
}

// Its quit, and the destruction of the application object (a process may
// end without a quit), while everything the writer uses still exists.
void hookSettingsQuit() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    {
        SettingsBehind& b = settingsBehind();
        QMutexLocker g(&b.mutex);
        if (b.quitHooked) return;
        b.quitHooked = true;
    }
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, flushSettingsNow);
    qAddPostRoutine(endSettingsNow);
}

void scheduleSettingsHandOver(QObject* context) {
    hookSettingsQuit();
    {
        SettingsBehind& b = settingsBehind();
        QMutexLocker g(&b.mutex);
        if (b.scheduled) return;
        b.scheduled = true;
    }
    QMetaObject::invokeMethod(
        context,
        [] {
            {
                SettingsBehind& b = settingsBehind();
                QMutexLocker g(&b.mutex);
                b.scheduled = false;
            }
            handOverSettings();
        },
        Qt::QueuedConnection);
}

void startSettingsWriter() { std::thread(settingsWriterLoop).detach(); }

void setSettingsDiskRoomForTests(qint64 bytes) {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    b.diskRoomForTests = bytes;
}
