#pragma once
// MixerFace: what a view needs of the Mixer, and all a view includes of it.
//
// The switcher's state as the Mixer mirrors it (state key -> values without
// the index; the key of an indexed parameter is its id, "#" and the index),
// the published fields, the readers derived from the state, the writes a
// control makes and the signals that tell what changed. The Mixer itself
// (Mixer.h: its construction, its link, the read-out, the edit layer's
// plumbing) derives from it; a view, a card or a test that only reads and
// sets values includes this header and takes a `MixerFace&`.
//
// A publish tells which keys changed: while `stateChanged` or `draftChanged`
// is being emitted, `changedKeys` holds the keys whose `val` may read
// differently now, or `allKeysChanged` says that any key may (the state
// emptied for a new connection). Main thread only.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringView>
#include <optional>

#include "connection/Catalog.h"
#include "connection/Link.h"
#include "connection/Wire.h"

class LogBook;
class MeterHub;
class MixerOverlay;

class MixerFace : public QObject {
    Q_OBJECT
public:
    using State = QHash<QString, QList<JV>>;

    // The keys one publish reports, read like a set.
    class KeySet {
    public:
        KeySet() = default;
        bool contains(const QString& key) const { return keys_.contains(key); }
        qsizetype size() const { return keys_.size(); }
        bool isEmpty() const { return keys_.isEmpty(); }
        State::key_iterator begin() const { return keys_.keyBegin(); }
        State::key_iterator end() const { return keys_.keyEnd(); }

        // The keys of `keys`; its values are not read. A received batch
        // hands over its own table of new values, so reporting its keys
        // costs nothing more.
        explicit KeySet(State keys) : keys_(std::move(keys)) {}
        static KeySet of(const QString& key) { return KeySet(State{{key, {}}}); }

    private:
        State keys_;
    };

    // One switcher macro.
    struct Macro {
        int id = 0;
        QString name;
        QString note;
        bool running = false;
        friend bool operator==(const Macro&, const Macro&) = default;
    };

    static constexpr int longestName = 24;
    static constexpr int maxInputs = 40;
    static constexpr int maxSourceList = 64;

    ~MixerFace() override;

    // --- Published fields -------------------------------------------------
    const State& state() const { return state_; }
    const LinkState& link() const { return link_; }
    bool synced() const { return synced_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const QString& address() const { return address_; }
    const QMap<int, QString>& names() const { return names_; }
    const QList<int>& buttonMap() const { return buttonMap_; }
    bool simulated() const { return simulated_; }

    // --- What the publish being emitted changed ----------------------------
    // Valid only while `stateChanged` or `draftChanged` is being emitted;
    // empty and false at any other time. With `allKeysChanged` true,
    // `changedKeys` is empty and every key counts as changed.
    const KeySet& changedKeys() const { return changed_.keys; }
    bool allKeysChanged() const { return changed_.all; }
    bool keyChanged(const QString& key) const { return changed_.all || changed_.keys.contains(key); }

    // --- Owned parts ------------------------------------------------------
    virtual LogBook& log() = 0;
    virtual const LogBook& log() const = 0;
    virtual MeterHub& meters() = 0;
    virtual const MeterHub& meters() const = 0;

    // --- Reading and writing ----------------------------------------------
    static QString key(const QString& id, std::optional<int> index = std::nullopt);

    // Through the edit layer (MixerOverlay) where one covers `id`.
    QList<JV> val(const QString& id, std::optional<int> index = std::nullopt) const;
    // Writes are optimistic: `set` stores at once and holds the key for a
    // moment against stale echoes. `live`: through the link's newest-value
    // path (coalesced per key, not logged); otherwise ordered and logged,
    // withdrawing a value of the same key still waiting on the newest-value
    // path.
    virtual void set(const QString& id, std::optional<int> index, const QList<JV>& values, bool live = false) = 0;
    void toggle(const QString& id, std::optional<int> index = std::nullopt);
    // Writes one entry of a switcher table like `set` (ordered, logged,
    // held), then reads that entry back once, unlogged, when the timing's
    // entry re-read time (`cameraRereadMs`) has passed, so the switcher's own
    // answer replaces what was written. A mixer gone by then reads nothing.
    virtual void setAndReadBack(const QString& id, int index, const QList<JV>& values) = 0;
    virtual void fire(const QString& id, const QList<JV>& values, const QList<Cmd>& refresh) = 0;
    virtual void sendRaw(const Cmd& cmd) = 0;
    virtual void cut() = 0;
    virtual void autoTransition() = 0;  // the "auto" transition

    // --- Connection and read-out ------------------------------------------
    virtual void connect(const QString& address) = 0;
    virtual void disconnect() = 0;
    virtual void connectSimulator() = 0;
    virtual void sync() = 0;  // reads everything again
    virtual void setLastError(const std::optional<QString>& text) = 0;

    // --- Input names and button order (`names`, `buttonMap`) ---------------
    virtual void setName(int id, const QString& name) = 0;
    virtual void setSlot(int position, int source) = 0;
    virtual void resetInputLayout() = 0;

    // --- The edit layer over `state` ---------------------------------------
    // Null: none. Not owned: its owner sets it while it holds nothing yet and
    // removes it before it goes; setting or removing it publishes nothing.
    MixerOverlay* overlay() const { return overlay_; }
    void setOverlay(MixerOverlay* overlay) { overlay_ = overlay; }
    // The layer changed what `val` reads for `keys`: published as
    // `draftChanged`.
    virtual void overlayChanged(KeySet keys) = 0;

    // --- Derived readers (computed from `state` on every read) -------------
    QList<int> indices(Scope scope) const;
    QList<int> rawInputs() const;
    QList<int> inputs() const;
    QList<Macro> macros() const;
    bool recording() const;
    QString deviceTitle() const;
    QList<int> liveStates() const;

signals:
    // `state` changed: once per received batch that changed something, once
    // per `set` that reached the state (also with unchanged values), once when
    // a new connection empties it. See `changedKeys`.
    void stateChanged();
    void linkChanged();
    void syncedChanged();
    void lastErrorChanged();
    void addressChanged();
    void namesChanged();
    void buttonMapChanged();
    void simulatedChanged();
    // The edit layer changed what `val` reads (a write it took, or the
    // layer's own change). See `changedKeys`.
    void draftChanged();
    // Emitted by `cut` and `autoTransition` before the command goes to the
    // link and after it went, connected or not.
    void transitionStarting();
    void transitionEnded();

protected:
    explicit MixerFace(QObject* parent = nullptr);

    // The keys one publish reports.
    struct Change {
        KeySet keys;
        bool all = false;
    };
    static std::optional<int> decimalInt(QStringView text);
    int count(const QString& id, int fallback, int limit) const;
    QList<int> sourceList(const QString& id) const;

    State state_;
    LinkState link_;
    bool synced_ = false;
    std::optional<QString> lastError_;
    QString address_;
    QMap<int, QString> names_;
    QList<int> buttonMap_;
    bool simulated_ = false;
    MixerOverlay* overlay_ = nullptr;
    Change changed_;
};
