// The Ontime client of the hub: the poll loop, the transport commands and the
// network search.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "base/Settings.h"
#include "timers/OntimeSearch.h"
#include "timers/TimerHub.h"
#include "timers/TimerRules.h"

namespace {
// An HTTP answer with a status from 200 to 299 and nothing wrong below it.
bool answeredOk(QNetworkReply& reply) {
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return reply.error() == QNetworkReply::NoError && code.isValid() && code.toInt() >= 200 && code.toInt() <= 299;
}
}  // namespace

void TimerHub::ontimeStep(quint64 gen) {
    if (!live(gen)) return;
    const auto url = TimerRules::ontimeURL(ontimeHost(), QStringLiteral("api/poll"));
    if (!url) {
        ontimeFailed(gen);
        return;
    }
    QNetworkReply* reply = get(*url, options_.timing.requestTimeoutMs);
    inFlight_ = reply;
    QObject::connect(reply, &QNetworkReply::finished, this, [this, gen, reply] { ontimeAnswer(gen, reply); });
}

void TimerHub::ontimeAnswer(quint64 gen, QNetworkReply* reply) {
    reply->deleteLater();
    if (!live(gen)) return;
    if (inFlight_ == reply) inFlight_ = nullptr;
    std::optional<TimerRules::OntimePoll> poll;
    if (answeredOk(*reply)) poll = TimerRules::parseOntimePoll(reply->readAll());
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
    // Not held: the answer is dropped, the next poll shows the effect.
    QNetworkReply* reply = get(*url, options_.timing.requestTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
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
