#include "base/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "base/L10n.h"
#include "base/SettingsJournal.h"
#include "base/SettingsTakeIn.h"
#include "base/SettingsWriter.h"

// The typed face of the settings. The values live in a map of the store's
// own, read once from the settings file at start; every change goes to the
// map and is handed to the writer (SettingsWriter.cpp), which puts it on disk
// through this process's journal (SettingsJournal.cpp). A start takes in the
// journals of ended processes (SettingsTakeIn.cpp).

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

namespace {

// The settings file a store of this user reads first (where the library
// puts it), found without reading it.
QString settingsMainFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : QFileInfo(base + QStringLiteral("/Tavinor/Tavinor.conf")).absoluteFilePath();
}

}  // namespace

Settings::Settings() {
    SettingsBehind& b = settingsBehind();
    qint64 aheadMs;
    {
        QMutexLocker g(&b.mutex);
        aheadMs = b.timing.stampAheadMs;
    }
    const qint64 now = settingsClockNow();
    QHash<QString, qint64> held;       // key -> its stamp as read (beyond sense or not; the base of its next change)
    QHash<QString, QVariant> digests;  // under their full keys
    const QString stampGroup = QLatin1String(kSettingsStampGroup) + u'/';
    const QString digestGroup = QLatin1String(kSettingsDigestGroup) + u'/';
    // A stamp or a digest read; false for any other key.
    auto takeOrder = [&](const QString& key, const QVariant& value) {
        if (key.startsWith(stampGroup)) {
            const qint64 raw = parseSettingsStamp(value);
            if (raw != -1) held.insert(key.mid(stampGroup.size()), raw);
            return true;
        }
        if (key.startsWith(digestGroup)) {
            digests.insert(key, value);
            return true;
        }
        return false;
    };
    // The main file's text and where its stamp group lies, when the group
    // is beyond its bound: only the stamps of the keys in use are read.
    SettingsStampGroupScan scan;
    const QString main = settingsMainFile();
    QFile mainFile(main);      // open until the journals are taken in
    QSet<QString> stampsRead;  // the keys whose stamps were looked for
    QString fileName;
    std::optional<QSettings> whole;  // the file read whole, until the journals are taken in
    {
        // Values, stamps and digests of `file`, over those read before; its
        // digests only when `digestsToo` (else each is looked up in it when
        // a journal names its key: one beside every key, they would cost a
        // third of a large file's start).
        auto take = [&](const QSettings& file, bool digestsToo) {
            for (const QString& key : file.allKeys()) {
                if (!digestsToo && key.startsWith(digestGroup)) continue;
                QVariant value = file.value(key);  // once: a look-up is dear over half a million keys
                if (!takeOrder(key, value) && settingsKeyStorable(key)) values_.insert(key, std::move(value));
            }
        };
        // The stamp group beyond its bound is not read whole (the library
        // would take seconds over a junk group of a million keys): the main
        // file is read without it, its fallbacks as they are, then the
        // group's stamps and digests of the keys in use (and of the keys of
        // the journals taken in, below).
        if (!main.isEmpty() && mainFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            scan = scanSettingsStampGroup(mainFile);
        if (scan.withinBound()) {
            // The file as the library reads it (a fallback file of the folder
            // or the system included), once; kept until the journals are
            // taken in, for the digests of their keys.
            whole.emplace(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavinor"),
                          QStringLiteral("Tavinor"));
            take(*whole, false);
            fileName = whole->fileName();
        } else {
            logSettingsLine(QStringLiteral("settings stamp group of %1 entries beyond its bound, only the stamps of "
                                           "the keys in use read: %2")
                                .arg(scan.entries)
                                .arg(main));
            // The library's order: the system's files, the user's file of
            // the folder, then the main file.
            QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Tavinor"),
                             QStringLiteral("Tavinor"));
            take(system, true);
            QSettings folder(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavinor"));
            folder.setFallbacksEnabled(false);
            take(folder, true);
            // Read without the group through a copy, made a piece at a time
            // (the group is never held); a copy not written whole (a full
            // temporary folder) would lose keys: then the file is read
            // whole, slow as that is.
            QTemporaryFile copy;
            if (copy.open() &&
                scan.copyWithout(mainFile, [&](const char* d, qint64 n) { return copy.write(d, n) == n; }) &&
                copy.flush()) {
                QSettings own(copy.fileName(), QSettings::IniFormat);
                take(own, true);
            } else {
                QSettings own(main, QSettings::IniFormat);
                take(own, true);
            }
            stampsRead = settingsKeysHeld(values_.keys());
            const QHash<QString, QVariant> entries = scan.stampsOf(mainFile, stampsRead);
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) takeOrder(it.key(), *it);
            fileName = main;
        }
        if (scan.withinBound()) mainFile.close();  // else read again for the journals' keys
    }
    // The newest stamp read (one ahead of the clock as given when the file
    // was written): this process's changes are stamped later.
    const qint64 fileTime = settingsFileTime(fileName, now);
    auto newest = [&] {
        qint64 newest = 0;
        for (const qint64 raw : std::as_const(held))
            newest = std::max(newest, orderedSettingsStamp(believedSettingsStamp(raw, now, aheadMs), now, fileTime));
        return newest;
    };
    {
        const qint64 top = newest();
        QMutexLocker g(&b.mutex);
        b.settings = this;
        b.file = fileName;
        b.heldStamps = std::exchange(held, {});
        b.sawStamp(top);
        // This process's own journal name and its lifetime lock, when the
        // folder exists (else with the first journal).
        if (!ensureOwnSettingsLock(b))
            b.journalFile = b.file + QStringLiteral(".journal-") + QString::number(QCoreApplication::applicationPid());
    }
    {
        // A journal's key the file does not hold may have a stamp there (its
        // removal): read before the journal's changes are weighed.
        std::function<void(const QList<SettingsJournalEntry>&)> readStamps;
        if (!scan.withinBound()) {
            readStamps = [&](const QList<SettingsJournalEntry>& entries) {
                QSet<QString> keys;
                for (const SettingsJournalEntry& e : entries)
                    if (!stampsRead.contains(e.key)) keys.insert(e.key);
                if (keys.isEmpty()) return;
                stampsRead.unite(keys);
                const QHash<QString, QVariant> found = scan.stampsOf(mainFile, keys);
                for (auto it = found.cbegin(); it != found.cend(); ++it) takeOrder(it.key(), *it);
                const qint64 top = newest();
                QMutexLocker g(&b.mutex);
                for (auto it = held.cbegin(); it != held.cend(); ++it)
                    if (!b.heldStamps.contains(it.key())) b.heldStamps.insert(it.key(), *it);
                held.clear();
                b.sawStamp(top);
            };
        }
        QMutexLocker guard(&lock_);
        takeInEndedSettingsJournals(
            // Where the file's value of `key` stands in this process's order,
            // for a change not made on top of it (settingsFileOrder): weighed
            // only for the keys of the journals.
            [&](const QString& key, bool based) {
                qint64 raw;
                {
                    QMutexLocker g(&b.mutex);
                    raw = b.heldStamps.value(key, -1);
                }
                const QString digestKey = digestGroup + key;
                const auto digest = digests.constFind(digestKey);
                return settingsFileOrder(raw,
                                         digest != digests.cend() ? *digest
                                         : whole                  ? whole->value(digestKey)
                                                                  : QVariant(),
                                         values_.value(key), based, now,
                                         fileTime, aheadMs);
            },
            [this](const QString& key) {
                SettingsBehind& b = settingsBehind();
                QMutexLocker g(&b.mutex);
                return SettingsBase{b.heldStamps.value(key, -1), settingsValueDigest(values_.value(key))};
            },
            [this](const SettingsJournalEntry& e) {
                const QVariant was = values_.value(e.key);
                if (e.value.isValid())
                    values_.insert(e.key, e.value);
                else
                    removeValues(e.key);
                noteSettingsChange(e.key, e.value, was, e.stamp);
            },
            readStamps);
    }
    whole.reset();
    mainFile.close();
    {
        // What writers that ended mid-write left, when no one writes now
        // (never waited for: else the first write removes it).
        QLockFile writeLock(b.file + QStringLiteral(".lock"));
        if (writeLock.tryLock(0)) sweepSettingsCopies(settingsWriteTarget(b.file));
    }
    startSettingsWriter();
    bool taken;
    {
        QMutexLocker g(&b.mutex);
        taken = b.changes != 0;
        if (taken) b.journalDirty = true;
    }
    if (taken && handOverSettings()) {
        // This process's journal holds every change taken in, each with what
        // it was made on top of: the journals they came from go at once, so
        // that no earlier version (which knows no bases) applies them again
        // over later changes after this process ended.
        QMutexLocker g(&b.mutex);
        if (b.journalFileUpTo == b.changes && b.journalLeftOutUpTo == 0) b.dropAdopted(b.changes);
    }
    // A process that ends without a quit (a test, a tool) ends after the
    // writer, never while it holds the library's file caches.
    std::atexit(endSettingsNow);
    hookSettingsQuit();
}

