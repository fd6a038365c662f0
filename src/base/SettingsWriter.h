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
#include "base/SettingsDigest.h"
#include "base/SettingsIniScan.h"
#include "base/SettingsJournal.h"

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
    // The stamp of each key's value as this process holds it: as the file
    // gave it at start (parseSettingsStamp, beyond sense or not), or the
    // stamp of this process's change of it. With the digest of the value,
    // the base of the key's next change.
    QHash<QString, qint64> heldStamps;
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
    qint64 diskRoomForTests = -1;  // see setSettingsDiskRoomForTests
    std::function<void(const QString&)> logSink;
    QStringList unlogged;  // lines noted before a sink was set
    Settings* settings = nullptr;

    // Under `mutex`: the file holds every change up to `upTo`.
    void finishedWrite(quint64 upTo);
    // Under `mutex`: drops the journals taken in whose changes up to `upTo`
    // are held elsewhere (with their owners' lock files).
    void dropAdopted(quint64 upTo);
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

// Notes a change for the journal, with its stamp (0: made now) and its base:
// `held`, the value it replaces as the store holds it, with its held stamp
// (SettingsBehind::heldStamps); a change that replaces one the file may not
// hold yet keeps that one's base (together they were made on top of it).
// Returns the change's stamp. The store's lock is held, so changes are
// counted in the order the store made them.
qint64 noteSettingsChange(const QString& key, const QVariant& value, const QVariant& held, qint64 stamp = 0);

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
// Tests: each write of the settings file may put at most `bytes` on the
// disk from now on, as a disk with that much room would take (below 0: the
// disk's own room).
void setSettingsDiskRoomForTests(qint64 bytes);
