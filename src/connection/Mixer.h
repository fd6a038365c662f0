#pragma once
// Mixer: the one live model of the switcher and the only road to it.
//
// `state` mirrors the switcher: state key -> values without the index. The key
// of an unindexed parameter is its id ("pgmIndex"); of an indexed one the id,
// "#" and the index ("multiSourceWindowSize#2"). Writes are optimistic: `set`
// stores at once and holds the key for a moment against stale echoes. Every
// batch the link delivers passes through `apply`, which publishes at most once.
//
// A publish tells which keys changed: while `stateChanged` or `draftChanged`
// is being emitted, `changedKeys` holds the keys whose `val` may read
// differently now, or `allKeysChanged` says that any key may (the state emptied
// for a new connection). MixerBinding dispatches on it, so a control bound to
// one key refreshes only when that key changed.
//
// An edit layer (MixerOverlay) may lie over `state`: `val` and `set` go
// through it for the ids it covers, and what it changes is published as
// `draftChanged`. The mixer holds no edits of its own.
//
// Main thread only. Every callback, timer tick and delayed step holds the
// Mixer weakly and does nothing once it is gone.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/Setting.h"
#include "connection/CameraProto.h"
#include "connection/Catalog.h"
#include "connection/Link.h"
#include "connection/ProcessActivity.h"
#include "connection/StateBound.h"
#include "connection/Wire.h"

// Held by pointer: a file that reaches into them includes their headers.
class LinkPort;
class LogBook;
class MeterHub;
class MixerOverlay;
class QTimer;

// The mixer's settings, declared once.
namespace MixerSettings {
inline const Setting<QString> address{QStringLiteral("address")};            // the switcher's host, "" none
inline const Setting<QByteArray> inputNames{QStringLiteral("inputNames")};   // JSON object: input id -> name
inline const Setting<QList<qint64>> buttonMap{QStringLiteral("buttonMap")};  // the panel's order of inputs
}  // namespace MixerSettings

// Every fixed time of the mixer, in milliseconds.
struct MixerTiming {
    int holdMs = 500;            // echo hold after a write
    int refreshFirstMs = 250;    // first re-read after `fire`
    int refreshSecondMs = 1200;  // second re-read after `fire`
    int secondWaveMs = 600;      // read-out: second wave after the first
    int thirdWaveMs = 1000;      // read-out: marked complete after the second
    int pollMs = 2500;           // status poll interval
    int meterMs = 200;           // meter request interval
    int cameraRereadMs = 800;    // re-read of a camera entry
};

class Mixer final : public QObject {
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

    // What the mixer is built from. Everything left empty takes the real part.
    struct Deps {
        Deps();
        ~Deps();
        Deps(Deps&&) noexcept;
        Deps& operator=(Deps&&) noexcept;

        std::unique_ptr<LinkPort> link;  // null: a real DuRazizaLink
        MixerTiming timing;
        std::function<qint64()> clockMs;  // monotonic milliseconds; null: steady clock
        quint16 simulatorPort = 19110;    // 0: any free port (tests)
        // Simulator control, handed in by the application. `startSimulator`
        // returns the port the simulator listens on (0: the port asked for);
        // null: `connectSimulator` connects to a simulator already serving.
        std::function<quint16(quint16 port)> startSimulator;
        std::function<void()> stopSimulator;
        // Keys outside the catalog's own (see StateBound) that `state` keeps
        // at most; received ones past it are dropped.
        int maxExtraKeys = StateBound::defaultMaxExtras;

        // The real parts, with the simulator port from the environment.
        static Deps fromEnvironment();
    };

    static constexpr int longestName = 24;
    static constexpr int maxInputs = 40;
    static constexpr int maxSourceList = 64;

    explicit Mixer(QObject* parent = nullptr);
    explicit Mixer(Deps deps, QObject* parent = nullptr);
    ~Mixer() override;

    // --- Published fields -------------------------------------------------
    const State& state() const { return state_; }
    const LinkState& link() const { return link_; }
    bool synced() const { return synced_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& text);
    const QString& address() const { return address_; }
    const QMap<int, QString>& names() const { return names_; }
    const QList<int>& buttonMap() const { return buttonMap_; }
    bool simulated() const { return simulated_; }

    // --- The edit layer over `state` ---------------------------------------
    // Null: none. Not owned: its owner sets it while it holds nothing yet and
    // removes it before it goes; setting or removing it publishes nothing.
    MixerOverlay* overlay() const { return overlay_; }
    void setOverlay(MixerOverlay* overlay) { overlay_ = overlay; }
    // The layer changed what `val` reads for `keys`: published as
    // `draftChanged`.
    void overlayChanged(KeySet keys);

    // --- What the publish being emitted changed ----------------------------
    // Valid only while `stateChanged` or `draftChanged` is being emitted;
    // empty and false at any other time. With `allKeysChanged` true,
    // `changedKeys` is empty and every key counts as changed.
    const KeySet& changedKeys() const { return changed_.keys; }
    bool allKeysChanged() const { return changed_.all; }
    bool keyChanged(const QString& key) const { return changed_.all || changed_.keys.contains(key); }

