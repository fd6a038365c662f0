#include "base/Settings.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMetaObject>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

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
//   takes) it copies the file to a file of its own, applies the changes to
//   the copy through a save file (written whole and synced to disk, or not
//   at all) and renames the copy over the settings file: the file is always
//   the old or the new one, whole. (The writer never opens the settings
//   file itself: readers of one file in one process share its keys.)
// - Every hand-over first puts the changes the file may not hold yet beside
//   it (a small journal, written and renamed without waiting for the disk,
//   so it outlives the process as soon as the hand-over returns); a new
//   start reads it back, and the writer drops it once the file holds all of
//   it.
// - The end of the application and of the process wait for the writer.
// There is one Settings, so this state lives beside it.
namespace {

using SettingsCopy = QList<std::pair<QString, QVariant>>;

struct SettingsChange {
    quint64 seq = 0;
    QVariant value;  // invalid: removed
};
using SettingsChanges = QHash<QString, SettingsChange>;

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
    QString file, journalFile;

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
    }
};

SettingsBehind& settingsBehind() {
    static SettingsBehind* b = new SettingsBehind;
    return *b;
}

// How long the writer waits for another process's write of the same file.
constexpr int kSettingsLockWaitMs = 5000;

// `changes` in the order they were made (a removal of a group after a
// value in it must come last).
QList<SettingsChanges::const_iterator> settingsChangesInOrder(const SettingsChanges& changes) {
    QList<SettingsChanges::const_iterator> order;
    order.reserve(changes.size());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) order.append(it);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
    return order;
}

// Writes `changes` over what the settings file holds now, under its lock
// file; true when it is on disk.
bool mergeSettingsChanges(const QString& file, const SettingsChanges& changes) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(kSettingsLockWaitMs)) return false;
    const QString next = file + QStringLiteral(".writing");
    QFile::remove(next);
    // A file that is there but cannot be copied is never replaced: the copy
    // would lack the keys this process did not change.
    if (QFile::exists(file) && !QFile::copy(file, next)) return false;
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
    if (ok) ok = std::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()) == 0;
    if (!ok) QFile::remove(next);
    return ok;
}

void settingsWriterLoop() {
    SettingsBehind& b = settingsBehind();
    for (;;) {
        SettingsChanges changes;
        quint64 upTo;
        QString file;
        {
            QMutexLocker g(&b.mutex);
            while (!b.due) b.wake.wait(&b.mutex);
            changes = std::move(*b.due);
            b.due.reset();
            upTo = b.dueUpTo;
            file = b.file;
            b.writing = true;
        }
        const bool ok = mergeSettingsChanges(file, changes);
        QMutexLocker g(&b.mutex);
        b.writing = false;
        b.lastOk = ok;
        if (ok) b.finishedWrite(upTo);
        b.wake.wakeAll();
    }
}

constexpr quint32 kSettingsJournalMagic = 0x54564a32;  // "TVJ2"
enum SettingsJournalTag : quint8 { journalRemoved, journalText, journalValue };

// A journal, in the order the changes were made: its key, then a removal,
// a text (its UTF-16 units as they are: the large values are texts, and
// they cost no copy but the write) or any other value through QDataStream.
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

std::optional<SettingsCopy> readSettingsJournal(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QDataStream ds(&f);
    ds.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, n = 0;
    ds >> magic >> n;
    if (ds.status() != QDataStream::Ok || magic != kSettingsJournalMagic) return std::nullopt;
    SettingsCopy out;
    for (quint32 i = 0; i < n; ++i) {
        QString key;
        quint8 tag = 0;
        ds >> key >> tag;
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
            ds >> value;
        } else if (tag != journalRemoved) {
            return std::nullopt;
        }
        if (ds.status() != QDataStream::Ok) return std::nullopt;
        out.append({key, value});
    }
    return out;
}

// Puts the journal at `path` without waiting for the disk: once written it
// outlives the process. Where no journal is left (the file holds all it
// held) it is made in place: one cut short can only be of a hand-over that
// had not returned, and the next start drops it as unreadable. Else the new
// one is written beside it and renamed over it, swapping old for new in one
// step (the new one's name is the process's own: another process using the
// same file may replace its journal at the same time). (Made in place, it
// also spares the file system the flush that replacing a file starts.)
bool putSettingsJournal(const QString& path, const SettingsChanges& changes, bool replace) {
    const QString temp =
        replace ? path + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid()) : path;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (replace ? QIODevice::Truncate : QIODevice::NewOnly);
    QFile f(temp);
    if (!f.open(mode)) {
        // The folder is made with the settings file's first write; the
        // journal may come first. A journal left by someone else is replaced.
        if (!replace && QFile::exists(path)) return putSettingsJournal(path, changes, true);
        if (!QDir().mkpath(QFileInfo(temp).absolutePath()) || !f.open(mode)) return false;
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
        ok = putSettingsJournal(b.journalFile, b.journal, b.journalFileUpTo != 0);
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
    QDeadlineTimer deadline(5000);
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
    qAddPostRoutine(flushSettingsNow);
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

}  // namespace

Settings& Settings::shared() {
    static Settings* instance = new Settings();
    return *instance;
}

Settings::Settings() : store_(QSettings::NativeFormat, QSettings::UserScope, "Tavinor", "Tavinor") {
    SettingsBehind& b = settingsBehind();
    b.file = store_.fileName();
    b.journalFile = b.file + QStringLiteral(".journal");
    // Changes a previous run handed over but did not see written.
    if (QFile::exists(b.journalFile)) {
        if (const auto changes = readSettingsJournal(b.journalFile)) {
            for (const auto& [key, value] : *changes) {
                if (value.isValid())
                    store_.setValue(key, value);
                else
                    store_.remove(key);
            }
            store_.sync();
            if (store_.status() == QSettings::NoError) QFile::remove(b.journalFile);
        } else {
            QFile::remove(b.journalFile);  // cut short before its rename: the file holds the rest
        }
    }
    store_.installEventFilter(new SettingsWriteRequests(&store_));
    std::thread(settingsWriterLoop).detach();
    // A process that ends without a quit (a test, a tool) ends after the
    // writer, never while it holds the library's file caches.
    std::atexit(flushSettingsNow);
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
