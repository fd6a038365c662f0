#pragma once
// The journal of one process's settings changes: the changes the settings
// file may not hold yet, put beside it so that they outlive the process. Its
// format (written and read here), and how it is put on disk.
//
// Every change carries its stamp: when it was made (nanoseconds of the
// wall clock, never below a stamp its process has seen, so a process's
// stamps only grow). The settings file keeps the stamp of each key's value,
// so a change is written over the file's value only when it is newer.
//
// Every change of this version also carries its base: what it replaced, as
// its process held it (that value's stamp as the file gave it, and the
// digest of the value itself). A change whose base is what the file holds
// was made on top of that value and wins whatever the clocks say.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// What a change replaced, as its process held it.
struct SettingsBase {
    qint64 stamp = -1;  // the value's stamp as read (parseSettingsStamp; -1: none)
    QByteArray digest;  // settingsValueDigest of the value (of none for a key not held); empty: no base known
    bool known() const { return !digest.isEmpty(); }
    bool operator==(const SettingsBase&) const = default;
};

struct SettingsChange {
    quint64 seq = 0;   // this process's count of changes: their order here
    qint64 stamp = 0;  // when it was made (see above)
    QVariant value;    // invalid: removed
    SettingsBase base;
};
using SettingsChanges = QHash<QString, SettingsChange>;

// One change read back from a journal.
struct SettingsJournalEntry {
    QString key;
    QVariant value;  // invalid: removed
    qint64 stamp = 0;
    SettingsBase base;  // not known for a journal of an earlier version
};

// `changes` in the order they were made (a removal of a group after a
// value in it must come last).
QList<SettingsChanges::const_iterator> settingsChangesInOrder(const SettingsChanges& changes);

// Puts the journal at `path` without waiting for the disk (see the .cpp);
// `replace`: a journal of this process may be there. It holds at most
// `maxBytes`, what a start reads: a change that would make it larger is
// left out of it (`leftOut` counts them).
bool putSettingsJournal(const QString& path, const SettingsChanges& changes, bool replace, qint64 maxBytes,
                        qsizetype* leftOut);

// A journal as written above (or by the earlier format, whose changes carry
// the journal's time as their stamp), in the order the changes were made;
// none when it does not read whole (larger than `maxBytes`, cut short, a
// type or nesting it never holds). Stamps come as they are written, beyond
// sense or not (see believedSettingsStamp). `openError`, when given, is
// set to why the file could not be opened (empty: it was opened, and a
// failure lies in what it holds).
std::optional<QList<SettingsJournalEntry>> readSettingsJournal(const QString& path, qint64 maxBytes,
                                                               QString* openError = nullptr);
