#pragma once
// The settings writer: the state behind the one Settings, the hand-over of
// changes (into this process's journal, then to the writer thread), the
// writer thread that writes them over what the settings file holds, and the
// end of the process that waits for it. See SettingsWriter.cpp.

#include <QDeadlineTimer>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWaitCondition>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "base/Settings.h"
#include "base/SettingsJournal.h"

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
// When `path` was last written, as a stamp no later than `now` (0: it is not there).
qint64 settingsFileTime(const QString& path, qint64 now);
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

// Where the stamp group's sections lie in a settings file's text, and
// whether the group is read whole: it is bounded as the stored lists are
// (StoredJson::maxBytes), and by the keys in use (an entry per key and the
// removals of the last weeks; a group far beyond that is junk, and reading
// it whole would hold the start). Only entries count, as the file's format
// reads them (a line "key=value"; not a comment, a blank line or a line
// without '='); the digest group's sections count as the stamp group's (an
// entry beside each stamp). Beyond the bound only the stamps and digests of
// the keys in use are read and copied (stampsOf); the rest counts as none,
// and the next write drops it.
struct SettingsStampGroupScan {
    bool ok = true;                                // read to its end
    qsizetype entries = 0;                         // entries of the group's sections
    qsizetype otherEntries = 0;                    // entries of every other section
    qsizetype bytes = 0;                           // the group's entries' lines
    QList<std::pair<qsizetype, qsizetype>> spans;  // [begin, end) of each of its sections, its header included
    bool withinBound() const;
    // `text` without the group's sections.
    QByteArray without(const QByteArray& text) const;
    // The group's stamps and digests of `keys`, each under its full key
    // (settingsStampKey, settingsDigestKey) with its value as the file's
    // format reads it, read from their own lines of `text` only.
    QHash<QString, QVariant> stampsOf(const QByteArray& text, const QSet<QString>& keys) const;
};
SettingsStampGroupScan scanSettingsStampGroup(QIODevice& in);
// The keys of `keys` that may be stored, and every group above one: the
// keys whose stamps the file keeps while it holds them.
QSet<QString> settingsKeysHeld(const QStringList& keys);
inline constexpr qsizetype kSettingsStampGroupMinBound = 4096;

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
    qint64 lastStamp = 0;                // the newest stamp this process has seen or given
    // The file's stamps that were ahead of the clock when this process first
    // read them: key -> (the stamp, where it stands in this process's order).
    QHash<QString, std::pair<qint64, qint64>> aheadSeen;
    bool lastOk = true;
    quint64 journalLeftOutUpTo = 0;  // the journal lacks a change up to this one (0: it lacks none)
    bool refusedUntold = false;      // a key was refused since the last sync() or kept()
    bool stampLimitLogged = false;
    bool groupDropLogged = false;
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
    void finishedWrite(quint64 upTo);
    // Under `mutex`: the stamp of a change made now (see the .cpp).
    qint64 nextStamp();
    // Under `mutex`: a stamp read and believed (or one this process gave)
    // was seen; the next one given is above it.
    void sawStamp(qint64 stamp);
};

SettingsBehind& settingsBehind();

// Hands a line to the log sink, or keeps it until there is one.
void logSettingsLine(const QString& line);

// The file a write replaces: the settings file, or the file its symbolic
// link leads to (followed link by link when the target does not exist yet).
QString settingsWriteTarget(const QString& file);

// Removes what writers that ended mid-write left beside the target (their
// copy and the library's save file of it); only while the lock is held.
void sweepSettingsCopies(const QString& target);

// Under `mutex`: this process's journal and the lock it holds on it for its
// lifetime, taken once the folder exists.
bool ensureOwnSettingsLock(SettingsBehind& b);

// Notes a change for the journal, with its stamp (0: made now); the
// store's lock is held, so changes are counted in the order the store made
// them.
void noteSettingsChange(const QString& key, const QVariant& value, qint64 stamp = 0);

// Puts what the file may not hold yet into the journal, then gives the same
// changes to the writer thread. False when the journal could not be written.
bool handOverSettings();

// Hands over what the file does not hold yet and waits for the writer.
void flushSettingsNow();
// The end of the process (see the .cpp).
void endSettingsNow();
// Once an application runs, its end waits until the file holds everything.
void hookSettingsQuit();
// A change is handed over on the next turn of the event loop of `context`'s
// thread, together with every other change made until then.
void scheduleSettingsHandOver(QObject* context);
// Starts the writer thread (once).
void startSettingsWriter();
