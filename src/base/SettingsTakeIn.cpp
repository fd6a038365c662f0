#include "base/SettingsTakeIn.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/SettingsJournal.h"
#include "base/SettingsWriter.h"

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

QStringList settingsNamesBeside(const QString& dir, const QString& prefix) {
    QStringList out;
    const QByteArray lead = QFile::encodeName(prefix);
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, lead.constData(), size_t(lead.size())) != 0 || e->d_type == DT_DIR) continue;
        out << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    return out;
}

QList<std::pair<FoundSettingsJournal, int>> endedSettingsJournals(const QString& file, const QString& ownJournal) {
    QList<std::pair<FoundSettingsJournal, int>> out;
    const QFileInfo info(file);
    const QDir dir = info.dir();
    const QString stem = info.fileName() + QStringLiteral(".journal");
    const QStringList names = settingsNamesBeside(dir.path(), stem);
    QSet<QString> owners;  // "-<id>" of each journal, temporary file or lock file
    for (const QString& name : names) {
        const QString rest = name.mid(stem.size());
        const qsizetype aside = rest.indexOf(QStringLiteral(".unreadable-"));
        if (aside >= 0) {
            // "<journal>.unreadable-<time>" of a journal of either naming.
            const QString journalRest = rest.left(aside);
            const bool ofJournal =
                journalRest.isEmpty() || (journalRest.size() > 1 && journalRest.startsWith(u'-') &&
                                          std::all_of(journalRest.begin() + 1, journalRest.end(),
                                                      [](QChar c) { return c.isDigit() || c == u'-'; }));
            const QString path = dir.filePath(name);
            if (ofJournal && !name.endsWith(QStringLiteral(".new")) && !name.endsWith(QStringLiteral(".lock")) &&
                !name.endsWith(QLatin1String(kSettingsJournalKeptMark)))
                out.append({{path, QString(), QFileInfo(path).lastModified(), true}, -1});
        } else if (rest.isEmpty()) {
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

namespace {

// Drops a journal taken in (with its owner's lock file, while its lock is held).
void dropTakenSettingsJournal(const QString& journal, const QString& lockFile, int fd) {
    QFile::remove(journal);
    if (!lockFile.isEmpty()) {
        QFile::remove(journal + QStringLiteral(".new"));
        ::unlink(QFile::encodeName(lockFile).constData());
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

void takeInEndedSettingsJournals(const std::function<qint64(const QString&, bool)>& fileOrder,
                                 const std::function<SettingsBase(const QString&)>& held,
                                 const std::function<void(const SettingsJournalEntry&)>& apply,
                                 const std::function<void(const QList<SettingsJournalEntry>&)>& readStamps) {
    SettingsBehind& b = settingsBehind();
    QString file, own;
    qint64 journalMax, aheadMs;
    bool ownLocked;
    {
        QMutexLocker g(&b.mutex);
        file = b.file;
        own = b.journalFile;
        ownLocked = b.ownLockFd >= 0;
        journalMax = b.timing.journalMaxBytes;
        aheadMs = b.timing.stampAheadMs;
    }
    QStringList lines;
    const qint64 now = settingsClockNow();
    QHash<QString, qint64> taken;  // the stamp of each key's change taken in
    auto takeIn = [&](const QString& journal, const QString& lockFile, int fd, bool setAside) {
        QString openError;
        const auto entries = readSettingsJournal(journal, journalMax, &openError);
        if (!entries && !openError.isEmpty()) {
            // One that cannot be opened now (no descriptor left, a link to a
            // file not there yet) is not judged: it stays as it is, its
            // owner's lock file too, and a later start tries again.
            lines << QStringLiteral("settings journal cannot be opened now (%1), left for a later start: %2")
                         .arg(openError, journal);
            if (fd >= 0) ::close(fd);
            return;
        }
        if (!entries) {
            // Kept for inspection, never applied, and marked as judged: no
            // later start reads it again (one an earlier version set aside
            // keeps its name, with the mark).
            const QString aside =
                (setAside ? journal
                          : journal + QStringLiteral(".unreadable-") +
                                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))) +
                QLatin1String(kSettingsJournalKeptMark);
            const bool moved =
                std::rename(QFile::encodeName(journal).constData(), QFile::encodeName(aside).constData()) == 0;
            lines << QStringLiteral("settings journal unreadable, %1 %2")
                         .arg(moved ? QStringLiteral("set aside as") : QStringLiteral("left at"),
                              moved ? aside : journal);
            if (!lockFile.isEmpty()) ::unlink(QFile::encodeName(lockFile).constData());
            if (fd >= 0) ::close(fd);
            return;
        }
        if (readStamps) readStamps(*entries);
        bool took = false;
        qsizetype refused = 0;
        // Its changes were all made by the time it was written.
        const qint64 journalTime = settingsFileTime(journal, now);
        for (SettingsJournalEntry e : *entries) {
            if (!settingsKeyStorable(e.key)) {
                ++refused;
                continue;
            }
            e.stamp = std::max(orderedSettingsStamp(believedSettingsStamp(e.stamp, now, aheadMs), now, journalTime),
                               kSettingsStampOldest);
            // Made on top of what this process holds: the later change.
            const bool onTop = e.base.known() && e.base == held(e.key);
            if (!onTop) {
                const auto before = taken.constFind(e.key);
                const qint64 known = before != taken.cend() ? *before : fileOrder(e.key, e.base.known());
                // Overtaken: the file, or a journal taken in before, holds a
                // later change of the key. (A value a version that does not
                // stamp changed after it set a journal aside counts as
                // changed when the file was written: later than any change
                // of the journal, which was written before.)
                if (e.stamp <= known) continue;
            }
            taken.insert(e.key, e.stamp);
            apply(e);
            took = true;
        }
        if (refused)
            lines << QStringLiteral("settings journal %1: %2 changes of the stamp group passed by")
                         .arg(journal)
                         .arg(refused);
        if (!took) {
            dropTakenSettingsJournal(journal, lockFile, fd);
            return;
        }
        QMutexLocker g(&b.mutex);
        if (journal == b.journalFile)
            b.journalFileUpTo = b.changes;  // replaced by this process's own journal from now on
        else
            b.adopted.append({journal, lockFile, fd, b.changes});
    };
    for (const auto& [found, fd] : endedSettingsJournals(file, own))
        takeIn(found.journal, found.lockFile, fd, found.aside);
    if (ownLocked && QFileInfo::exists(own)) {
        QFile::remove(own + QStringLiteral(".new"));
        takeIn(own, QString(), -1, false);
    }
    for (const QString& line : lines) logSettingsLine(line);
}
