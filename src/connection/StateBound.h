#pragma once
// What a model of the switcher's state keeps of what a peer sends.
//
// The catalog's own ids (every id of ParamIds.h, and the few others the
// program reads) at every index a real switcher uses are always kept. Any
// other key (an id the program does not know, or a known id at an index
// beyond its scope) is an extra: a model keeps at most a fixed number of
// them, so a peer that invents endless new keys cannot grow it without bound.
// An extra past the cap is dropped and counted; the first drop of an id is
// logged once in the debug log (for the first `loggedIds` ids, then the rest
// only counts).
//
// Values are bounded too (ValueBudget): a value whose texts hold more than a
// fixed number of characters (far above any text a real switcher sends) is
// dropped, and the characters all values hold beyond a small allowance each
// (what the catalog's own values need) stay within a fixed sum; a value that
// would pass it is dropped while the state keeps the value it had. Drops are
// counted and logged once per id, as above.
//
// Used by the Mixer (on the main thread) and by the simulated switcher (on
// its own thread): one ExtraKeys per model, touched by one thread only.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "connection/Json.h"

namespace StateBound {

// The extra keys one model keeps at most, and the characters of those keys
// together (a peer's id may be as long as a frame).
inline constexpr int defaultMaxExtras = 256;
inline constexpr qint64 defaultMaxExtraChars = 64 * 1024;
// Characters of a peer's id kept to tell it apart from others in a model's
// tables (the drop logs, the cache of what an id is); a longer id is kept
// as its start and a hash of the whole. No id of a switcher comes near.
inline constexpr qsizetype keptIdChars = 80;
// `id` as such a table keeps it.
QString keptId(const QString& id);
// Distinct ids whose drop is logged; later ones are only counted.
inline constexpr int loggedIds = 64;

// True for an id of the catalog (a parameter, its list, the read-out and
// pushed ids) or another id the program reads ("auxTypeRange" ...).
bool knownId(const QString& id);

// True for the key of `id` at `index` (none: a key without index) that a
// real switcher uses: a known id without index when the catalog gives it
// none; an indexed id at an index within its scope (keys and MultiSource
// windows 0…7, downstream keys and players 0…3, colours and media 0…1,
// streams 0…2, the audio, microphone, output and ISO channels at a source
// id); an id pushed with an index at 0…99 or a source id.
bool ownKey(const QString& id, std::optional<qint64> index);

// The source ids a switcher names (inputs, microphones, colours, players,
// AUX, outputs and the fixed sources).
bool sourceId(qint64 id);

// Characters one value may hold, its texts together (each other value
// counts one). A switcher's longest texts, its lists of source ids and of
// clip names, stay far below.
inline constexpr qsizetype defaultMaxValueChars = 16384;
// Characters of each value that count as its own; only what a value holds
// beyond them counts against `defaultMaxExcessChars`.
inline constexpr qsizetype baseValueChars = 256;
// Characters all values together hold beyond `baseValueChars` each, at most.
inline constexpr qint64 defaultMaxExcessChars = 4 * 1024 * 1024;
// The characters of values[from…] as counted above.
qsizetype valueChars(const QList<JV>& values, qsizetype from = 0);

// Logs the first drop of each id once (the first `loggedIds` ids, then one
// line that the rest are only counted).
class DropLog {
public:
    explicit DropLog(QString category) : category_(std::move(category)) {}
    // Logs `what` followed by the id (cut short), unless `id` was logged.
    void note(const QString& id, const QString& what);

private:
    QString category_;
    QSet<QString> logged_;
    bool full_ = false;
};

}  // namespace StateBound

// The size of the values one model holds (see above).
class ValueBudget {
public:
    explicit ValueBudget(qsizetype maxValueChars = StateBound::defaultMaxValueChars,
                         qint64 maxExcessChars = StateBound::defaultMaxExcessChars,
                         QString category = QStringLiteral("mixer"));

    // Whether a value of `chars` characters may be stored under `key` (of
    // `id`): false for one past the size bound; counted and logged.
    bool fits(const QString& id, qsizetype chars);
    // For a value of `chars` characters (within the size bound) about to
    // replace what `key` holds: true when it may (it is then counted as
    // held); false when the characters held beyond the allowance would pass
    // the cap (counted as dropped, and the first drop of `id` logged).
    bool admit(const QString& id, const QString& key, qsizetype chars);
    // `key` holds a value of `chars` characters again (a change undone).
    void restore(const QString& key, qsizetype chars);
    // Whether any value counts beyond its allowance (admit is needed only
    // then, or for a value that is beyond it itself).
    bool holdsExcess() const { return !excessOf_.isEmpty(); }
    // The model was emptied.
    void clear() {
        excessOf_.clear();
        excess_ = 0;
    }

    qsizetype maxValueChars() const { return maxValue_; }
    qint64 maxExcessChars() const { return maxExcess_; }
    qint64 excess() const { return excess_; }
    qint64 dropped() const { return dropped_; }

private:
    qsizetype maxValue_;
    qint64 maxExcess_;
    QHash<QString, qsizetype> excessOf_;  // keys holding more than the allowance: how much more
    qint64 excess_ = 0;
    qint64 dropped_ = 0;
    StateBound::DropLog log_;
};

// The extras of one model: how many it holds, how many it dropped.
class ExtraKeys {
public:
    // `category`: the debug log's category of the drop lines.
    explicit ExtraKeys(int maxExtras = StateBound::defaultMaxExtras, QString category = QStringLiteral("mixer"),
                       qint64 maxChars = StateBound::defaultMaxExtraChars);

    // For an extra key (of `keyChars` characters) the model does not hold
    // yet: true when it may be stored (it then counts as held); false when
    // the cap of keys or of their characters is reached (it is counted as
    // dropped, and the first drop of `id` is logged).
    bool admit(const QString& id, qsizetype keyChars = 0);

    // The model was emptied: nothing is held any more. The drop count and
    // the ids already logged stay.
    void clear() {
        held_ = 0;
        heldChars_ = 0;
    }

    int maxExtras() const { return max_; }
    qint64 maxChars() const { return maxChars_; }
    int held() const { return held_; }
    qint64 heldChars() const { return heldChars_; }
    qint64 dropped() const { return dropped_; }

private:
    int max_;
    qint64 maxChars_;
    QString category_;
    int held_ = 0;
    qint64 heldChars_ = 0;
    qint64 dropped_ = 0;
    QSet<QString> logged_;
    bool loggedFull_ = false;
};
