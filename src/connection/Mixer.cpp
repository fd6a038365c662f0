// Mixer: making it (its parts, timers and link callbacks), the published
// fields and what each publish changed, the read and write paths with their
// echo hold and the edit layer, the transitions and the receive dispatch.
#include "connection/Mixer.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/Settings.h"
#include "base/Text.h"
#include "connection/LinkPort.h"
#include "connection/LogBook.h"
#include "connection/MeterHub.h"
#include "connection/MixerOverlay.h"
#include "connection/MixerSettings.h"
#include "connection/ParamIds.h"

namespace {

// Characters of a long text that a log line keeps of a value past the size bound.
constexpr qsizetype kShownChars = 80;

// A command with its long texts (its id too) cut to their first `kShownChars` characters.
Cmd cutShort(const Cmd& cmd) {
    Cmd out = cmd;
    if (out.id.size() > kShownChars) out.id = out.id.left(kShownChars) + QStringLiteral("…");
    for (JV& v : out.value)
        if (v.isStr() && v.strSize() > kShownChars) v = JV(v.str().left(kShownChars) + QStringLiteral("…"));
    return out;
}

QString joinStrings(const QList<JV>& values) {
    QStringList parts;
    parts.reserve(values.size());
    for (const JV& v : values) parts.append(v.asString());
    return parts.join(u' ');
}

}  // namespace

// --- Creation ---------------------------------------------------------------

// TAVINOR_SIM_PORT (a port number) moves the built-in simulator off its usual
// port, so that several instances can serve side by side (the end-to-end tests
// run the app against itself).
MixerDeps::MixerDeps() = default;
MixerDeps::~MixerDeps() = default;
MixerDeps::MixerDeps(MixerDeps&&) noexcept = default;
MixerDeps& MixerDeps::operator=(MixerDeps&&) noexcept = default;

MixerDeps MixerDeps::fromEnvironment() {
    MixerDeps deps;
    bool ok = false;
    const uint port = qEnvironmentVariable("TAVINOR_SIM_PORT").toUInt(&ok);
    if (ok && port > 0 && port <= 65535) deps.simulatorPort = quint16(port);
    return deps;
}

std::unique_ptr<MixerFace> makeMixer(MixerDeps deps, QObject* parent) {
    return std::make_unique<Mixer>(std::move(deps), parent);
}

Mixer::Mixer(QObject* parent) : Mixer(Deps::fromEnvironment(), parent) {}

Mixer::Mixer(Deps deps, QObject* parent)
    : MixerFace(parent),
      timing_(deps.timing),
      clock_(std::move(deps.clockMs)),
      simulatorPort_(deps.simulatorPort),
      startSimulator_(std::move(deps.startSimulator)),
      stopSimulator_(std::move(deps.stopSimulator)),
      extras_(deps.maxExtraKeys, QStringLiteral("mixer"), deps.maxExtraKeyChars),
      values_(deps.maxValueChars, deps.maxExcessChars),
      maxNewIndices_(deps.maxNewIndices) {
    if (!clock_) {
        clock_ = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        };
    }
    // Without a simulator of its own, the mixer connects to one already serving.
    if (!startSimulator_) startSimulator_ = [](quint16) -> quint16 { return 0; };
    if (!stopSimulator_) stopSimulator_ = [] {};

    // The stored address and the owned parts.
    address_ = trimEnds(Settings::shared().get(MixerSettings::address));  // as connect() keeps it
    log_ = std::make_unique<LogBook>();
    conn_ = deps.link ? std::move(deps.link) : std::make_unique<DuRazizaLinkPort>();
    meters_ = std::make_unique<MeterHub>();

    // Keeps the system from throttling the live control; held as long as the
    // process runs.
    activity_ =
        ProcessActivity::begin(ProcessActivity::latencyCritical | ProcessActivity::userInitiatedAllowingIdleSystemSleep,
                               QStringLiteral("Live-Steuerung des Bildmischers"));

    // The operator's input names and button order, also handed to NameBook.
    loadStored();

    // What the link reports comes back to this mixer on the main thread.
    installCallbacks();

    // The status poll and the meter request run for the mixer's whole life;
    // each does nothing while not connected.
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(timing_.pollMs);
    QObject::connect(pollTimer_, &QTimer::timeout, this, &Mixer::poll);
    pollTimer_->start();
    meterTimer_ = new QTimer(this);
    meterTimer_->setTimerType(Qt::PreciseTimer);
    meterTimer_->setInterval(timing_.meterMs);
    QObject::connect(meterTimer_, &QTimer::timeout, this, &Mixer::meterTick);
    meterTimer_->start();

    // A stored address connects at once.
    if (!address_.isEmpty()) conn_->connect(address_);
}

