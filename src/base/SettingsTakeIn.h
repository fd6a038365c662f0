#pragma once
// Taking in the journals of other processes that ended before the settings
// file held all of their changes. Every process holds a lock on a file beside
// its journal for its whole life (its owner's lock); a journal whose owner's
// lock is free belongs to an ended process.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <utility>

#include "base/SettingsJournal.h"

// Takes the lock on `lockFile` without waiting and keeps it (the returned
// descriptor); -1 when another process holds it or it cannot be made. The
// lock counts only while the path still names the locked file.
int takeSettingsOwnerLock(const QString& lockFile);

// The names in `dir` that begin with `prefix`, in no order; a folder is
// passed by. Read straight from the folder (no look at each entry): a
// folder of thousands of journals kept for the user lists quickly.
QStringList settingsNamesBeside(const QString& dir, const QString& prefix);

// One journal found beside the settings file at start.
struct FoundSettingsJournal {
    QString journal;
    QString lockFile;  // empty: the journal of a version that named none
    QDateTime modified;
    // Set aside as unreadable ("<journal>.unreadable-<time>") by an earlier
    // version that could not read this one's format (or by this version
    // before it marked the ones it judged).
    bool aside = false;
};

// The mark of a journal this version could not read: kept for the user as
// "<journal>.unreadable-<time>.kept", never read again.
inline constexpr char kSettingsJournalKeptMark[] = ".kept";

// The journals beside `file` whose owner has ended, oldest first, each with
// its owner's lock now held (the descriptor beside it; -1 for none); their
// leftover temporary files are removed. Temporary files of ended processes
// of the earlier naming go too. Journals set aside as unreadable come with
// them (without a lock: taking one in twice changes nothing, as its stamps
// are not newer the second time), unless marked as judged
// (kSettingsJournalKeptMark). `ownJournal` is passed by.
QList<std::pair<FoundSettingsJournal, int>> endedSettingsJournals(const QString& file, const QString& ownJournal);

// At start: takes in the changes of ended processes that they handed over
// but did not see written (and a journal of this process's own name, left by
// an ended process of the same id, and those set aside as unreadable that
// this version reads). A change made on top of what this process holds for
// its key (its base is `held`: the file's value, or a change taken in
// before) is taken, whatever the stamps say. Any other change (one whose
// key changed since it was made, or one of an earlier version's journal,
// which names no base) is taken only when it is newer than the file's value
// (`fileOrder(key, based)`: where it stands in this process's order,
// settingsFileOrder) or the change taken in before: its stamp is believed
// only within sense (else it counts as older than any change made now,
// kSettingsStampOldest), one ahead of the clock counts as given when its
// journal was written. A change of a key in the stamp or digest group
// is never taken. `apply` is called for each change taken, and it becomes a
// change of this process, made on top of what this process held. Each
// journal goes once the file or this process's own journal holds what it
// gave (at once when it gave nothing); one that does not read is renamed
// aside with the mark (one aside already gets the mark), never applied and
// never read again. Nothing here waits for a lock: the writer thread writes
// what was taken. `readStamps`, when given, is called with each journal's
// changes before they are weighed (a start that read only some of the
// file's stamps reads theirs).
void takeInEndedSettingsJournals(const std::function<qint64(const QString&, bool)>& fileOrder,
                                 const std::function<SettingsBase(const QString&)>& held,
                                 const std::function<void(const SettingsJournalEntry&)>& apply,
                                 const std::function<void(const QList<SettingsJournalEntry>&)>& readStamps = {});
