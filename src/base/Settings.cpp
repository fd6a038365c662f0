#include "base/Settings.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QWaitCondition>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "base/L10n.h"

// The settings file is written on a writer thread, never on the main thread:
// - The store itself (`store_`) lives in memory and never writes its file.
//   A change asks for a hand-over on the next turn of the event loop; that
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
//   process share its keys.)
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
namespace {

using SettingsCopy = QList<std::pair<QString, QVariant>>;

struct SettingsChange {
    quint64 seq = 0;
    QVariant value;  // invalid: removed
};
using SettingsChanges = QHash<QString, SettingsChange>;

// A journal of an ended process taken in by this one: dropped (with its
// owner's lock file, whose lock this process holds meanwhile) once the file
// holds every change up to `upTo`.
struct AdoptedJournal {
    QString journal;
    QString lockFile;  // empty: a journal without an owner's lock file
    int lockFd = -1;
    quint64 upTo = 0;
};

struct SettingsBehind {
    using Change = SettingsChange;

    QMutex mutex;  // everything below
    QWaitCondition wake;
    std::optional<SettingsChanges> due;  // the newest changes not yet taken by the writer
    quint64 dueUpTo = 0;                 // the changes they hold
    SettingsChanges journal;             // the newest change of every key the file may not hold yet
    bool journalDirty = false;           // `journal` holds changes the journal file does not
    quint64 journalFileUpTo = 0;         // the changes the journal file holds (0: no journal file)
    quint64 changes = 0;                 // counts every change
    quint64 written = 0;                 // the changes the file holds
    bool lastOk = true;
    bool writing = false;
    bool scheduled = false;  // a hand-over waits for the next turn of the event loop
    bool quitHooked = false;
    bool retry = false;  // a write failed: the writer tries again at `retryAt`
    QDeadlineTimer retryAt;
    bool leftoversSwept = false;  // the copies of writers that ended mid-write were removed
    SettingsProblem problem = SettingsProblem::none;
    QString file, journalFile, ownLockFile;
    int ownLockFd = -1;
    QList<AdoptedJournal> adopted;
    SettingsTiming timing;
    std::function<void(const QString&)> logSink;
    QStringList unlogged;  // lines noted before a sink was set
    Settings* settings = nullptr;