Mixer::~Mixer() {
    // The link goes first so that nothing it still delivers can reach a
    // half-destroyed store (its callbacks also check the weak pointer).
    if (conn_) {
        conn_->onState = nullptr;
        conn_->onReceive = nullptr;
        conn_->onConnected = nullptr;
        conn_->onLog = nullptr;
    }
    conn_.reset();
    // An edit layer that lives as long as the mixer goes after this body.
    overlay_ = nullptr;
}

void Mixer::installCallbacks() {
    QPointer<Mixer> self(this);
    conn_->onState = [self](const LinkState& s) {
        if (self) self->onLinkState(s);
    };
    conn_->onReceive = [self](const QList<Cmd>& cmds) {
        if (self) self->apply(cmds);
    };
    conn_->onConnected = [self] {
        if (self) self->startConnection();
    };
    conn_->onLog = [self](const QString& text) {
        if (self) self->log_->add(LogBook::status, text);
    };
}

qint64 Mixer::nowMs() const { return clock_(); }

// --- Published fields -------------------------------------------------------

void Mixer::setLastError(const std::optional<QString>& text) {
    if (lastError_ == text) return;
    lastError_ = text;
    emit lastErrorChanged();
}

Mixer::Change Mixer::changeOf(const QString& key) { return {KeySet::of(key), false}; }

void Mixer::publish(void (MixerFace::*signal)(), Change change) {
    std::swap(changed_, change);
    emit(this->*signal)();
    std::swap(changed_, change);
}

void Mixer::overlayChanged(KeySet keys) { publish(&Mixer::draftChanged, {std::move(keys), false}); }

void Mixer::setSynced(bool on) {
    if (synced_ == on) return;
    synced_ = on;
    emit syncedChanged();
}

void Mixer::setAddress(const QString& text) {
    if (address_ == text) return;
    address_ = text;
    emit addressChanged();
}

void Mixer::setSimulated(bool on) {
    if (simulated_ == on) return;
    simulated_ = on;
    emit simulatedChanged();
}

bool Mixer::connected() const { return link_.kind() == LinkState::Kind::connected; }

void Mixer::onLinkState(const LinkState& s) {
    if (!(link_ == s)) {
        link_ = s;
        emit linkChanged();
    }
    if (!connected()) setSynced(false);
}

void Mixer::logCmd(const QString& dir, const QString& prefix, const Cmd& cmd) { log_->add(dir, cmd, prefix); }

// --- Reading and writing ----------------------------------------------------

void Mixer::set(const QString& id, std::optional<int> index, const QList<JV>& values, bool live) {
    if (!connected()) return;
    const QString k = key(id, index);

    if (overlay_ && overlay_->covers(id) && !overlay_->write(k, values)) return;

    state_.insert(k, values);
    ++stateWrites_;
    publish(&Mixer::stateChanged, changeOf(k));
    hold_.insert(k, nowMs() + timing_.holdMs);

    QList<JV> wire = values;
    if (index) wire.prepend(JV(double(*index)));
    const Cmd cmd(id, Verb::set, wire);
    if (live) {
        conn_->sendLatest(k, cmd);
    } else {
        conn_->sendOrdered(k, cmd);
        logCmd(LogBook::sent, QString(), cmd);
    }
}

