#include "base/SettingsWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSettings>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>
#include <utility>

#include "base/SettingsTakeIn.h"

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
//   process share its keys.) A change is written only over an older value:
//   the file keeps each key's stamp (kSettingsStampGroup), and a change whose
//   stamp is not newer than the file's for its key is passed by, as already
//   overtaken (another process confirmed a later change of the key).
// - Every hand-over first puts the changes the file may not hold yet beside
//   it (a small journal of this process's own, named with its process id,
//   written and renamed without waiting for the disk, so it outlives the
//   process as soon as the hand-over returns); the writer drops it once the
//   file holds all of it. The process holds a lock on a file beside its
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
    for (qsizetype i = 0; i < adopted.size();) {
        const AdoptedJournal& a = adopted[i];
        if (a.upTo > written) {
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
    for (const QString& name : dir.entryList({stem + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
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

// Writes `changes` over what the settings file holds now, under its lock
// file; `problem` tells why when they are not on disk.
bool mergeSettingsChanges(const QString& file, const SettingsChanges& changes, int lockWaitMs, bool sweep,
                          SettingsProblem* problem) {
    const QString target = settingsWriteTarget(file);
    const QString dir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !QDir().mkpath(dir)) {
        *problem = settingsFolderProblem(QFileInfo(file).absolutePath(), errno);
        return false;
    }
    clearDeadSettingsLock(file + QStringLiteral(".lock"));
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        *problem = lock.error() == QLockFile::LockFailedError ? SettingsProblem::locked
                   : lock.error() == QLockFile::PermissionError
                       ? SettingsProblem::readOnly
                       : settingsFolderProblem(QFileInfo(file).absolutePath(), errno);
        return false;
    }
    if (sweep) sweepSettingsCopies(target);
    const QString next = target + QStringLiteral(".writing");
    QFile::remove(next);
    // A file that is there but cannot be copied is never replaced: the copy
    // would lack the keys this process did not change.
    if (QFile::exists(target) && !QFile::copy(target, next)) {
        *problem = settingsFolderProblem(dir, errno);
        QFile::remove(next);
        return false;
    }
    bool ok;
    {
        // Opening reads the copy anew (the library keeps a file's keys
        // between its readers, but reads the file again on opening).
        QSettings out(next, QSettings::IniFormat);
        for (const auto& it : settingsChangesInOrder(changes)) {
            // Overtaken: the file holds a later change of the key.
            const QString stampKey = settingsStampKey(it.key());
            if (it->stamp <= out.value(stampKey).toLongLong()) continue;
            if (it->value.isValid())
                out.setValue(it.key(), it->value);
            else
                out.remove(it.key());
            out.setValue(stampKey, QString::number(it->stamp));
        }
        out.sync();
        ok = out.status() == QSettings::NoError;
    }
    int error = ok ? 0 : EIO;
    if (ok) {
        ok = std::rename(QFile::encodeName(next).constData(), QFile::encodeName(target).constData()) == 0;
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
        int lockWaitMs;
        bool sweep;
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
            lockWaitMs = b.timing.lockWaitMs;
            sweep = !b.leftoversSwept;
            b.writing = true;
        }
        SettingsProblem problem = SettingsProblem::none;
        const bool ok = mergeSettingsChanges(file, changes, lockWaitMs, sweep, &problem);
        QStringList lines;
        {
            QMutexLocker g(&b.mutex);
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
            noteSettingsOutcome(b, ok ? SettingsProblem::none : problem, lines);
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

qint64 SettingsBehind::nextStamp() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const qint64 now = qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    lastStamp = lastStamp < std::numeric_limits<qint64>::max() ? std::max(now, lastStamp + 1) : lastStamp;
    return lastStamp;
}

void noteSettingsChange(const QString& key, const QVariant& value, qint64 stamp) {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    if (stamp > 0)
        b.lastStamp = std::max(b.lastStamp, stamp);
    else
        stamp = b.nextStamp();
    b.journal.insert(key, {++b.changes, stamp, value});
    b.journalDirty = true;
}

// Unless the file, or changes on their way, hold every change already.
bool handOverSettings() {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);  // no change can be noted while it is held
    const bool due = b.written != b.changes && !(b.dueUpTo == b.changes && (b.due || b.writing));
    bool ok = true;
    if (b.journalDirty && !b.journal.isEmpty()) {
        // The folder is made with the settings file's first write; the
        // journal may come first.
        if (b.ownLockFd < 0) QDir().mkpath(QFileInfo(b.file).absolutePath());
        ok = ensureOwnSettingsLock(b) && putSettingsJournal(b.journalFile, b.journal, b.journalFileUpTo != 0);
        if (ok) {
            b.journalFileUpTo = b.changes;
            b.journalDirty = false;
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
