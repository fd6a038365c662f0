#include "base/SettingsFileOut.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cstdio>

#include "base/SettingsDigest.h"

namespace {

// Writes every byte of [d, d + n) to `fd`: a write that takes fewer goes on
// with the rest, and one that takes none is the end (errno set).
bool writeAllSettingsBytes(int fd, const char* d, qint64 n, SettingsDiskRoom& room) {
    while (n > 0) {
        qint64 chunk = std::min<qint64>(n, 1 << 30);
        if (room.bytes >= 0) {
            if (room.bytes == 0) {
                errno = ENOSPC;
                return false;
            }
            chunk = std::min(chunk, room.bytes);
        }
        const ssize_t put = ::write(fd, d, size_t(chunk));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        d += put;
        n -= put;
        if (room.bytes >= 0) room.bytes -= put;
    }
    return true;
}

// A new file at `path` with the mode of `like`; -1 with errno set.
int openSettingsCopy(const QString& path, const QFile& like) {
    struct stat st {};
    const mode_t mode = ::fstat(like.handle(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode as the file's, whatever the process's mask takes away.
    if (fd >= 0 && ::fchmod(fd, mode) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Closes `fd`; a close that fails counts as a failed write.
bool closeSettingsFd(int fd, bool ok) {
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (ok && !closed) return false;
    if (!ok) errno = error;
    return ok;
}

// Syncs the file or folder at `path` to the disk.
bool syncSettingsPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    return closeSettingsFd(fd, ::fsync(fd) == 0);
}

}  // namespace

bool settingsDiskNearlyFull(const QString& path, const SettingsDiskRoom& room, qint64 size) {
    if (size < 0) size = QFileInfo(path).size();
    if (room.bytes >= 0) return room.bytes < size;
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 &&
           qint64(fs.f_bavail) * qint64(fs.f_frsize) < std::max<qint64>(64 * 1024, size);
}

bool putSettingsCopy(const QString& path, const QFile& like, SettingsDiskRoom& room,
                     const std::function<bool(const SettingsBytesOut&)>& fill) {
    const int fd = openSettingsCopy(path, like);
    if (fd < 0) return false;
    return closeSettingsFd(
        fd, fill([&](const char* d, qint64 n) { return writeAllSettingsBytes(fd, d, n, room); }));
}

bool copySettingsFile(QFile& source, const QString& path, SettingsDiskRoom& room) {
    const int fd = openSettingsCopy(path, source);
    if (fd < 0) return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0) {
            errno = EIO;
            ok = false;
        }
        if (got <= 0) break;
        if (!writeAllSettingsBytes(fd, buffer.constData(), got, room)) {
            ok = false;
            break;
        }
    }
    return closeSettingsFd(fd, ok);
}

QHash<QString, QByteArray> settingsReadBackDigests(const QSettings& s) {
    QHash<QString, QByteArray> digests;
    const QStringList keys = s.allKeys();
    digests.reserve(keys.size());
    for (const QString& key : keys) digests.insert(key, settingsValueDigest(s.value(key)));
    return digests;
}

bool replaceSettingsFile(const QString& saved, const QString& target, const QHash<QString, QByteArray>& expected,
                         qint64 copied, SettingsDiskRoom& room) {
    // A room a test stands in cuts the save where a full disk would.
    if (room.bytes >= 0 && QFileInfo(saved).size() > room.bytes) {
        if (!QFile::resize(saved, room.bytes)) return false;
        room.bytes = 0;
    }
    // Read back under a name of its own: the library reads a file it has
    // never opened from the disk, never from what it kept of a save.
    static QAtomicInteger<quint64> checks;
    const QString check = target + QStringLiteral(".writing-check-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(checks.fetchAndAddRelaxed(1) + 1);
    if (std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(check).constData()) != 0) {
        const int error = errno;
        QFile::remove(saved);
        errno = error;
        return false;
    }
    bool whole;
    {
        const QSettings read(check, QSettings::IniFormat);
        whole = read.status() != QSettings::AccessError && settingsReadBackDigests(read) == expected;
    }
    // A save cut short where the disk has less room than the copy it was
    // made from took (both were on the disk while it was written) was cut
    // by a full disk.
    int error = EIO;
    if (!whole && (room.bytes == 0 || settingsDiskNearlyFull(check, room, copied + 64 * 1024))) error = ENOSPC;
    bool ok = whole && syncSettingsPath(check, false);
    if (whole && !ok) error = errno;
    if (ok) {
        ok = std::rename(QFile::encodeName(check).constData(), QFile::encodeName(target).constData()) == 0;
        if (!ok) error = errno;
    }
    if (!ok) {
        QFile::remove(check);
        errno = error;
        return false;
    }
    if (!syncSettingsPath(QFileInfo(target).absolutePath(), true)) return false;
    return true;
}
