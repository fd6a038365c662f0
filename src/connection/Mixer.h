#pragma once
// Mixer: the one live model of the switcher and the only road to it.
//
// What views read and write of it is its face (MixerFace.h: the state, the
// published fields, `val`/`set`, the signals); a view includes that, never
// this header. Here: how a mixer is made, its link, the read-out, the input
// names and order, the edit layer's plumbing. What only tests look at (the
// echo holds, the read-out token, the clock, the extra keys) is private and
// read through MixerProbe (tests/support).
//
// `state` mirrors the switcher: state key -> values without the index. The key
// of an unindexed parameter is its id ("pgmIndex"); of an indexed one the id,
// "#" and the index ("multiSourceWindowSize#2"). Writes are optimistic: `set`
// stores at once and holds the key for a moment against stale echoes. Every
// batch the link delivers passes through `apply`, which publishes at most once.
// MixerBinding dispatches on the keys a publish reports, so a control bound to
// one key refreshes only when that key changed.
//
// An edit layer (MixerOverlay) may lie over `state`: `val` and `set` go
// through it for the ids it covers, and what it changes is published as
// `draftChanged`. The mixer holds no edits of its own.
//
// Main thread only. Every callback, timer tick and delayed step holds the
// Mixer weakly and does nothing once it is gone.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/MixerTiming.h"
#include "connection/ProcessActivity.h"
#include "connection/StateBound.h"
#include "connection/Wire.h"

// Held by pointer: a file that reaches into them includes their headers.
class LinkPort;
class QTimer;

class Mixer final : public MixerFace {
    Q_OBJECT
public:
    // What the mixer is built from (MixerDeps.h).
    using Deps = MixerDeps;

    explicit Mixer(QObject* parent = nullptr);
    explicit Mixer(Deps deps, QObject* parent = nullptr);
    ~Mixer() override;

    void setLastError(const std::optional<QString>& text) override;
    void overlayChanged(KeySet keys) override;

    // --- Owned parts ------------------------------------------------------
    LogBook& log() override { return *log_; }
    const LogBook& log() const override { return *log_; }
    MeterHub& meters() override { return *meters_; }
    const MeterHub& meters() const override { return *meters_; }

    // --- Writing (see MixerFace) ------------------------------------------
    void set(const QString& id, std::optional<int> index, const QList<JV>& values, bool live = false) override;
    void fire(const QString& id, const QList<JV>& values, const QList<Cmd>& refresh) override;
    void setAndReadBack(const QString& id, int index, const QList<JV>& values) override;
    void sendRaw(const Cmd& cmd) override;
    void cut() override;
    void autoTransition() override;

    // --- Connection and read-out ------------------------------------------
    void connect(const QString& address) override;
    void disconnect() override;
    void connectSimulator() override;
    void sync() override;

    // --- Names and button order --------------------------------------------
    void setName(int id, const QString& name) override;
    void setSlot(int position, int source) override;
    void resetInputLayout() override;

private:
    friend struct MixerProbe;

    const QHash<QString, qint64>& hold() const { return hold_; }  // key -> until (clock ms)
    int syncToken() const { return syncToken_; }
    const ProcessActivity& activity() const { return activity_; }
    // The keys outside the catalog's own that `state` holds, and how many
    // received ones were dropped past the cap.
    const ExtraKeys& extraKeys() const { return extras_; }
    // The size of the values `state` holds, and how many were dropped.
    const ValueBudget& valueBudget() const { return values_; }
    // Indices a list made known after the read-out and not read past the cap.
    qint64 droppedIndices() const { return droppedIndices_; }
    // The indices counted against the allowance on this connection, over
    // every list and scope.
    qsizetype chargedIndices() const;
    // The clock the echo holds are measured on.
    qint64 nowMs() const;

    // What the receive path needs to know of an id.
    enum IdFlag : quint8 {
        Meterish = 0x01,       // contains "meter" in any case
        SwitcherError = 0x02,  // "error", "parse_error"
        Message = 0x04,
        Alarm = 0x08,  // "recordAlarm", "ISORecordStartError", "diskFormatError"
        AudioMeter = 0x10,
        Indexed = 0x20,   // first value is an index
        PlainLog = 0x40,  // its log line keeps its parts (LogText::keepsParts)
        MakesKnown = 0x80,  // a list or count that makes indices known
    };
    static bool makesIndicesKnown(const QString& id);
    static constexpr qsizetype maxCachedIds = 4096;
    static constexpr qsizetype maxCachedIdChars = 64;
    quint8 idFlags(const QString& id);

    static Change changeOf(const QString& key);
    // Emits `signal` with `change` readable through `changedKeys`; a publish
    // from inside a listener reports its own keys and leaves the outer ones
    // as they were once it returns.
    void publish(void (MixerFace::*signal)(), Change change);

    void apply(const QList<Cmd>& cmds);
    void poll();
    void meterTick();
    void onLinkState(const LinkState& state);
    void installCallbacks();
    void loadStored();
    void storeNames(const std::optional<QByteArray>& text);

    bool connected() const;
    void setSynced(bool on);
    void setAddress(const QString& text);
    void setSimulated(bool on);
    void resetForConnect();
    // A new connection of the link is up: the allowance for new indices
    // starts anew, then the read-out.
    void startConnection();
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
    // For a received value of a list (values[from…]) whose id has made
    // known all the new indices it may on this connection: true when it
    // names indices neither read nor counted on this connection. Such a
    // value is dropped (the list keeps what it had), those indices counted
    // as dropped and the id logged once.
    bool namesUnreadIndices(const QString& id, const QList<JV>& values, qsizetype from);
    // Logs, once per id, that `id` names new indices past the allowance.
    void noteIndicesDropped(const QString& id);

    MixerTiming timing_;
    std::function<qint64()> clock_;
    quint16 simulatorPort_ = 19110;
    std::function<quint16(quint16)> startSimulator_;
    std::function<void()> stopSimulator_;

    std::unique_ptr<LogBook> log_;
    std::unique_ptr<LinkPort> conn_;
    // Stored names that were not read (beyond the stored lists' bounds, or
    // no names list): kept until the first store of the names, which backs
    // them up first.
    std::optional<QByteArray> unreadNames_;
    QHash<QString, qint64> hold_;
    QTimer* pollTimer_ = nullptr;
    QTimer* meterTimer_ = nullptr;
    std::unique_ptr<MeterHub> meters_;
    int syncToken_ = 0;
    // Per scope, the indices the read-out has read since the second wave of
    // this connection (none before it).
    std::optional<QHash<int, QSet<int>>> readIndices_;
    ProcessActivity activity_;
    QHash<QString, quint8> idFlags_;
    // Counts the writes to `state_`, so a batch can tell whether a listener
    // it reached wrote to it meanwhile.
    quint64 stateWrites_ = 0;
    ExtraKeys extras_;
    ValueBudget values_;
    // Per list id, how many indices it made known after a read-out on this
    // connection, each counted the first time only; past `maxNewIndices_`
    // new ones are counted as dropped, not read. Both tables start empty
    // with each connection (startConnection): what one peer made known
    // costs the next nothing.
    int maxNewIndices_;
    QHash<QString, int> newIndices_;
    // Per scope, the indices counted in `newIndices_` on this connection (at
    // most `maxNewIndices_` per list id; an index dropped past it is never
    // among them): one a list names again after a new read-out is read
    // again without counting.
    QHash<int, QSet<int>> chargedIndices_;
    // Over the mixer's whole life.
    qint64 droppedIndices_ = 0;
    StateBound::DropLog indexLog_{QStringLiteral("mixer")};
};
