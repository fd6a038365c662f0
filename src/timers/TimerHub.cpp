// The hub itself: settings, the API key, the published state, the task
// machinery, connect/disconnect and the demo timers.

#include "timers/TimerHub.h"

#include <QDateTime>
#include <QTimer>

#include "base/SecretStore.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "connection/DebugLog.h"
#include "timers/OntimeSearch.h"
#include "timers/TimerRules.h"

namespace {

const QString kCategory = QStringLiteral("timer");
// The key's name in the secret store: the name of the setting an older
// version kept it in.
const QString& kKeyName = TimerSettings::oldKey.key;
const char* const kNoteSetting = "Kein Schlüsselbund erreichbar: der API-Key bleibt ungeschützt in den Einstellungen.";
const char* const kNoteRun = "Kein Schlüsselbund erreichbar: der API-Key gilt nur bis zum Beenden.";

struct DemoRow {
    const char* title;
    qint64 durationMs;
};
constexpr DemoRow kDemo[] = {
    {"Opener (Demo)", 1'800'000},
    {"Interview (Demo)", 2'700'000},
    {"Abspann (Demo)", 900'000},
};

}  // namespace

// ---------------------------------------------------------------- kinds

namespace TimerKinds {
const QList<TimerKind>& all() {
    static const QList<TimerKind> list{TimerKind::none, TimerKind::ontime, TimerKind::stagetimer};
    return list;
}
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
TimerKind fromRaw(const QString& raw) {
    if (raw == QLatin1String("ontime")) return TimerKind::ontime;
    if (raw == QLatin1String("stagetimer")) return TimerKind::stagetimer;
    return TimerKind::none;
}
}  // namespace TimerKinds

// ---------------------------------------------------------------- creation

TimerHub::TimerHub(QObject* parent) : TimerHub(Options{}, parent) {}

TimerHub::TimerHub(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), status_(QStringLiteral("Nicht verbunden")) {
    secrets_ = options_.secrets ? options_.secrets : &SecretStore::shared();
    if (options_.stagetimerPublicBase.isEmpty()) options_.stagetimerPublicBase = TimerRules::stagetimerPublicBase();
    wait_ = new QTimer(this);
    wait_->setSingleShot(true);
    wait_->setTimerType(Qt::PreciseTimer);
    loadKey();
}

TimerHub::~TimerHub() {
    ++gen_;
    // Every request still out (the task's, the commands') ends with the hub,
    // before its client goes.
    for (HttpFetch* f : findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly)) delete f;
}

QString TimerHub::format(double ms) { return TimerRules::format(ms); }

double TimerHub::nowMs() const {
    return options_.wallClockMs ? options_.wallClockMs() : double(QDateTime::currentMSecsSinceEpoch());
}

// ---------------------------------------------------------------- settings

QString TimerHub::kindRaw() const { return Settings::shared().get(TimerSettings::kind); }

void TimerHub::setKindRaw(const QString& raw) {
    Settings::shared().set(TimerSettings::kind, raw);
    emit settingsChanged();
}

QString TimerHub::field(Field f) const {
    switch (f) {
        case Field::ontimeHost:
            return Settings::shared().get(TimerSettings::ontimeHost);
        case Field::room:
            return Settings::shared().get(TimerSettings::room);
        case Field::server:
            return Settings::shared().get(TimerSettings::server);
        case Field::apiKey:
            return apiKey_;
    }
    return QString();
}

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
            // The operator's key wins over a read still on its way.
            keyLoaded_ = true;
            apiKey_ = value;
            if (storeReachable_)
                storeKey(value, false);
            else
                setKeyNote(QString::fromUtf8(kNoteRun));
            break;
    }
    emit settingsChanged();
}

TimerHub::Binding TimerHub::binding(Field f) {
    QPointer<TimerHub> self(this);
    return Binding{[self, f] { return self ? self->field(f) : QString(); },
                   [self, f](const QString& v) {
                       if (self) self->setField(f, v);
                   }};
}

// ---------------------------------------------------------------- the key

void TimerHub::loadKey() {
    secrets_->read(kKeyName, this, [this](const SecretStore::ReadResult& r) { keyRead(int(r.found), r.value); });
}

void TimerHub::keyRead(int foundCode, const QString& value) {
    if (keyLoaded_) return;  // the operator typed a key meanwhile
    keyLoaded_ = true;
    Settings& settings = Settings::shared();
    const auto found = SecretStore::Found(foundCode);
    const QString old = settings.get(TimerSettings::oldKey);
    if (found == SecretStore::Found::value) {
        apiKey_ = value;
        // The secret store holds the key: a copy in the clear has no use.
        if (settings.contains(TimerSettings::oldKey)) settings.remove(TimerSettings::oldKey);
    } else if (found == SecretStore::Found::missing) {
        if (!old.isEmpty()) {
            apiKey_ = old;
            storeKey(old, true);  // the old setting goes once the store has it
        }
    } else {
        // No secret store: the key of the old setting serves this run; nothing new is written anywhere.
        storeReachable_ = false;
        apiKey_ = old;
        setKeyNote(QString::fromUtf8(old.isEmpty() ? kNoteRun : kNoteSetting));
    }
    emit settingsChanged();
    if (startAfterKey_ != 0 && live(startAfterKey_)) {
        const quint64 gen = startAfterKey_;
        startAfterKey_ = 0;
        stagetimerStart(gen);
    }
}

