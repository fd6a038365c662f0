// The hub itself: settings, the published state, the source it holds,
// connect/disconnect, the demo and the network search.

#include "timers/TimerHub.h"

#include <QDateTime>
#include <QTimer>

#include "base/SecretStore.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "connection/DebugLog.h"
#include "timers/DemoTimers.h"
#include "timers/OntimeClient.h"
#include "timers/OntimeSearch.h"
#include "timers/StagetimerClient.h"
#include "timers/StagetimerKey.h"
#include "timers/TimerRules.h"

namespace {
const QString kCategory = QStringLiteral("timer");
}  // namespace

// ---------------------------------------------------------------- kinds

namespace TimerKinds {
// Built on the first call and kept for the whole run, so the returned reference stays valid.
const QList<TimerKind>& all() {
    static const QList<TimerKind> list{TimerKind::none, TimerKind::ontime, TimerKind::stagetimer};
    return list;
}
// The text kept in the settings; fromRaw turns it back into the kind.
QString raw(TimerKind kind) {
    switch (kind) {
        case TimerKind::ontime:
            return QStringLiteral("ontime");
        case TimerKind::stagetimer:
            return QStringLiteral("stagetimer");
        case TimerKind::none:
            break;
    }
    return QStringLiteral("none");
}
QString title(TimerKind kind) {
    switch (kind) {
        case TimerKind::ontime:
            return QStringLiteral("Ontime");
        case TimerKind::stagetimer:
            return QStringLiteral("Stagetimer");
        case TimerKind::none:
            break;
    }
    return QStringLiteral("Aus");
}
// The match is exact, case included: "Ontime" gives none.
TimerKind fromRaw(const QString& raw) {
    if (raw == QLatin1String("ontime")) return TimerKind::ontime;
    if (raw == QLatin1String("stagetimer")) return TimerKind::stagetimer;
    return TimerKind::none;
}
}  // namespace TimerKinds

// ---------------------------------------------------------------- creation

TimerHub::TimerHub(QObject* parent) : TimerHub(Options{}, parent) {}

// The options are moved into the member, so the body reads options_, not the emptied parameter.
// QObject::connect is written out throughout because the hub's own connect() hides it.
TimerHub::TimerHub(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), status_(QStringLiteral("Nicht verbunden")) {
    if (options_.stagetimerPublicBase.isEmpty()) options_.stagetimerPublicBase = TimerRules::stagetimerPublicBase();
    startTurn_ = new QTimer(this);
    startTurn_->setSingleShot(true);
    QObject::connect(startTurn_, &QTimer::timeout, this, &TimerHub::startChosenSource);
    key_ = new StagetimerKey(options_.secrets ? *options_.secrets : SecretStore::shared(), this);
    QObject::connect(key_, &StagetimerKey::noteChanged, this, &TimerHub::keyNoteChanged);
    // The key may arrive long after connect() was called. A Stagetimer start that had to wait for
    // it goes on here, and the flag is cleared first so it runs once. The flag is tested after
    // settingsChanged, so a slot that cancels or reconnects there also drops the waiting start.
    QObject::connect(key_, &StagetimerKey::loadedNow, this, [this] {
        emit settingsChanged();
        if (stagetimerAfterKey_) {
            stagetimerAfterKey_ = false;
            startStagetimer();
        }
    });
}

// The source is cancelled while the hub's members still exist. The requests are deleted here for
// the same reason: QObject's destructor would delete the children only after those members are
// gone.
TimerHub::~TimerHub() {
    cancelSource();
    // Every request still out (the commands') ends with the hub.
    for (HttpFetch* f : findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly)) delete f;
}

QString TimerHub::format(double ms) { return TimerRules::format(ms); }

double TimerHub::nowMs() const {
    return options_.wallClockMs ? options_.wallClockMs() : double(QDateTime::currentMSecsSinceEpoch());
}

// ---------------------------------------------------------------- settings and the key