    // Under `mutex`: the file holds every change up to `upTo`.
    void finishedWrite(quint64 upTo) {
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
};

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

// `changes` in the order they were made (a removal of a group after a
// value in it must come last).
QList<SettingsChanges::const_iterator> settingsChangesInOrder(const SettingsChanges& changes) {
    QList<SettingsChanges::const_iterator> order;
    order.reserve(changes.size());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) order.append(it);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
    return order;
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

// Removes what writers that ended mid-write left beside the target (their
// copy and the library's save file of it); only while the lock is held.
void sweepSettingsCopies(const QString& target) {
    const QFileInfo info(target);
    const QDir dir = info.dir();
    const QString stem = info.fileName() + QStringLiteral(".writing");
    for (const QString& name : dir.entryList({stem + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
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
            if (it->value.isValid())
                out.setValue(it.key(), it->value);
            else
                out.remove(it.key());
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

constexpr quint32 kSettingsJournalMagic = 0x54564a32;  // "TVJ2"
enum SettingsJournalTag : quint8 { journalRemoved, journalText, journalValue };

// A journal, in the order the changes were made: its key, then a removal,
// a text (its UTF-16 units as they are: the large values are texts, and
// they cost no copy but the write) or any other value through QDataStream
// (the values Settings stores: numbers, flags, data, lists of numbers).
// True when all of it was written.
bool writeSettingsJournal(QIODevice& out, const SettingsChanges& changes) {
    QDataStream ds(&out);
    ds.setVersion(QDataStream::Qt_6_0);
    ds << kSettingsJournalMagic << quint32(changes.size());
    for (const auto& it : settingsChangesInOrder(changes)) {
        ds << it.key();
        if (!it->value.isValid()) {
            ds << quint8(journalRemoved);
        } else if (it->value.typeId() == QMetaType::QString) {
            const QString text = it->value.toString();
            ds << quint8(journalText) << quint32(text.size());
            ds.writeRawData(reinterpret_cast<const char*>(text.utf16()), int(2 * text.size()));
        } else {
            ds << quint8(journalValue) << it->value;
        }
    }
    return ds.status() == QDataStream::Ok;
}

// The value types a journal may hold: those Settings stores, and lists of
// them one level deep. Nothing else is read (no nesting beyond, no types
// the reader would have to recurse into).
bool settingsJournalScalar(quint32 type) {
    switch (type) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return true;
        default:
            return false;
    }
}

// Reads one value as QDataStream wrote it (its type, its null mark, its
// content); a list only at the top (`list`), of scalars.
std::optional<QVariant> readSettingsJournalValue(QDataStream& ds, QIODevice& f, bool list) {
    quint32 type = 0;
    qint8 isNull = 0;
    ds >> type >> isNull;
    if (ds.status() != QDataStream::Ok) return std::nullopt;
    if (list && type == QMetaType::QVariantList) {
        quint32 n = 0;
        ds >> n;
        // Every element takes at least its type and null mark (5 bytes).
        if (ds.status() != QDataStream::Ok || qint64(n) * 5 > f.size() - f.pos()) return std::nullopt;
        QVariantList items;
        items.reserve(n);
        for (quint32 i = 0; i < n; ++i) {
            auto item = readSettingsJournalValue(ds, f, false);
            if (!item) return std::nullopt;
            items.append(*item);
        }
        return QVariant(items);
    }
    if (!settingsJournalScalar(type)) return std::nullopt;
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        // Their length comes first: never more than the file still holds.
        const QByteArray ahead = f.peek(4);
        if (ahead.size() != 4) return std::nullopt;
        const quint32 length = (quint32(uchar(ahead[0])) << 24) | (quint32(uchar(ahead[1])) << 16) |
                               (quint32(uchar(ahead[2])) << 8) | quint32(uchar(ahead[3]));
        if (length != 0xffffffffu && qint64(length) > f.size() - f.pos() - 4) return std::nullopt;
    }
    QVariant value{QMetaType(int(type))};
    if (!QMetaType(int(type)).load(ds, value.data()) || ds.status() != QDataStream::Ok) return std::nullopt;
    return value;
}

// A journal as written above; none when it does not read whole (too large,
// cut short, a type or nesting it never holds).
std::optional<SettingsCopy> readSettingsJournal(const QString& path, qint64 maxBytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes) return std::nullopt;
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, n = 0;
    ds >> magic >> n;
    if (ds.status() != QDataStream::Ok || magic != kSettingsJournalMagic) return std::nullopt;
    // Every entry takes at least its key's length and its tag (5 bytes).
    if (qint64(n) * 5 > f.size() - f.pos()) return std::nullopt;
    SettingsCopy out;
    for (quint32 i = 0; i < n; ++i) {
        quint32 keyBytes = 0;
        ds >> keyBytes;
        if (ds.status() != QDataStream::Ok || keyBytes == 0xffffffffu || keyBytes % 2 ||
            qint64(keyBytes) > f.size() - f.pos())
            return std::nullopt;
        QString key(qsizetype(keyBytes / 2), Qt::Uninitialized);
        if (ds.readRawData(reinterpret_cast<char*>(key.data()), int(keyBytes)) != int(keyBytes)) return std::nullopt;
        for (QChar& c : key) c = QChar(qFromBigEndian(c.unicode()));
        quint8 tag = 0;
        ds >> tag;
        QVariant value;
        if (tag == journalText) {
            quint32 size = 0;
            ds >> size;
            if (ds.status() != QDataStream::Ok || qint64(size) * 2 > f.size() - f.pos()) return std::nullopt;
            QString text(qsizetype(size), Qt::Uninitialized);
            if (ds.readRawData(reinterpret_cast<char*>(text.data()), int(2 * size)) != int(2 * size))
                return std::nullopt;
            value = text;
        } else if (tag == journalValue) {
            auto read = readSettingsJournalValue(ds, f, true);
            if (!read) return std::nullopt;
            value = std::move(*read);
        } else if (tag != journalRemoved) {
            return std::nullopt;
        }
        if (ds.status() != QDataStream::Ok || key.isEmpty()) return std::nullopt;
        out.append({key, value});
    }
    return out;
}

// Takes the lock on `lockFile` without waiting and keeps it (the returned
// descriptor); -1 when another process holds it or it cannot be made. The
// lock counts only while the path still names the locked file.
int takeSettingsOwnerLock(const QString& lockFile) {
    const QByteArray path = QFile::encodeName(lockFile);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Under `mutex`: this process's journal and the lock it holds on it for its
// lifetime, taken once the folder exists. A name whose lock another process
// holds (a process of the same id in another namespace) is passed by.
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

// Puts the journal at `path` without waiting for the disk: once written it
// outlives the process. Where no journal is left (the file holds all it
// held) it is made in place: one cut short can only be of a hand-over that
// had not returned, and the next start sets it aside as unreadable. Else the
// new one is written beside it and renamed over it, swapping old for new in
// one step. (Made in place, it also spares the file system the flush that
// replacing a file starts.)
bool putSettingsJournal(const QString& path, const SettingsChanges& changes, bool replace) {
    const QString temp = replace ? path + QStringLiteral(".new") : path;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (replace ? QIODevice::Truncate : QIODevice::NewOnly);
    QFile f(temp);
    if (!f.open(mode)) {
        // One left by an ended process of the same id is replaced.
        if (!replace && QFile::exists(path)) return putSettingsJournal(path, changes, true);
        return false;
    }
    bool whole = writeSettingsJournal(f, changes);
    whole = f.flush() && whole;
    f.close();
    if (!whole) {
        QFile::remove(temp);
        return false;
    }
    return !replace || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

// Notes a change for the journal; the store's lock is held, so changes are
// counted in the order the store made them.
void noteSettingsChange(const QString& key, const QVariant& value) {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    b.journal.insert(key, {++b.changes, value});
    b.journalDirty = true;
}

// Puts what the file may not hold yet into the journal, then gives the same
// changes to the writer thread (unless the file, or changes on their way,
// hold every change already). False when the journal could not be written.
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

// Hands over what the file does not hold yet and waits for the writer.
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

// Once an application runs, its end waits until the file holds everything:
// its quit, and the destruction of the application object (a process may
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

// A change is handed over on the next turn of the event loop, together with
// every other change made until then.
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

// The store asks to write itself on the next turn of the event loop after
// its first change; the writer thread does that instead.
class SettingsWriteRequests : public QObject {
public:
    explicit SettingsWriteRequests(QSettings* store) : QObject(store), store_(store) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == store_ && event->type() == QEvent::UpdateRequest) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QSettings* store_;
};

// One journal found beside the settings file at start.
struct FoundSettingsJournal {
    QString journal;
    QString lockFile;  // empty: the journal of a version that named none
    QDateTime modified;
};

// The journals beside `file` whose owner has ended, oldest first, each with
// its owner's lock now held (`fds`, in the same order; -1 for none); their
// leftover temporary files are removed. Temporary files of ended processes
// of the earlier naming go too.
QList<std::pair<FoundSettingsJournal, int>> endedSettingsJournals(const QString& file, const QString& ownJournal) {
    QList<std::pair<FoundSettingsJournal, int>> out;
    const QFileInfo info(file);
    const QDir dir = info.dir();
    const QString stem = info.fileName() + QStringLiteral(".journal");
    const QStringList names = dir.entryList({stem + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System);
    QSet<QString> owners;  // "-<id>" of each journal, temporary file or lock file
    for (const QString& name : names) {
        const QString rest = name.mid(stem.size());
        if (rest.isEmpty()) {
            // A journal of the earlier single name: its owner cannot be told,
            // it is taken in as that version did.
            out.append({{dir.filePath(name), QString(), QFileInfo(dir.filePath(name)).lastModified()}, -1});
        } else if (rest.startsWith(QStringLiteral(".new-"))) {
            bool ok = false;
            const qint64 pid = rest.mid(5).toLongLong(&ok);
            if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) QFile::remove(dir.filePath(name));
        } else if (rest.startsWith(u'-')) {
            qsizetype end = 1;
            while (end < rest.size() && (rest[end].isDigit() || rest[end] == u'-')) ++end;
            if (end > 1 && (end == rest.size() || rest.mid(end) == QStringLiteral(".new") ||
                            rest.mid(end) == QStringLiteral(".lock")))
                owners.insert(rest.left(end));
        }
    }
    for (const QString& owner : owners) {
        const QString journal = dir.filePath(stem + owner);
        if (journal == ownJournal) continue;
        const int fd = takeSettingsOwnerLock(journal + QStringLiteral(".lock"));
        if (fd < 0) continue;  // its owner lives
        QFile::remove(journal + QStringLiteral(".new"));
        if (!QFileInfo::exists(journal)) {
            ::unlink(QFile::encodeName(journal + QStringLiteral(".lock")).constData());
            ::close(fd);
            continue;
        }
        out.append({{journal, journal + QStringLiteral(".lock"), QFileInfo(journal).lastModified()}, fd});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.modified < b.first.modified; });
    return out;
}

}  // namespace

Settings& Settings::shared() {
    static Settings* instance = new Settings();
    return *instance;
}

void Settings::setTiming(const SettingsTiming& timing) {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    b.timing = timing;
}

SettingsTiming Settings::timing() {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    return b.timing;
}

void Settings::setLogSink(std::function<void(const QString&)> sink) {
    SettingsBehind& b = settingsBehind();
    QStringList lines;
    {
        QMutexLocker g(&b.mutex);
        b.logSink = sink;
        if (sink) lines = std::exchange(b.unlogged, {});
    }
    for (const QString& line : lines) sink(line);
}

Settings::Settings() : store_(QSettings::NativeFormat, QSettings::UserScope, "Tavinor", "Tavinor") {
    SettingsBehind& b = settingsBehind();
    qint64 journalMax;
    {
        QMutexLocker g(&b.mutex);
        b.settings = this;
        b.file = store_.fileName();
        journalMax = b.timing.journalMaxBytes;
        // This process's own journal name and its lifetime lock, when the
        // folder exists (else with the first journal).
        if (!ensureOwnSettingsLock(b))
            b.journalFile = b.file + QStringLiteral(".journal-") + QString::number(QCoreApplication::applicationPid());
    }
    // Changes of ended processes that they handed over but did not see
    // written. They become changes of this process (its journal and writer
    // take them); each journal goes once the file holds it. A journal of
    // this process's own name is one of an ended process of the same id.
    // Nothing here waits for a lock: the writer thread writes them.
    QStringList lines;
    auto takeIn = [&](const QString& journal, const QString& lockFile, int fd) {
        const auto changes = readSettingsJournal(journal, journalMax);
        if (!changes) {
            // Kept for inspection, never applied.
            const QString aside = journal + QStringLiteral(".unreadable-") +
                                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
            const bool moved =
                std::rename(QFile::encodeName(journal).constData(), QFile::encodeName(aside).constData()) == 0;
            lines << QStringLiteral("settings journal unreadable, %1 %2")
                         .arg(moved ? QStringLiteral("set aside as") : QStringLiteral("left at"),
                              moved ? aside : journal);
            if (!lockFile.isEmpty()) ::unlink(QFile::encodeName(lockFile).constData());
            if (fd >= 0) ::close(fd);
            return;
        }
        QMutexLocker guard(&lock_);
        for (const auto& [key, value] : *changes) {
            if (value.isValid())
                store_.setValue(key, value);
            else
                store_.remove(key);
            noteSettingsChange(key, value);
        }
        QMutexLocker g(&b.mutex);
        if (journal == b.journalFile)
            b.journalFileUpTo = b.changes;  // replaced by this process's own journal from now on
        else
            b.adopted.append({journal, lockFile, fd, b.changes});
    };
    QString own;
    bool ownLocked;
    {
        QMutexLocker g(&b.mutex);
        own = b.journalFile;
        ownLocked = b.ownLockFd >= 0;
    }
    for (const auto& [found, fd] : endedSettingsJournals(b.file, own)) takeIn(found.journal, found.lockFile, fd);
    if (ownLocked && QFileInfo::exists(own)) {
        QFile::remove(own + QStringLiteral(".new"));
        takeIn(own, QString(), -1);
    }
    for (const QString& line : lines) logSettingsLine(line);
    {
        // What writers that ended mid-write left, when no one writes now
        // (never waited for: else the first write removes it).
        QLockFile writeLock(b.file + QStringLiteral(".lock"));
        if (writeLock.tryLock(0)) sweepSettingsCopies(settingsWriteTarget(b.file));
    }
    store_.installEventFilter(new SettingsWriteRequests(&store_));
    std::thread(settingsWriterLoop).detach();
    {
        QMutexLocker g(&b.mutex);
        if (b.changes) b.journalDirty = true;
    }
    if (b.changes) handOverSettings();
    // A process that ends without a quit (a test, a tool) ends after the
    // writer, never while it holds the library's file caches.
    std::atexit(endSettingsNow);
    hookSettingsQuit();
}

QVariant Settings::read(const QString& key) const {
    QMutexLocker guard(&lock_);
    return store_.value(key);
}

void Settings::write(const QString& key, const QVariant& value) {
    {
        QMutexLocker guard(&lock_);
        store_.setValue(key, value);
        noteSettingsChange(key, value);
    }
    scheduleSettingsHandOver(this);
    emit changed(key);
}

bool Settings::contains(const QString& key) const {
    QMutexLocker guard(&lock_);
    return store_.contains(key);
}

void Settings::remove(const QString& key) {
    {
        QMutexLocker guard(&lock_);
        store_.remove(key);
        noteSettingsChange(key, QVariant());
    }
    scheduleSettingsHandOver(this);
    emit changed(key);
}

void Settings::clear() {
    QStringList keys;
    {
        QMutexLocker guard(&lock_);
        keys = store_.allKeys();
        store_.clear();
        for (const auto& k : keys) noteSettingsChange(k, QVariant());
    }
    scheduleSettingsHandOver(this);
    for (const auto& k : keys) emit changed(k);
}

QString Settings::text(const QString& key, const QString& fallback) const {
    const QVariant v = read(key);
    return v.isValid() ? v.toString() : fallback;
}

void Settings::setText(const QString& key, const QString& value) { write(key, value); }

double Settings::number(const QString& key, double fallback) const {
    const QVariant v = read(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

qint64 Settings::integer(const QString& key, qint64 fallback) const {
    const QVariant v = read(key);
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    if (ok) return i;
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : fallback;
}

void Settings::setNumber(const QString& key, double value) { write(key, value); }
void Settings::setInteger(const QString& key, qint64 value) { write(key, value); }

bool Settings::flag(const QString& key, bool fallback) const {
    const QVariant v = read(key);
    if (!v.isValid()) return fallback;
    // INI stores booleans as text; "true"/"1" read as true.
    const QString s = v.toString().trimmed().toLower();
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0" || s.isEmpty()) return false;
    return v.toBool();
}

void Settings::setFlag(const QString& key, bool value) { write(key, value); }

QList<qint64> Settings::numbers(const QString& key) const {
    const QVariant v = read(key);
    QList<qint64> out;
    if (!v.isValid()) return out;
    const QVariantList list = v.toList();
    for (const auto& item : list) {
        bool ok = false;
        qint64 n = 0;
        if (item.typeId() == QMetaType::Double || item.typeId() == QMetaType::Float) {
            const double d = item.toDouble();
            ok = d == std::trunc(d) && std::abs(d) < 9.0e18;
            n = ok ? qint64(d) : 0;
        } else {
            n = item.toString().toLongLong(&ok);
        }
        if (!ok) return {};  // one element that is no integer spoils the list
        out.append(n);
    }
    return out;
}

void Settings::setNumbers(const QString& key, const QList<qint64>& values) {
    QVariantList list;
    list.reserve(values.size());
    for (qint64 n : values) list.append(n);
    write(key, list);
}

QByteArray Settings::data(const QString& key) const {
    const QVariant v = read(key);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

void Settings::setData(const QString& key, const QByteArray& value) { write(key, value); }

bool Settings::sync() {
    hookSettingsQuit();
    const bool journalOk = handOverSettings();
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    return journalOk && b.lastOk;
}

QString Settings::fileName() const { return settingsBehind().file; }

QString Settings::journalFileName() const {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    return b.journalFile;
}

SettingsProblem Settings::writeProblem() const {
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    return b.problem;
}

QString Settings::problemText(SettingsProblem problem) {
    QString why;
    switch (problem) {
        case SettingsProblem::none:
            return {};
        case SettingsProblem::readOnly:
            why = L10n::tr("Der Ordner ist schreibgeschützt.");
            break;
        case SettingsProblem::full:
            why = L10n::tr("Der Datenträger ist voll.");
            break;
        case SettingsProblem::locked:
            why = L10n::tr("Die Datei ist von einem anderen Programm gesperrt.");
            break;
        case SettingsProblem::failed:
            why = L10n::tr("Die Datei lässt sich nicht schreiben.");
            break;
    }
    return L10n::trFormat("Einstellungen können nicht gespeichert werden: {0}", why);
}

QString Settings::writeProblemText() const { return problemText(writeProblem()); }