// The read-back is bound to this mixer: a mixer gone by then sends nothing.
void Mixer::setAndReadBack(const QString& id, int index, const QList<JV>& values) {
    set(id, index, values, false);
    QTimer::singleShot(timing_.cameraRereadMs, Qt::PreciseTimer, this,
                       [this, id, index] { conn_->send({Cmd(id, Verb::get, {JV(index)})}); });
}

void Mixer::fire(const QString& id, const QList<JV>& values, const QList<Cmd>& refresh) {
    if (!connected()) return;
    const Cmd cmd(id, Verb::set, values);
    conn_->send({cmd});
    logCmd(LogBook::sent, QString(), cmd);
    if (refresh.isEmpty()) return;
    for (int delay : {timing_.refreshFirstMs, timing_.refreshSecondMs}) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, refresh] { conn_->send(refresh); });
    }
}

void Mixer::sendRaw(const Cmd& cmd) {
    if (!connected()) return;
    conn_->send({cmd});
    logCmd(LogBook::sent, cmd.type, cmd);
}

void Mixer::cut() {
    emit transitionStarting();
    fire(Command::cutTransition, {}, {Cmd(Id::pgmIndex, Verb::get), Cmd(Id::pvwIndex, Verb::get)});
    emit transitionEnded();
}

void Mixer::autoTransition() {
    emit transitionStarting();
    fire(Command::autoTransition, {}, {Cmd(Id::pgmIndex, Verb::get), Cmd(Id::pvwIndex, Verb::get)});
    emit transitionEnded();
}

// --- Receiving --------------------------------------------------------------

quint8 Mixer::idFlags(const QString& id) {
    const auto cached = idFlags_.constFind(id);
    if (cached != idFlags_.cend()) return *cached;

    quint8 f = 0;
    if (id.contains(QLatin1String("meter"), Qt::CaseInsensitive)) f |= Meterish;
    if (id == QLatin1String("error") || id == QLatin1String("parse_error")) f |= SwitcherError;
    if (id == QLatin1String("message")) f |= Message;
    if (id == QLatin1String("recordAlarm") || id == QLatin1String("ISORecordStartError") ||
        id == QLatin1String("diskFormatError"))
        f |= Alarm;
    if (id == QLatin1String("audioMeter")) f |= AudioMeter;
    if (Catalog::isIndexed(id)) f |= Indexed;
    if (LogText::keepsParts(id)) f |= PlainLog;
    if (makesIndicesKnown(id)) f |= MakesKnown;
    // The ids a switcher sends are few and short; a peer that invents endless
    // new ones, or long ones, only stops being cached.
    if (idFlags_.size() < maxCachedIds && id.size() <= maxCachedIdChars) idFlags_.insert(id, f);
    return f;
}

namespace {

// True when `stored` equals `values` from position `from` on.
bool sameTail(const QList<JV>& stored, const QList<JV>& values, qsizetype from) {
    if (stored.size() != values.size() - from) return false;
    for (qsizetype i = 0; i < stored.size(); ++i)
        if (stored[i] != values[i + from]) return false;
    return true;
}

}  // namespace