QString TimerHub::kindRaw() const { return Settings::shared().get(TimerSettings::kind); }

// Stores the text unchecked; an unknown one counts as none when it is read. A running source is
// not switched: the new kind takes effect with the next connect().
void TimerHub::setKindRaw(const QString& raw) {
    Settings::shared().set(TimerSettings::kind, raw);
    emit settingsChanged();
}

QString TimerHub::apiKey() const { return key_->value(); }
bool TimerHub::keyLoaded() const { return key_->loaded(); }
std::optional<QString> TimerHub::keyNote() const { return key_->note(); }

QString TimerHub::field(Field f) const {
    switch (f) {
        case Field::ontimeHost:  // hosts read as typed ones are kept (an older version kept them as pasted)
            return trimEnds(Settings::shared().get(TimerSettings::ontimeHost));
        case Field::room:
            return Settings::shared().get(TimerSettings::room);
        case Field::server:
            return trimEnds(Settings::shared().get(TimerSettings::server));
        case Field::apiKey:
            return key_->value();
    }
    // Reached only with a value outside the enum.
    return QString();
}

// settingsChanged follows even when the value is the same as before. The key goes through
// StagetimerKey and not through Settings like the other fields.
void TimerHub::setField(Field f, const QString& typed) {
    // A key, a host or an address is kept without blanks and line breaks at
    // its ends; a room id is kept as typed.
    const QString value = f == Field::room ? typed : trimEnds(typed);
    switch (f) {
        case Field::ontimeHost:
            Settings::shared().set(TimerSettings::ontimeHost, value);
            break;
        case Field::room:
            Settings::shared().set(TimerSettings::room, value);
            break;
        case Field::server:
            Settings::shared().set(TimerSettings::server, value);
            break;
        case Field::apiKey:
            key_->set(value);
            break;
    }
    emit settingsChanged();
}

// The two functions may outlive the hub, so they hold it through a QPointer: once it is gone,
// reading gives an empty text and writing does nothing.
TimerHub::Binding TimerHub::binding(Field f) {
    QPointer<TimerHub> self(this);
    return Binding{[self, f] { return self ? self->field(f) : QString(); },
                   [self, f](const QString& v) {
                       if (self) self->setField(f, v);
                   }};
}

// ---------------------------------------------------------------- published state

void TimerHub::beginStep() { ++batchDepth_; }

// Steps nest, and only the outermost end announces. When searchDone calls connect(), the depth
// goes 1, 2, 1, 0 and stateChanged comes once, at 0. dirty_ is cleared before the signal, so a
// change made by a slot is announced by itself and not lost.
void TimerHub::endStep() {
    if (--batchDepth_ == 0 && dirty_) {
        dirty_ = false;
        emit stateChanged();
    }
}

// Marks a change of the published state. Inside a step the announcement waits for endStep; outside
// one it goes out at once.
void TimerHub::touched() {
    dirty_ = true;
    if (batchDepth_ == 0) {
        dirty_ = false;
        emit stateChanged();
    }
}

// Called by a source through the sink; disconnect() sets the same setting back to false.
void TimerHub::delivered() { Settings::shared().set(TimerSettings::wasConnected, true); }

