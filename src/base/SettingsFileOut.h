#pragma once
// The settings file's bytes on disk, every one accounted for: the copy a
// write starts from, and the library's save of that copy, checked before it
// replaces the file. (The library reports a short write on a full disk as
// no error: its save could be a part of the file.)

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <functional>

class QSettings;

// What one write of the file may still put on the disk: the disk's room as
// a test stands it in (below 0: the disk's own). A write past it fails as a
// full disk does, and the library's save is cut at it as a full disk cuts it.
struct SettingsDiskRoom {
    qint64 bytes = -1;
};

// Makes `path` anew, with the permissions of `like` (an open file), holding
// what `fill` hands the function it is given, piece by piece (that function
// says false once a piece was not written whole); false, with errno set,
// unless `fill` said true and every byte was written.
using SettingsBytesOut = std::function<bool(const char*, qint64)>;
bool putSettingsCopy(const QString& path, const QFile& like, SettingsDiskRoom& room,
                     const std::function<bool(const SettingsBytesOut&)>& fill);
// Copies the open `source` whole to a new `path`, with its permissions.
bool copySettingsFile(QFile& source, const QString& path, SettingsDiskRoom& room);

// Whether the disk that holds `path` (or the room a test stands in) has
// less room left than `size` bytes (below 0: the size of the file at
// `path`), and no more than a little: a save failed there for want of room.
bool settingsDiskNearlyFull(const QString& path, const SettingsDiskRoom& room, qint64 size = -1);

// What a save of `s` must read back as: each key's value's digest.
QHash<QString, QByteArray> settingsReadBackDigests(const QSettings& s);

// The library's save at `saved` replaces `target` only when it reads back
// as `expected`, every key and value: then it is synced and renamed over
// `target`, and the folder synced. `copied`: the size of the copy the save
// was made from. False with errno set (ENOSPC where the
// disk is full; EIO where it reads back as less than was saved); `saved`
// is gone either way.
bool replaceSettingsFile(const QString& saved, const QString& target, const QHash<QString, QByteArray>& expected,
                         qint64 copied, SettingsDiskRoom& room);