// The batch's values gather apart from `state` and reach it together at the
// end, so a listener of an alarm's `lastErrorChanged` still sees the state
// before the batch, and the batch costs what it brings, not what `state` holds.
//
// A new value for a key `state` already holds is written at the end through
// the position its comparison found, so a changed value costs no second
// lookup, and into the list `state` holds where that list is its own and of
// the same length, so it costs no new list either. Meanwhile the batch keeps
// such a key with `state`'s own copy of the key and an empty value (only its
// keys are read). Those positions hold only while `state` stays as it was:
// when a listener the batch reached (a log line, an alarm, the meters) wrote
// to it or took a copy of it, the batch gets its values and they go in by key
// instead.
void Mixer::apply(const QList<Cmd>& cmds) {
    State batch;  // key -> the newest value this batch brought for it, where it differs
    const qint64 now = nowMs();
    QString indexedKey;  // reused: an unchanged value costs no key of its own
    // Held for the values written at the end, whatever becomes of the caller's list.
    const QList<Cmd> received = cmds;

    // Every value the batch takes, in the order received: the command's
    // tail, or (`cmd` < 0) the value before the batch, for a value that went
    // back to it, so the newest one wins. `at` is the position in `state`
    // where it is written (`placed`), else it goes in by key.
    struct MixerStateWrite {
        State::iterator at;
        QString key;
        qsizetype cmd = -1;
        qsizetype from = 0;
        QList<JV> value;
        bool placed = false;
    };
    std::vector<MixerStateWrite> writes;
    // In-place positions need a `state` of this mixer's own all along:
    // looking one up in a shared table would copy it.
    bool inPlace = state_.isDetached();
    const quint64 writesBefore = stateWrites_;
    QList<QString> newKeys;  // keys `state` lacks, in the order received

    // The received lines of plain commands are logged in runs: a run ends
    // before a command that logs otherwise or calls out (an error line, an
    // alarm), so the lines keep their order. Level reports stay in a run
    // (the meters read no log), so a flood of them with "Pegel" on adds its
    // lines to the list once per batch.
    qsizetype run = -1;
    auto endRun = [&](qsizetype end) {
        if (run < 0) return;
        log_->addCommands(LogBook::received, received, run, end);
        run = -1;
    };
    for (qsizetype i = 0; i < received.size(); ++i) {
        const Cmd& c = received[i];
        const quint8 f = idFlags(c.id);
        // A value past the size bound is neither kept nor logged whole: its
        // log line shows its long texts cut short, and it goes no further.
        const qsizetype chars = StateBound::valueChars(c.value);
        const bool tooLarge = chars > values_.maxValueChars();
        // An id longer than any a switcher uses is logged cut short too.
        const bool longId = c.id.size() > kShownChars;
        const bool logged = !(f & Meterish) || log_->showMeters();
        if (logged && (f & PlainLog) && !(f & (SwitcherError | Alarm)) && !tooLarge && !longId) {
            if (run < 0) run = i;
        } else {
            endRun(i);
            if (logged) {
                log_->add(LogBook::received,
                          LogText::command(tooLarge || longId ? cutShort(c) : c, bool(f & PlainLog)));
            }
        }
        if (tooLarge) {
            values_.fits(c.id, chars);
            continue;
        }
        if (f & SwitcherError) {
            log_->add(LogBook::error, QStringLiteral("Mischer meldet: ") + c.id + u' ' + joinStrings(c.value));
            continue;
        }
        if (f & Message) continue;
        if (f & Alarm) {
            setLastError(c.id + QStringLiteral(": ") + joinStrings(c.value));
        }
        if (f & AudioMeter) {
            meters_->update(c.value);
            continue;
        }
        if (f & Meterish) continue;

        qsizetype from = 0;
        std::optional<qint64> index;
        if (f & Indexed) {
            if (c.value.size() < 2) continue;
            index = c.value.first().asInt();
            if (!index) continue;
            char digits[24] = {'#'};
            const qsizetype n = std::to_chars(digits + 1, digits + sizeof digits, *index).ptr - digits;
            // A key the batch kept is left to it: a new one is written whole.
            if (!indexedKey.isDetached()) indexedKey = QString();
            indexedKey.resize(c.id.size() + n);
            QChar* out = std::copy(c.id.cbegin(), c.id.cend(), indexedKey.data());
            for (qsizetype d = 0; d < n; ++d) out[d] = QLatin1Char(digits[d]);
            from = 1;
        }
        const QString& k = from ? indexedKey : c.id;

        if (!hold_.isEmpty()) {
            const auto held = hold_.find(k);
            if (held != hold_.end()) {
                if (*held > now) continue;
                hold_.erase(held);
            }
        }

        // `find` on a table of this mixer's own copies nothing.
        inPlace = inPlace && state_.isDetached();
        State::iterator at = inPlace ? state_.find(k) : state_.end();
        const QList<JV>* before = nullptr;
        const QString* storedKey = nullptr;  // `state`'s copy of the key
        if (inPlace) {
            if (at != state_.end()) {
                before = &*at;
                storedKey = &at.key();
            }
        } else if (const auto stored = state_.constFind(k); stored != state_.cend()) {
            before = &*stored;
            storedKey = &stored.key();
        }
        if (before && sameTail(*before, c.value, from)) {
            // Back to the value before the batch: no change after all.
            if (!batch.isEmpty() && batch.remove(k)) {
                writes.push_back({at, *storedKey, -1, 0, *before, inPlace});
                if (values_.holdsExcess()) values_.restore(k, StateBound::valueChars(*before) + from);
            }
            continue;
        }
        // A list that has made known all the new indices it may keeps what
        // it has while it names further ones.
        if ((f & MakesKnown) && readIndices_ && namesUnreadIndices(c.id, c.value, from)) continue;
        // A key `state` lacks: outside the catalog's own keys it takes one
        // of the few places for extras, or is dropped (a key the batch
        // holds already has its place).
        if (!before && !StateBound::ownKey(c.id, index) && !batch.contains(k) && !extras_.admit(c.id, k.size())) continue;
        // Large values share a fixed sum; past it the key keeps what it had.
        if ((chars > StateBound::baseValueChars || values_.holdsExcess()) && !values_.admit(c.id, k, chars)) continue;
        if (batch.isEmpty()) {
            batch.reserve(received.size() - i);
            writes.reserve(size_t(received.size() - i));
        }
        if (before && inPlace) {
            batch.insert(*storedKey, QList<JV>());
            writes.push_back({at, *storedKey, i, from, {}, true});
        } else {
            const QString& key = storedKey ? *storedKey : k;
            batch.insert(key, from ? c.value.mid(from) : c.value);
            writes.push_back({at, key, i, from, {}, false});
            if (inPlace) newKeys.append(k);
        }
    }
    endRun(received.size());
    if (batch.isEmpty()) return;

    if (inPlace && writesBefore == stateWrites_ && state_.isDetached()) {
        // Keys `state` held first, through their positions; new keys after,
        // as adding a key may move every position.
        for (MixerStateWrite& w : writes) {
            if (!w.placed) continue;
            if (w.cmd < 0) {
                *w.at = std::move(w.value);
                continue;
            }
            const QList<JV>& values = received[w.cmd].value;
            QList<JV>& to = *w.at;
            const qsizetype n = values.size() - w.from;
            if (to.isDetached() && to.size() == n)
                std::copy(values.cbegin() + w.from, values.cend(), to.data());
            else
                to = w.from ? values.mid(w.from) : values;
        }
        if (state_.isEmpty())
            state_ = batch;
        else
            for (const QString& k : std::as_const(newKeys)) state_.insert(k, batch.value(k));
    } else {
        // The values the batch left to the positions, in the order received
        // (the newest wins); a key that went back to its value has left the
        // batch unless a newer value brought it back.
        for (const MixerStateWrite& w : writes) {
            if (w.cmd < 0) continue;
            const auto it = batch.find(w.key);
            if (it != batch.end()) *it = w.from ? received[w.cmd].value.mid(w.from) : received[w.cmd].value;
        }
        if (state_.isEmpty())
            state_ = batch;
        else
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) state_.insert(it.key(), it.value());
    }
    ++stateWrites_;
    if (readIndices_) readNewIndices(batch);
    publish(&Mixer::stateChanged, {KeySet(std::move(batch)), false});
}