// The pattern of all these writers: an equal value returns early, then the member is set before
// its own signal, so slots read the new value. That signal goes out at once even inside a step;
// only stateChanged is held back.
void TimerHub::setConnected(bool v) {
    if (connected_ == v) return;
    connected_ = v;
    emit connectedChanged();
    touched();
}
void TimerHub::setConnecting(bool v) {
    if (connecting_ == v) return;
    connecting_ = v;
    emit connectingChanged();
    touched();
}
// Logging comes after the comparison, so a status repeated at each poll is logged once.
void TimerHub::setStatus(const QString& text) {
    if (status_ == text) return;
    status_ = text;
    DebugLog::shared().log(kCategory, text);
    emit statusChanged();
    touched();
}
void TimerHub::setTitle(const QString& v) {
    if (title_ == v) return;
    title_ = v;
    emit titleChanged();
    touched();
}
// The value passes through usableMs before the comparison, so a raw value that comes out equal to
// the current one emits nothing.
void TimerHub::setRemaining(std::optional<double> v) {
    v = TimerRules::usableMs(v);
    if (remainingMs_ == v) return;
    remainingMs_ = v;
    emit remainingChanged();
    touched();
}
void TimerHub::setDuration(std::optional<double> v) {
    v = TimerRules::usableMs(v);
    if (durationMs_ == v) return;
    durationMs_ = v;
    emit durationChanged();
    touched();
}
void TimerHub::setPlayback(const QString& v) {
    if (playback_ == v) return;
    playback_ = v;
    emit playbackChanged();
    touched();
}
void TimerHub::setMessage(const QString& v) {
    if (message_ == v) return;
    message_ = v;
    emit messageChanged();
    touched();
}
void TimerHub::setFound(const QStringList& v) {
    if (found_ == v) return;
    found_ = v;
    emit foundChanged();
    touched();
}
void TimerHub::setSearching(bool v) {
    if (searching_ == v) return;
    searching_ = v;
    emit searchingChanged();
    touched();
}

// Clears what a source has published but leaves the status, the search results and base_ as they
// are; callers set the status afterwards. Call it inside a Batch, or each value that changes emits
// its own stateChanged.
void TimerHub::reset() {
    demoOn_ = false;
    setConnected(false);
    setConnecting(false);
    setRemaining(std::nullopt);
    setDuration(std::nullopt);
    setTitle(QString());
    setPlayback(QString());
    setMessage(QString());
}

// ---------------------------------------------------------------- the source

void TimerHub::cancelSource() {
    // Ends a start that connect() has scheduled but that has not run yet; the flag below does the
    // same for one waiting for the key.
    startTurn_->stop();
    stagetimerAfterKey_ = false;
    // source_ is emptied first, so whatever cancel() sets off already finds no source held.
    // deleteLater is needed because this can run inside a call from the source itself, for
    // instance when a slot of a signal it caused calls disconnect().
    if (TimerSource* s = source_) {
        source_ = nullptr;
        s->cancel();
        s->deleteLater();
    }
}

// Overwrites source_ without cancelling, so the previous source must have gone through
// cancelSource before. The pointer is set before start(), so that a cancel during the start finds
// the new source.
void TimerHub::startSource(TimerSource* source) {
    source_ = source;
    source->start();
}

// Room, key and server are handed over as functions, not values, so an edit in the settings is
// seen the next time the client asks. The public base is copied once.
void TimerHub::startStagetimer() {
    StagetimerClient::Inputs in;
    in.room = [this] { return field(Field::room); };
    in.key = [this] { return key_->value(); };
    in.server = [this] { return field(Field::server); };
    in.nowMs = [this] { return nowMs(); };
    in.baseChanged = [this](const QString& base) { base_ = base; };
    in.publicBase = options_.stagetimerPublicBase;
    startSource(new StagetimerClient(*this, options_.timing, std::move(in), this));
}

// ---------------------------------------------------------------- operations

void TimerHub::connect() {
    // Holds back stateChanged over the whole switch: reconnecting while connecting takes
    // connecting_ to false and back to true, yet listeners of stateChanged hear of it once, with
    // the final values.
    Batch batch(this);
    cancelSource();
    reset();
    const TimerKind kind = TimerKinds::fromRaw(kindRaw());
    if (kind == TimerKind::none) {
        setStatus(QStringLiteral("Nicht verbunden"));
        return;
    }
    // From here on setDemo(true) is refused, although no source exists until the next turn.
    setConnecting(true);
    setStatus(kind == TimerKind::ontime ? QStringLiteral("Verbinde mit Ontime …")
                                        : QStringLiteral("Verbinde mit Stagetimer …"));
    // The source begins on the next turn, as a task of its own, and reads the
    // kind again then (a cancel before that turn ends it too).
    startTurn_->start(0);
}

