/*
 * Keeps the hub in step with a timer server by polling it over HTTP. step() sends a request whose
 * result ends in answered() or failed(), and both arrange the next step(). They share failures_,
 * which sets the pause, while command() stands apart from this loop.
 */
#include "timers/OntimeClient.h"

#include "timers/TimerHub.h"
#include "timers/TimerRules.h"

namespace {

HttpFetch::Request ontimeRequest(const QUrl& url, const TimerTimings& timing) {
    HttpFetch::Request request;
    request.url = url;
    request.deadlineMs = timing.requestTimeoutMs;
    request.maxBytes = timing.maxAnswerBytes;
    return request;
}

}  // namespace

OntimeClient::OntimeClient(Sink& hub, const TimerTimings& timing, std::function<QString()> host, QObject* parent)
    : TimerSource(hub, parent), timing_(timing), host_(std::move(host)) {}

void OntimeClient::start() {
    failures_ = 0;
    step();
}

void OntimeClient::step() {
    // No usable address counts as a failed poll, so the loop goes on and picks up an address
    // entered later.
    const auto url = TimerRules::ontimeURL(host_(), QStringLiteral("api/poll"));
    if (!url) {
        failed();
        return;
    }
    // An answer cut off at the size cap or the deadline is a failed poll like any other.
    get(ontimeRequest(*url, timing_), [this](const HttpFetch::Result& r) { answered(r); });
}

void OntimeClient::answered(const HttpFetch::Result& answer) {
    std::optional<TimerRules::OntimePoll> poll;
    if (answer.answeredOk()) poll = TimerRules::parseOntimePoll(answer.body);
    if (!poll) {
        failed();
        return;
    }
    Step step(this);
    // Announced only on the change to connected: one or two failed polls leave the flag set, so
    // recovering from them changes no status text.
    if (!hub_.connected()) {
        hub_.setConnected(true);
        hub_.setConnecting(false);
        hub_.setStatus(QStringLiteral("Verbunden mit Ontime"));
        hub_.delivered();
    }
    hub_.setRemaining(poll->current);
    hub_.setDuration(poll->duration);
    hub_.setPlayback(poll->playback);
    hub_.setTitle(poll->title);
    hub_.setMessage(poll->message);
    failures_ = 0;
    // The local `step` hides the method of that name, hence this->.
    waitThen(timing_.ontimePollMs, [this] { this->step(); });
}

void OntimeClient::failed() {
    Step step(this);
    ++failures_;
    int pause = timing_.ontimePollMs;
    // The first two failures leave the last values in the hub and retry after the plain poll
    // interval; from the third on the remaining time is cleared.
    if (failures_ >= 3) {
        hub_.setConnected(false);
        hub_.setConnecting(false);
        hub_.setRemaining(std::nullopt);
        hub_.setStatus(QStringLiteral("Ontime nicht erreichbar – neuer Versuch alle 30 s"));
        pause += timing_.ontimeRetryMs;
    }
    waitThen(pause, [this] { this->step(); });
}

bool OntimeClient::command(const QString& host, const QString& command, const TimerTimings& timing, QObject* owner) {
    // The command becomes part of the path, so only listed words pass.
    if (!TimerRules::ontimeCommands().contains(command)) return false;
    const auto url = TimerRules::ontimeURL(host, QStringLiteral("api/") + command);
    if (!url) return false;
    // Not held by any source: it ends with its owner, at its deadline or its cap.
    HttpFetch::get(ontimeRequest(*url, timing), owner, [](const HttpFetch::Result&) {});
    return true;
}
