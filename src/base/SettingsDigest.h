#pragma once
// The two groups the settings file keeps beside its values: the stamp of each
// key's value (or removal), and the digest of the value each stamp was given
// to; how a stamp is read and believed, and which keys may be stored.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <limits>

// The group of the settings file that keeps each key's stamp (the stamp of
// its value, or of its removal), as the decimal count of nanoseconds.
inline constexpr char kSettingsStampGroup[] = "settingsOrder";
inline QString settingsStampKey(const QString& key) { return QLatin1String(kSettingsStampGroup) + u'/' + key; }

// The group beside it that keeps, for each stamp this version gives, a short
// digest of the value it stamped ("<stamp>:<digest>"; for a removal, the
// digest of none). A value that no longer matches the digest of its key's
// stamp was changed after that stamp by a writer that does not stamp (an
// older version rewrites the file keeping both groups as it read them).
// Versions that stamp but know no digests leave the group as it is and give
// stamps without one: a digest of another stamp than the key's says nothing.
inline constexpr char kSettingsDigestGroup[] = "settingsDigest";
inline QString settingsDigestKey(const QString& key) { return QLatin1String(kSettingsDigestGroup) + u'/' + key; }

// A stamp that is older than any change made now (given to a change read
// from a journal whose own stamp is not believed); 0 is no stamp at all.
inline constexpr qint64 kSettingsStampOldest = 1;
// Stamps above this leave too little room to count on (the year 2116):
// never believed when read.
inline constexpr qint64 kSettingsStampLimit = std::numeric_limits<qint64>::max() / 2;

// The wall clock as a stamp (nanoseconds since 1970).
qint64 settingsClockNow();
// A stamp's text as the file keeps it: a plain decimal number (digits
// only), else -1.
qint64 parseSettingsStamp(const QVariant& text);
// A stamp read from the file or a journal, believed only within sense: one
// below 1, above kSettingsStampLimit or further ahead of `now` than
// `aheadMs` is taken as no stamp (0: older than any change made now), never
// as a ceiling a later change could not pass.
qint64 believedSettingsStamp(qint64 stamp, qint64 now, qint64 aheadMs);
// Where a believed stamp stands in this process's order: one ahead of `now`
// was given by a clock ahead (later set right) or counted on from one, at
// the latest at `madeBy` (when the file or journal that holds it was
// written, or when this process first read it), and counts as given then.
qint64 orderedSettingsStamp(qint64 believed, qint64 now, qint64 madeBy);
// Where a value of the file stands in this process's order, for a change
// not made on top of it (0: older than any change): its stamp (`raw`, as
// parseSettingsStamp read it), believed only within sense, one ahead of `now` as given no
// later than `fileTime` (when the file was last written, no later than
// now); a value that no longer matches the digest of its stamp (`entry`:
// a writer that does not stamp changed it since) as changed at `fileTime`.
// For a change with a base (`based`), a value without a believed stamp
// counts as changed at `fileTime` too: it is not what the change replaced.
qint64 settingsFileOrder(qint64 raw, const QVariant& entry, const QVariant& value, bool based, qint64 now,
                         qint64 fileTime, qint64 aheadMs);
// When `path` was last written, as a stamp no later than `now` (0: it is
// not there); a time of whole seconds (a file system that keeps no finer
// one) as the end of its second.
qint64 settingsFileTime(const QString& path, qint64 now);
// A short digest of a value as the file's format gives it back when read
// (16 hex digits; a number as its text, a list of one as its element ...;
// a value never stored: the digest of none): a value and its reading back
// have the same digest.
QByteArray settingsValueDigest(const QVariant& value);
// The digest group's entry for a value given `stamp` (invalid `value`: removed).
QString settingsDigestEntry(qint64 stamp, const QVariant& value);
// Whether the file's value of a key (invalid: none) was changed by a writer
// that does not stamp after the key's stamp `stamp` (as read, believed or
// not) was given: `entry` is the digest of that stamp, and the value no
// longer matches it. False without a digest or with one of another stamp.
bool settingsChangedUnstamped(const QVariant& entry, qint64 stamp, const QVariant& value);
// Whether `key` may be stored: it names something (as the file's format
// reads a name: slashes at its ends and doubled ones dropped) and neither
// the stamp group, the digest group nor a key in one of them.
bool settingsKeyStorable(const QString& key);
// The keys of `keys` that may be stored, and every group above one: the
// keys whose stamps the file keeps while it holds them.
QSet<QString> settingsKeysHeld(const QStringList& keys);