void TimerHub::startChosenSource() {
    Batch batch(this);
    if (TimerKinds::fromRaw(kindRaw()) == TimerKind::ontime) {
        startSource(new OntimeClient(
            *this, options_.timing, [this] { return field(Field::ontimeHost); }, this));
    } else if (!key_->loaded()) {
        stagetimerAfterKey_ = true;  // goes on once the secret store has answered
    } else {
        startStagetimer();
    }
}

// The source is cancelled before wasConnected is cleared, so that a late delivery cannot set it
// again.
void TimerHub::disconnect() {
    Batch batch(this);
    cancelSource();
    Settings::shared().set(TimerSettings::wasConnected, false);
    reset();
    setStatus(QStringLiteral("Nicht verbunden"));
}

void TimerHub::setDemo(bool on) {
    Batch batch(this);
    if (on) {
        // The demo never displaces a real connection or an attempt at one, and a second call does
        // not restart the cycle.
        if (connected_ || connecting_ || demoOn_) return;
        // One source at a time: an Ontime loop waiting to retry ends here.
        cancelSource();
        // demoOn_ has no signal of its own, so it is set before the status, whose signals let
        // listeners read it.
        demoOn_ = true;
        setStatus(QStringLiteral("Demo (Simulator)"));
        startSource(new DemoTimers(*this, options_.timing, this));
        return;
    }
    // Switching off a demo that is not running must leave a real source alone.
    if (!demoOn_) return;
    cancelSource();
    reset();
    setStatus(QStringLiteral("Nicht verbunden"));
}

// Dropped silently unless the hub is connected and the kind in the settings is Ontime. The host is
// read from the settings at each command.
void TimerHub::ontimeCommand(const QString& command) {
    if (!connected_ || TimerKinds::fromRaw(kindRaw()) != TimerKind::ontime) return;
    OntimeClient::command(field(Field::ontimeHost), command, options_.timing, this);
}

// One search at a time: searching_ stays true until searchDone, and calls in between do nothing. A
// source that is running goes on meanwhile, and the earlier hits are cleared at the start.
void TimerHub::searchOntime() {
    if (searching_) return;
    Batch batch(this);
    setSearching(true);
    setFound({});
    const QStringList addresses = options_.searchAddresses ? options_.searchAddresses() : OntimeSearch::localIPv4();
    OntimeSearch::Limits limits;
    limits.inFlight = options_.timing.searchInFlight;
    limits.timeoutMs = options_.timing.searchTimeoutMs;
    limits.port = options_.timing.searchPort;
    limits.maxBytes = options_.timing.maxAnswerBytes;
    auto* search = new OntimeSearch(TimerRules::searchCandidates(addresses), limits, this);
    search_ = search;
    // The peak count is read before the search is let go. The search is the sender of this signal,
    // so it may only be deleted later, not on the spot.
    QObject::connect(search, &OntimeSearch::done, this, [this, search](const QStringList& hits) {
        lastSearchMaxInFlight_ = search->maxInFlight();
        search->deleteLater();
        searchDone(hits);
    });
    // On the next turn, as a task of its own.
    QTimer::singleShot(0, search, &OntimeSearch::start);
}

// One hit is taken over and connected to at once; with none the status says so; with two or more
// only the list is published and the settings stay as they are.
void TimerHub::searchDone(const QStringList& hits) {
    Batch batch(this);
    setFound(hits);
    setSearching(false);
    if (hits.size() == 1) {
        // Kind and host must be stored before connect(), which works from the settings and not
        // from arguments.
        setKindRaw(TimerKinds::raw(TimerKind::ontime));
        setField(Field::ontimeHost, hits.first());
        connect();
    } else if (hits.isEmpty()) {
        setStatus(QStringLiteral("Kein Ontime im Netzwerk gefunden."));
    }
}
