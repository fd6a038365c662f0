// The Ontime client of the hub: the poll loop, the transport commands and the
// network search.

#include <QTimer>

#include "base/Settings.h"
#include "timers/OntimeSearch.h"
#include "timers/TimerHub.h"
#include "timers/TimerRules.h"

void TimerHub::ontimeStep(quint64 gen) {
    if (!live(gen)) return;
    const auto url = TimerRules::ontimeURL(ontimeHost(), QStringLiteral("api/poll"));
    if (!url) {
        ontimeFailed(gen);
        return;
    }
    // An answer cut off at the size cap or the deadline is a failed poll like any other.
    inFlight_ = get(*url, [this, gen](const HttpFetch::Result& r) { ontimeAnswer(gen, r); });
}

void TimerHub::ontimeAnswer(quint64 gen, const HttpFetch::Result& answer) {
    if (!live(gen)) return;
    inFlight_ = nullptr;
    std::optional<TimerRules::OntimePoll> poll;
    if (answer.answeredOk()) poll = TimerRules::parseOntimePoll(answer.body);
    if (!poll) {
        ontimeFailed(gen);
        return;
    }
    Batch batch(this);
    if (!connected_) {
        setConnected(true);
        setConnecting(false);
        setStatus(QStringLiteral("Verbunden mit Ontime"));
        Settings::shared().set(TimerSettings::wasConnected, true);
    }
    setRemaining(poll->current);
    setDuration(poll->duration);
    setPlayback(poll->playback);
    setTitle(poll->title);
    setMessage(poll->message);
    ontimeFailures_ = 0;
    waitThen(gen, options_.timing.ontimePollMs, [this, gen] { ontimeStep(gen); });
}

void TimerHub::ontimeFailed(quint64 gen) {
    Batch batch(this);
    ++ontimeFailures_;
    int pause = options_.timing.ontimePollMs;
    if (ontimeFailures_ >= 3) {
        setConnected(false);
        setConnecting(false);
        setRemaining(std::nullopt);
        setStatus(QStringLiteral("Ontime nicht erreichbar – neuer Versuch alle 30 s"));
        pause += options_.timing.ontimeRetryMs;
    }
    waitThen(gen, pause, [this, gen] { ontimeStep(gen); });
}

void TimerHub::ontimeCommand(const QString& command) {
    if (!connected_ || TimerKinds::fromRaw(kindRaw()) != TimerKind::ontime) return;
    if (!TimerRules::ontimeCommands().contains(command)) return;
    const auto url = TimerRules::ontimeURL(ontimeHost(), QStringLiteral("api/") + command);
    if (!url) return;
    // Not held by the task: the answer is dropped, the next poll shows the
    // effect. The request still ends with the hub, at its deadline or its cap.
    get(*url, [](const HttpFetch::Result&) {});
}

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
    QObject::connect(search, &OntimeSearch::done, this, [this, search](const QStringList& hits) {
        lastSearchMaxInFlight_ = search->maxInFlight();
        search->deleteLater();
        searchDone(hits);
    });
    // On the next turn, as a task of its own.
    QTimer::singleShot(0, search, &OntimeSearch::start);
}

void TimerHub::searchDone(const QStringList& hits) {
    Batch batch(this);
    setFound(hits);
    setSearching(false);
    if (hits.size() == 1) {
        setKindRaw(TimerKinds::raw(TimerKind::ontime));
        setField(Field::ontimeHost, hits.first());
        connect();
    } else if (hits.isEmpty()) {
        setStatus(QStringLiteral("Kein Ontime im Netzwerk gefunden."));
    }
}