    // --- Owned parts ------------------------------------------------------
    LogBook& log() { return *log_; }
    const LogBook& log() const { return *log_; }
    MeterHub& meters() { return *meters_; }
    const MeterHub& meters() const { return *meters_; }
    LinkPort& conn() { return *conn_; }
    const QHash<QString, qint64>& hold() const { return hold_; }  // key -> until (clock ms)
    int syncToken() const { return syncToken_; }
    const ProcessActivity& activity() const { return activity_; }
    const MixerTiming& timing() const { return timing_; }
    // The keys outside the catalog's own that `state` holds, and how many
    // received ones were dropped past the cap.
    const ExtraKeys& extraKeys() const { return extras_; }
    qint64 nowMs() const;

    // --- Reading and writing ----------------------------------------------
    static QString key(const QString& id, std::optional<int> index = std::nullopt);

    QList<JV> val(const QString& id, std::optional<int> index = std::nullopt) const;
    // `live`: through the link's newest-value path (coalesced per key, not
    // logged); otherwise ordered and logged, withdrawing a value of the same
    // key still waiting on the newest-value path.
    void set(const QString& id, std::optional<int> index, const QList<JV>& values, bool live = false);
    void toggle(const QString& id, std::optional<int> index = std::nullopt);
    void fire(const QString& id, const QList<JV>& values, const QList<Cmd>& refresh);
    void sendRaw(const Cmd& cmd);
    void cut();
    void autoTransition();  // the "auto" transition

    // --- Connection and read-out ------------------------------------------
    void connect(const QString& address);
    void disconnect();
    void connectSimulator();
    void sync();

    // --- Derived readers (computed from `state` on every read) -------------
    QList<int> indices(Scope scope) const;
    QList<int> rawInputs() const;
    QList<int> inputs() const;
    QList<Macro> macros() const;
    bool recording() const;
    QString deviceTitle() const;
    QList<int> liveStates() const;

    // --- Names, button order, camera table ---------------------------------
    void setName(int id, const QString& name);
    void setSlot(int position, int source);
    void resetInputLayout();
    bool setSwitcherCamera(int slot, const QString& ip, CameraProto proto);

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

private:
    // What the receive path needs to know of an id.
    enum IdFlag : quint8 {
        Meterish = 0x01,       // contains "meter" in any case
        SwitcherError = 0x02,  // "error", "parse_error"
        Message = 0x04,
        Alarm = 0x08,  // "recordAlarm", "ISORecordStartError", "diskFormatError"
        AudioMeter = 0x10,
        Indexed = 0x20,   // first value is an index
        PlainLog = 0x40,  // its log line keeps its parts (LogText::keepsParts)
    };
    static constexpr qsizetype maxCachedIds = 4096;
    quint8 idFlags(const QString& id);

    // The keys one publish reports.
    struct Change {
        KeySet keys;
        bool all = false;
    };
    static Change changeOf(const QString& key);
    // Emits `signal` with `change` readable through `changedKeys`; a publish
    // from inside a listener reports its own keys and leaves the outer ones
    // as they were once it returns.
    void publish(void (Mixer::*signal)(), Change change);
    static std::optional<int> decimalInt(QStringView text);

    void apply(const QList<Cmd>& cmds);
    void poll();
    void meterTick();
    void onLinkState(const LinkState& state);
    void installCallbacks();
    void loadStored();

    bool connected() const;
    void setSynced(bool on);
    void setAddress(const QString& text);
    void setSimulated(bool on);
    void resetForConnect();
    void publishNameBook();
    void stopSimulatorIfRunning();
    void logCmd(const QString& dir, const QString& prefix, const Cmd& cmd);
    void secondWave(int token);
    void thirdWave(int token);
    // The scopes whose indices a list or count of the switcher makes known.
    static const QList<Scope>& listedScopes();
    // The reads of every parameter of `scope` at the indices `at`.
    static QList<Cmd> indexedReads(Scope scope, const QList<int>& at);
    // After the second wave: reads what a changed list or count made known.
    void readNewIndices(const State& changed);
    int count(const QString& id, int fallback, int limit) const;
    QList<int> sourceList(const QString& id) const;

    MixerTiming timing_;
    std::function<qint64()> clock_;
    quint16 simulatorPort_ = 19110;
    std::function<quint16(quint16)> startSimulator_;
    std::function<void()> stopSimulator_;

    State state_;
    LinkState link_;
    bool synced_ = false;
    std::optional<QString> lastError_;
    QString address_;
    QMap<int, QString> names_;
    QList<int> buttonMap_;
    std::unique_ptr<LogBook> log_;
    std::unique_ptr<LinkPort> conn_;
    QHash<QString, qint64> hold_;
    QTimer* pollTimer_ = nullptr;
    QTimer* meterTimer_ = nullptr;
    std::unique_ptr<MeterHub> meters_;
    int syncToken_ = 0;
    // Per scope, the indices the read-out has read since the second wave of
    // this connection (none before it).
    std::optional<QHash<int, QSet<int>>> readIndices_;
    ProcessActivity activity_;
    bool simulated_ = false;
    MixerOverlay* overlay_ = nullptr;
    QHash<QString, quint8> idFlags_;
    Change changed_;
    // Counts the writes to `state_`, so a batch can tell whether a listener
    // it reached wrote to it meanwhile.
    quint64 stateWrites_ = 0;
    ExtraKeys extras_;
};
