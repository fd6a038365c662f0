// Mixer: connecting (to a switcher or the simulator) and disconnecting, the
// three-wave read-out after every new connection, the status poll and the
// audio-meter request.
#include <QTimer>
#include <limits>

#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/LogBook.h"
#include "connection/MeterHub.h"
#include "connection/Mixer.h"
#include "connection/MixerSettings.h"
#include "connection/ParamIds.h"

namespace {}  // namespace

// --- Connection ---------------------------------------------------------------

void Mixer::resetForConnect() {
    // Clears what belonged to the previous connection before the next one is opened, so that old
    // values are not shown as the new switcher's. An already empty state announces no change and
    // does not raise stateWrites_.
    extras_.clear();
    values_.clear();
    if (!state_.isEmpty()) {
        state_.clear();
        ++stateWrites_;
        publish(&Mixer::stateChanged, {KeySet(), true});
    }
    hold_.clear();
    // Without this set, readNewIndices and namesUnreadIndices return at once; it exists again
    // after the second wave.
    readIndices_.reset();
    setSynced(false);
    setLastError(std::nullopt);
}

// Renews the allowance for newly named indices and then reads everything. `sync` leaves both
// tables alone, so another read-out on the same connection does not refill the allowance.
void Mixer::startConnection() {
    newIndices_.clear();
    chargedIndices_.clear();
    sync();
}

// Summed per scope: a source charged under both audio and mic counts twice.
qsizetype Mixer::chargedIndices() const {
    qsizetype n = 0;
    for (const QSet<int>& s : chargedIndices_) n += s.size();
    return n;
}

void Mixer::stopSimulatorIfRunning() {
    if (!simulated_) return;
    stopSimulator_();
    setSimulated(false);
}

// The simulator is stopped first and the old state is dropped before the link opens, so neither
// reaches into the new connection. The trimmed address is stored before it is known whether the
// switcher answers.
void Mixer::connect(const QString& address) {
    const QString trimmed = address.trimmed();
    stopSimulatorIfRunning();
    setAddress(trimmed);
    Settings::shared().set(MixerSettings::address, trimmed);
    resetForConnect();
    conn_->connect(trimmed);
}

// Only a real connection forgets the stored address. For the simulator the setting is left as it
// was, because connectSimulator does not write it; there the address in use is cleared instead.
void Mixer::disconnect() {
    conn_->disconnect();
    if (!simulated_) {
        Settings::shared().remove(MixerSettings::address);
    } else {
        stopSimulator_();
        setSimulated(false);
        setAddress(QString());
    }
}

void Mixer::connectSimulator() {
    const quint16 port = startSimulator_(simulatorPort_);
    setSimulated(true);
    // A returned port of 0 falls back to the configured port.
    setAddress(QStringLiteral("127.0.0.1:") + QString::number(port ? port : simulatorPort_));
    resetForConnect();
    conn_->connect(address_);
}

// --- Read-out -----------------------------------------------------------------

void Mixer::sync() {
    // Starts the read-out chain. With the default times the second wave follows after 600 ms and
    // the state counts as synced 1000 ms later. Nothing waits for answers; the steps are driven by
    // time alone.
    if (!connected()) return;
    // Each read-out takes a new number, and the delayed steps compare theirs with it. If `sync`
    // runs again in between, the earlier chain ends at its next step instead of sending a second
    // set of reads.
    const int token = ++syncToken_;
    setSynced(false);
    readIndices_.reset();

    QList<Cmd> first;
    for (const QString& id : Catalog::first()) first.append(Cmd(id, Verb::get));
    conn_->send(first);

    // The pause gives the answers to the first wave time to arrive, since the second wave takes
    // its indices from the counts and lists in the state. With `this` as context, the timer does
    // not fire into a destroyed Mixer.
    QTimer::singleShot(timing_.secondWaveMs, Qt::PreciseTimer, this, [this, token] { secondWave(token); });
}