// Under `lock_`: `key` and every key below it ("key/…"), as the file's
// format removes a key.
void Settings::removeValues(const QString& key) {
    values_.remove(key);
    const QString below = key + u'/';
    values_.removeIf([&](const auto& it) { return it.key().startsWith(below); });
}

QVariant Settings::read(const QString& key) const {
    QMutexLocker guard(&lock_);
    return values_.value(key);
}

// A key that names nothing, or the stamp group (or a key in it), is never
// stored: a change of it could write the stamps themselves. The next sync()
// or kept() says so.
static bool settingsKeyRefused(const QString& key) {
    if (settingsKeyStorable(key)) return false;
    {
        SettingsBehind& b = settingsBehind();
        QMutexLocker g(&b.mutex);
        b.refusedUntold = true;
    }
    logSettingsLine(QStringLiteral("settings key refused (it names the stamp group or nothing): ") + key);
    return true;
}

void Settings::write(const QString& key, const QVariant& value) {
    if (settingsKeyRefused(key)) return;
    {
        QMutexLocker guard(&lock_);
        noteSettingsChange(key, value, values_.value(key));
        values_.insert(key, value);
    }
    scheduleSettingsHandOver(this);
    emit changed(key);
}

bool Settings::contains(const QString& key) const {
    QMutexLocker guard(&lock_);
    return values_.contains(key);
}

void Settings::remove(const QString& key) {
    if (settingsKeyRefused(key)) return;
    {
        QMutexLocker guard(&lock_);
        noteSettingsChange(key, QVariant(), values_.value(key));
        removeValues(key);
    }
    scheduleSettingsHandOver(this);
    emit changed(key);
}

void Settings::clear() {
    QStringList keys;
    {
        QMutexLocker guard(&lock_);
        keys = values_.keys();
        for (const auto& k : keys) noteSettingsChange(k, QVariant(), values_.value(k));
        values_.clear();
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
    const bool refused = std::exchange(b.refusedUntold, false);
    return journalOk && b.lastOk && !refused;
}

bool Settings::kept() {
    hookSettingsQuit();
    const bool ok = handOverSettings();
    SettingsBehind& b = settingsBehind();
    QMutexLocker g(&b.mutex);
    return !std::exchange(b.refusedUntold, false) && ok;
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
        case SettingsProblem::tooLarge:
            why = L10n::tr("Eine Änderung ist größer, als sich sicher zurücklegen lässt.");
            break;
    }
    return L10n::trFormat("Einstellungen können nicht gespeichert werden: {0}", why);
}

QString Settings::writeProblemText() const { return problemText(writeProblem()); }
