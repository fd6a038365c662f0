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
// Used by the Mixer (on the main thread) and by the simulated switcher (on
// its own thread): one ExtraKeys per model, touched by one thread only.

#include <QSet>
#include <QString>
#include <optional>

namespace StateBound {

// The extra keys one model keeps at most.
inline constexpr int defaultMaxExtras = 256;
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

}  // namespace StateBound

// The extras of one model: how many it holds, how many it dropped.
class ExtraKeys {
public:
    // `category`: the debug log's category of the drop lines.
    explicit ExtraKeys(int maxExtras = StateBound::defaultMaxExtras, QString category = QStringLiteral("mixer"));

    // For an extra key the model does not hold yet: true when it may be
    // stored (it then counts as held); false when the cap is reached (it is
    // counted as dropped, and the first drop of `id` is logged).
    bool admit(const QString& id);

    // The model was emptied: nothing is held any more. The drop count and
    // the ids already logged stay.
    void clear() { held_ = 0; }

    int maxExtras() const { return max_; }
    int held() const { return held_; }
    qint64 dropped() const { return dropped_; }

private:
    int max_;
    QString category_;
    int held_ = 0;
    qint64 dropped_ = 0;
    QSet<QString> logged_;
    bool loggedFull_ = false;
};