void Mixer::secondWave(int token) {
    if (syncToken_ != token || !connected()) return;

    // Collected into one list and sent at the end, so the log can name the number of requests.
    QList<Cmd> list;
    auto getAt = [&list](const QString& id, int index) { list.append(Cmd(id, Verb::get, {JV(index)})); };

    for (const QString& id : Catalog::globals()) list.append(Cmd(id, Verb::get));
    for (const Param& p : Catalog::allParams()) {
        if (p.scope == Scope::global) {
            list.append(Cmd(p.id, Verb::get));
        } else {
            for (int i : indices(p.scope)) getAt(p.id, i);
        }
    }
    for (const auto& [id, scope] : Catalog::extraIndexed())
        for (int i : indices(scope)) getAt(id, i);
    // 2301 is passed as the index, like the source ids of the audio lists.
    getAt(Id::audioMixerHeadphone, 2301);
    for (int i = 0; i < 32; ++i) getAt(Id::still, i);
    for (int i = 0; i < 7; ++i) getAt(Id::ptzInfo, i);
    for (int p : indices(Scope::player)) {
        getAt(Id::playFileName, p);
        getAt(Id::playList, p);
    }
    // The indices of every list and count read so far; what a list or count
    // makes known later is read when it arrives (readNewIndices).
    readIndices_.emplace();
    // Recorded before the send, so that an answer naming further indices is compared with what
    // this wave covers. An index missing here would be requested again by readNewIndices.
    for (Scope scope : listedScopes())
        for (int i : indices(scope)) (*readIndices_)[int(scope)].insert(i);

    conn_->send(list);
    log_->add(LogBook::status, QStringLiteral("Zustand wird eingelesen (") + QString::number(list.size()) +
                                   QStringLiteral(" Abfragen)"));

    QTimer::singleShot(timing_.thirdWaveMs, Qt::PreciseTimer, this, [this, token] { thirdWave(token); });
}

// The scopes whose indices come from a reported count or list. The remaining ones are fixed in
// MixerFace::indices and cannot grow, so they need no record of what was read.
const QList<Scope>& Mixer::listedScopes() {
    static const QList<Scope> v{Scope::key,   Scope::dsk, Scope::window, Scope::player,
                                Scope::audio, Scope::mic, Scope::output, Scope::iso};
    return v;
}

// The reads of the second wave for one scope, at the given indices only.
QList<Cmd> Mixer::indexedReads(Scope scope, const QList<int>& at) {
    // Has to match what secondWave requests for a scope, including the two player ids added by
    // hand; a read added only there would be missing for indices that turn up later.
    QList<Cmd> list;
    if (at.isEmpty()) return list;
    auto getAll = [&list, &at](const QString& id) {
        for (int i : at) list.append(Cmd(id, Verb::get, {JV(i)}));
    };
    for (const Param& p : Catalog::allParams())
        if (p.scope == scope) getAll(p.id);
    for (const auto& [id, s] : Catalog::extraIndexed())
        if (s == scope) getAll(id);
    if (scope == Scope::player) {
        getAll(Id::playFileName);
        getAll(Id::playList);
    }
    return list;
}

namespace {

// The lists and counts whose values make indices of scopes known.
const QHash<QString, QList<Scope>>& madeKnownBy() {
    // The audio source list feeds two scopes, so one change of it can produce fresh indices in
    // both.
    static const QHash<QString, QList<Scope>> v{
        {Id::keyCount, {Scope::key}},
        {Id::dskCount, {Scope::dsk}},
        {Id::multiSourceWindowCount, {Scope::window}},
        {Id::playCount, {Scope::player}},
        {Id::audioMixerInputSourceList, {Scope::audio, Scope::mic}},
        {Id::outSourceList, {Scope::output}},
        {Id::recordISOChannelList, {Scope::iso}},
    };
    return v;
}

}  // namespace

bool Mixer::makesIndicesKnown(const QString& id) { return madeKnownBy().contains(id); }

void Mixer::noteIndicesDropped(const QString& id) {
    indexLog_.note(id, QStringLiteral("Neue Indizes werden nicht mehr gelesen (Grenze ") +
                           QString::number(maxNewIndices_) + QStringLiteral("): "));
}

