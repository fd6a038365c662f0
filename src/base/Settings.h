#pragma once
// Settings: the one typed wrapper over the user's settings store.
// Keys are plain ("address", "lang", "buttonMap" ...) and declared once with
// their type and default (Setting); every store reads and writes through here;
// `changed` fires after a write with the key written.
// Tests get an isolated store because the test main points XDG_CONFIG_HOME at a
// fresh temporary folder before anything is created.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "base/Setting.h"

// How long the settings writer waits, with these defaults; tests pass
// shorter ones (Settings::setTiming).
struct SettingsTiming {
    int lockWaitMs = 2000;  // the longest wait for the settings file's lock, per write
    int retryMs = 1000;     // a write that failed is tried again after this
    int endWaitMs = 5000;   // the end of the application waits this long at most for the writer
    // A journal larger than this is not read (kept aside for inspection);
    // none is written larger (a change that would make it so is left out of
    // it, and kept() says so).
    qint64 journalMaxBytes = 64 * 1024 * 1024;
    // A stamp read from the file or a journal further ahead of this
    // process's clock than this is not believed (taken as older than any
    // change made now); one ahead by less counts as given no later than
    // this process read it (see SettingsWriter.cpp).
    qint64 stampAheadMs = 24LL * 3600 * 1000;
    // The stamp of a key the file no longer holds (its removal) is kept this
    // long, so that an older change of the key in a journal not yet taken in
    // cannot bring it back; then it is dropped when the file is written.
    qint64 removalStampKeepMs = 30LL * 24 * 3600 * 1000;
};

// Why settings cannot be written (none: the last write succeeded); tooLarge:
// a change not yet in the file is larger than the journal may hold.
enum class SettingsProblem { none, readOnly, full, locked, failed, tooLarge };

class Settings : public QObject {
    Q_OBJECT
public:
    static Settings& shared();

    bool contains(const QString& key) const;
    void remove(const QString& key);
    void clear();  // removes every key (tests)

    QString text(const QString& key, const QString& fallback = {}) const;
    void setText(const QString& key, const QString& value);

    double number(const QString& key, double fallback = 0) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    void setNumber(const QString& key, double value);
    void setInteger(const QString& key, qint64 value);

    bool flag(const QString& key, bool fallback = false) const;
    void setFlag(const QString& key, bool value);

    QList<qint64> numbers(const QString& key) const;  // empty when absent or any element is no integer
    void setNumbers(const QString& key, const QList<qint64>& values);

    QByteArray data(const QString& key) const;  // empty when absent
    void setData(const QString& key, const QByteArray& value);

    // Through a declaration: its key, its type, its default.
    QString get(const Setting<QString>& s) const { return text(s.key, s.fallback); }
    bool get(const Setting<bool>& s) const { return flag(s.key, s.fallback); }
    double get(const Setting<double>& s) const { return number(s.key, s.fallback); }
    qint64 get(const Setting<qint64>& s) const { return integer(s.key, s.fallback); }
    QByteArray get(const Setting<QByteArray>& s) const { return contains(s.key) ? data(s.key) : s.fallback; }
    QList<qint64> get(const Setting<QList<qint64>>& s) const { return contains(s.key) ? numbers(s.key) : s.fallback; }
    void set(const Setting<QString>& s, const QString& value) { setText(s.key, value); }
    void set(const Setting<bool>& s, bool value) { setFlag(s.key, value); }
    void set(const Setting<double>& s, double value) { setNumber(s.key, value); }
    void set(const Setting<qint64>& s, qint64 value) { setInteger(s.key, value); }
    void set(const Setting<QByteArray>& s, const QByteArray& value) { setData(s.key, value); }
    void set(const Setting<QList<qint64>>& s, const QList<qint64>& values) { setNumbers(s.key, values); }

    // Hands every change to the writer thread and returns without waiting
    // for the disk. The writer writes the changed keys over what the file
    // holds then (another process may write other keys of it meanwhile; a
    // key whose value in the file was changed later than here stays) and
    // syncs it (through a copy renamed over the old file, so a crash
    // mid-write leaves the old file). The changes the file may not hold yet
    // are put beside it first (a journal the next start reads back), so a
    // process that ends right after the call loses nothing. Changes are
    // handed over by themselves on the next turn of the event loop too, and
    // the end of the application and of the process wait for the writer.
    // False when the journal could not be written or the writer's last
    // write failed, and once after a change that was refused (a key that
    // names nothing or the stamp group; never stored): the first sync() or
    // kept() after it is false.
    bool sync();
    // Hands every change over as sync() does; true when none of them can be
    // lost: each is in the file or in this process's journal, which the next
    // start reads back (a file another program holds locked is written
    // then). False when the journal could not be written either, or could
    // not take a change (larger than the next start reads: writeProblem()
    // says tooLarge until the file holds it), and once after a refused
    // change, as sync().
    bool kept();
    QString fileName() const;
    // This process's journal (it exists while the file may lack changes of
    // this process). Journals of other processes sit beside it, each named
    // with its process id and guarded by a lock file its owner holds for its
    // lifetime; a start applies the journals whose owner has ended (each
    // change only over an older value of its key).
    QString journalFileName() const;

    // Why the changes cannot be written now; none once a write succeeded.
    SettingsProblem writeProblem() const;
    // The operator's text for it ("Einstellungen können nicht gespeichert
    // werden: …", translated); empty while writing works.
    QString writeProblemText() const;
    static QString problemText(SettingsProblem problem);

    // Set before the first use of shared() (the start reads it); later calls
    // apply to the next write.
    static void setTiming(const SettingsTiming& timing);
    static SettingsTiming timing();
    // Where the writer reports a problem (once per episode) and its end, for
    // the debug log; lines noted before a sink is set are handed to it then.
    static void setLogSink(std::function<void(const QString& line)> sink);

signals:
    void changed(const QString& key);
    // writeProblem() changed (on the main thread).
    void writeProblemChanged();

private:
    Settings();
    QVariant read(const QString& key) const;
    void write(const QString& key, const QVariant& value);
    void removeValues(const QString& key);

    mutable QMutex lock_;
    QHash<QString, QVariant> values_;  // every key's value, read once from the file at start
};