void TimerHub::storeKey(const QString& key, bool fromSetting) {
    const quint64 write = ++keyWrites_;
    secrets_->write(kKeyName, key, this, [this, write, fromSetting](bool stored) {
        if (write != keyWrites_) return;  // a newer key is on its way
        if (stored) {
            if (fromSetting && Settings::shared().contains(TimerSettings::oldKey))
                Settings::shared().remove(TimerSettings::oldKey);
            setKeyNote(std::nullopt);
        } else {
            setKeyNote(QString::fromUtf8(fromSetting ? kNoteSetting : kNoteRun));
        }
    });
}

void TimerHub::setKeyNote(const std::optional<QString>& note) {
    if (note == keyNote_) return;
    keyNote_ = note;
    emit keyNoteChanged();
}

// ---------------------------------------------------------------- published state

void TimerHub::touched() {
    dirty_ = true;
    if (batchDepth_ == 0) {
        dirty_ = false;
        emit stateChanged();
    }
}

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

// ---------------------------------------------------------------- the task

quint64 TimerHub::cancelTask() {
    ++gen_;
    wait_->stop();
    wait_->disconnect(this);
    startAfterKey_ = 0;
    if (HttpFetch* f = inFlight_) {
        inFlight_ = nullptr;
        f->abort();
    }
    return gen_;
}

void TimerHub::waitThen(quint64 gen, int ms, std::function<void()> next) {
    wait_->stop();
    wait_->disconnect(this);
    QObject::connect(wait_, &QTimer::timeout, this, [this, gen, next = std::move(next)] {
        if (live(gen)) next();
    });
    wait_->start(std::max(0, ms));
}

HttpFetch* TimerHub::get(const QUrl& url, HttpFetch::Done done, const QByteArray& authorization) {
    HttpFetch::Request request;
    request.url = url;
    request.authorization = authorization;
    request.deadlineMs = options_.timing.requestTimeoutMs;
    request.maxBytes = options_.timing.maxAnswerBytes;
    return HttpFetch::get(request, this, std::move(done));
}

// ---------------------------------------------------------------- operations

void TimerHub::connect() {
    Batch batch(this);
    const quint64 gen = cancelTask();
    reset();
    const TimerKind kind = TimerKinds::fromRaw(kindRaw());
    if (kind == TimerKind::none) {
        setStatus(QStringLiteral("Nicht verbunden"));
        return;
    }
    setConnecting(true);
    setStatus(kind == TimerKind::ontime ? QStringLiteral("Verbinde mit Ontime …")
                                        : QStringLiteral("Verbinde mit Stagetimer …"));
    // The loop begins on the next turn, as a task of its own, and reads the kind again then.
    waitThen(gen, 0, [this, gen] {
        Batch inner(this);
        if (TimerKinds::fromRaw(kindRaw()) == TimerKind::ontime) {
            ontimeFailures_ = 0;
            ontimeStep(gen);
        } else {
            stagetimerStart(gen);
        }
    });
}

void TimerHub::disconnect() {
    Batch batch(this);
    cancelTask();
    Settings::shared().set(TimerSettings::wasConnected, false);
    reset();
    setStatus(QStringLiteral("Nicht verbunden"));
}

void TimerHub::setDemo(bool on) {
    Batch batch(this);
    if (on) {
        if (connected_ || connecting_ || demoOn_) return;
        // One task at a time: an Ontime loop waiting to retry ends here.
        const quint64 gen = cancelTask();
        demoOn_ = true;
        setStatus(QStringLiteral("Demo (Simulator)"));
        demoClock_.start();
        demoTicks_ = 0;
        demoRow_ = 0;
        demoLeftMs_ = kDemo[0].durationMs;
        setConnected(true);
        setTitle(QString::fromUtf8(kDemo[0].title));
        setDuration(double(kDemo[0].durationMs));
        setPlayback(QStringLiteral("play"));
        setRemaining(double(demoLeftMs_));
        waitThen(gen, options_.timing.demoTickMs, [this, gen] { demoTick(gen); });
        return;
    }
    if (!demoOn_) return;
    cancelTask();
    reset();
    setStatus(QStringLiteral("Nicht verbunden"));
}

void TimerHub::demoTick(quint64 gen) {
    Batch batch(this);
    ++demoTicks_;
    demoLeftMs_ -= 1000;
    if (demoLeftMs_ <= 0) {
        demoRow_ = (demoRow_ + 1) % 3;
        demoLeftMs_ = kDemo[demoRow_].durationMs;
        setTitle(QString::fromUtf8(kDemo[demoRow_].title));
        setDuration(double(demoLeftMs_));
        setPlayback(QStringLiteral("play"));
        setConnected(true);
    }
    setRemaining(double(demoLeftMs_));
    // The next second falls on start + n ticks, however late this one ran.
    const qint64 due = (demoTicks_ + 1) * qint64(options_.timing.demoTickMs);
    waitThen(gen, int(std::max<qint64>(0, due - demoClock_.elapsed())), [this, gen] { demoTick(gen); });
}