// Tells whether a value names indices that will not be read because the allowance of its id is
// used up. While allowance is left the answer is false, as readNewIndices handles them then. Only
// the values from position `from` on are looked at.
bool Mixer::namesUnreadIndices(const QString& id, const QList<JV>& values, qsizetype from) {
    if (!readIndices_) return false;
    const auto scopes = madeKnownBy().constFind(id);
    if (scopes == madeKnownBy().cend()) return false;
    const auto known = newIndices_.constFind(id);
    if (known == newIndices_.cend() || *known < maxNewIndices_) return false;
    // The indices the value gives its scopes (as `indices` reads them from
    // a stored list; a count gives few, all read with the second wave).
    const QList<JV> tail = from ? values.mid(from) : values;
    const QList<qint64> ints = Wire::ints(tail);
    qint64 unread = 0;
    for (Scope scope : *scopes) {
        const QSet<int>& done = (*readIndices_)[int(scope)];
        const QSet<int>& charged = chargedIndices_[int(scope)];
        if (scope == Scope::key || scope == Scope::dsk || scope == Scope::window || scope == Scope::player) continue;
        QSet<qint64> seen;
        qsizetype listed = 0;
        for (qint64 n : ints) {
            // Mirrors MixerFace::indices on a value that need not be stored: mic takes 1301 to
            // 1399 without a cap, the other lists take distinct numbers up to maxSourceList.
            if (scope == Scope::mic ? (n < 1301 || n > 1399) : listed >= maxSourceList) continue;
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) continue;
            if (scope != Scope::mic) {
                if (seen.contains(n)) continue;
                seen.insert(n);
                ++listed;
            }
            // A charged index was already paid for on this connection and is still read without
            // new allowance, so it does not count as dropped.
            if (!done.contains(int(n)) && !charged.contains(int(n))) ++unread;
        }
    }
    if (unread == 0) return false;
    droppedIndices_ += unread;
    noteIndicesDropped(id);
    return true;
}

// Requests the parameters of indices that a changed count or list has just made known. With an
// allowance of 2 and new sources 5, 6 and 7, the first two are requested and 7 is dropped and
// logged.
void Mixer::readNewIndices(const State& changed) {
    const QHash<QString, QList<Scope>>& madeKnown = madeKnownBy();
    if (!readIndices_ || !connected()) return;
    QList<Cmd> list;
    for (auto it = madeKnown.cbegin(); it != madeKnown.cend(); ++it) {
        if (!changed.contains(it.key())) continue;
        // A list that keeps naming new sources is read for the first few on
        // this connection; what it named before is read again after a new
        // read-out. One dropped past the allowance is not counted as read.
        int& known = newIndices_[it.key()];
        for (Scope scope : it.value()) {
            QSet<int>& done = (*readIndices_)[int(scope)];
            QSet<int>& charged = chargedIndices_[int(scope)];
            QList<int> fresh;
            for (int i : indices(scope)) {
                if (done.contains(i)) continue;
                // Paid for before an earlier read-out of the same connection: requested again at
                // no cost, because the new read-out started a fresh record.
                if (charged.contains(i)) {
                    done.insert(i);
                    fresh.append(i);
                    continue;
                }
                if (known >= maxNewIndices_) {
                    ++droppedIndices_;
                    noteIndicesDropped(it.key());
                    continue;
                }
                // The allowance is shared by all scopes of one id, while charging is per scope. A
                // new source 1301 in the audio list therefore uses two units, one for audio and
                // one for mic.
                ++known;
                charged.insert(i);
                done.insert(i);
                fresh.append(i);
            }
            list += indexedReads(scope, fresh);
        }
    }
    if (!list.isEmpty()) conn_->send(list);
}

// Sends nothing; it only ends the read-out, which also lets `poll` start working.
void Mixer::thirdWave(int token) {
    if (syncToken_ != token || !connected()) return;
    setSynced(true);
}

// Silent until the read-out is complete, so the poll does not add its requests to the waves.
void Mixer::poll() {
    if (!connected() || !synced_) return;
    QList<Cmd> list;
    for (const QString& id : {Id::pgmIndex, Id::pvwIndex, Id::transitionStatus, Id::ftbStatus, Id::recordStatus,
                              Id::recordDuration, Id::recordFree, Id::ISORecordFree})
        list.append(Cmd(id, Verb::get));
    auto getAt = [&list](const QString& id, int index) { list.append(Cmd(id, Verb::get, {JV(index)})); };
    for (int i = 0; i < 3; ++i) getAt(Id::liveStreamOutputStatus, i);
    // Indices are taken anew from the state on each poll, so a changed count takes effect without
    // further bookkeeping.
    for (int i : indices(Scope::player)) getAt(Id::playStatus, i);
    for (int i : indices(Scope::key)) getAt(Id::keyOnAir, i);
    for (int i : indices(Scope::dsk)) getAt(Id::dskOnAir, i);
    conn_->send(list);
}

// Without a connection the meters are cleared on the tick, so the last levels do not stay on
// display.
void Mixer::meterTick() {
    if (connected()) {
        conn_->send({Cmd(QStringLiteral("audioMeter"), Verb::get)});
    } else {
        meters_->clear();
    }
}
