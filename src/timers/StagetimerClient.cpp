#include "timers/StagetimerClient.h"

#include "timers/TimerHub.h"
#include "timers/TimerRules.h"

namespace {
const char* const kRedirectRefused = "Stagetimer leitet um – der API-Key wird nicht weitergegeben";
const char* const kKeyUnsafe = "API-Key enthält einen Zeilenumbruch – nicht gesendet";
}  // namespace

StagetimerClient::StagetimerClient(Sink& hub, const TimerTimings& timing, Inputs inputs, QObject* parent)
    : TimerSource(hub, parent), timing_(timing), in_(std::move(inputs)) {}

void StagetimerClient::start() {
    Step step(this);
    if (in_.room().isEmpty() || in_.key().isEmpty()) {
        hub_.setConnecting(false);
        hub_.setStatus(QStringLiteral("Bitte Raum-ID und API-Key eingeben"));
        return;
    }
    candidates_ = TimerRules::stagetimerCandidates(in_.server(), in_.publicBase);
    redirectRefused_ = false;
    keyUnsafe_ = false;
    discover(0);
}

void StagetimerClient::request(const QString& endpoint, const std::optional<QString>& timerId, Done done) {
    const auto url = TimerRules::stagetimerURL(base_, endpoint, in_.room(), timerId);
    if (!url) {
        // No request; the answer still comes as a step of its own.
        waitThen(0, [done = std::move(done)] { done(std::nullopt, 0); });
        return;
    }
    HttpFetch::Request r;
    r.url = *url;
    r.authorization = QByteArray("Bearer ") + in_.key().toUtf8();
    r.deadlineMs = timing_.requestTimeoutMs;
    r.maxBytes = timing_.maxAnswerBytes;
    // The key goes to this address only: a redirect is never followed, it is
    // a failed request with a text of its own.
    get(r, [this, done = std::move(done)](const HttpFetch::Result& answer) {
        std::optional<QJsonObject> data;
        if (answer.outcome == HttpFetch::Outcome::redirected) {
            redirectRefused_ = true;
            hub_.setStatus(QString::fromUtf8(kRedirectRefused));
        } else if (answer.outcome == HttpFetch::Outcome::unsafeHeader) {
            // Not a byte of it went out; the status says why, never the key.
            keyUnsafe_ = true;
            hub_.setStatus(QString::fromUtf8(kKeyUnsafe));
        } else if (answer.answered()) {
            if (const auto envelope = TimerRules::parseStagetimerEnvelope(answer.body)) data = envelope->data;
        }
        done(data, answer.status);
    });
}

void StagetimerClient::discover(int index) {
    if (keyUnsafe_) {  // every base would get the same key: no use trying the next
        Step step(this);
        hub_.setConnecting(false);
        return;
    }
    if (index >= candidates_.size()) {
        Step step(this);
        hub_.setConnecting(false);
        hub_.setStatus(redirectRefused_ ? QString::fromUtf8(kRedirectRefused)
                                        : QStringLiteral("Stagetimer nicht erreichbar"));
        return;
    }
    base_ = candidates_.at(index);
    if (in_.baseChanged) in_.baseChanged(base_);
    request(QStringLiteral("get_status"), std::nullopt, [this, index](std::optional<QJsonObject> data, int status) {
        // Only an answer that reads as a status finds the base; one whose
        // members have the wrong types counts as failed.
        if (data && TimerRules::parseStagetimerStatus(*data)) {
            offsetMs_ = 0;
            lastTimerId_.reset();
            failures_ = 0;
            took(*data);
            return;
        }
        if (status == 401 || status == 403) {
            Step step(this);
            hub_.setConnecting(false);
            hub_.setStatus(QStringLiteral("API-Key ungültig"));
            return;
        }
        discover(index + 1);
    });
}

void StagetimerClient::poll() {
    request(QStringLiteral("get_status"), std::nullopt, [this](std::optional<QJsonObject> data, int) {
        const auto status = data ? TimerRules::parseStagetimerStatus(*data) : std::nullopt;
        if (!status) {
            failedPoll();
            waitThen(timing_.stagetimerPollMs, [this] { poll(); });
            return;
        }
        took(*data);
    });
}

void StagetimerClient::failedPoll() {
    // A service that stopped answering must not leave a countdown that looks live.
    if (++failures_ >= timing_.stagetimerStaleAfter) hub_.setRemaining(std::nullopt);
}

void StagetimerClient::took(const QJsonObject& data) {
    const auto s = TimerRules::parseStagetimerStatus(data);
    Step step(this);
    failures_ = 0;
    if (!hub_.connected()) {
        hub_.setConnected(true);
        hub_.setConnecting(false);
        hub_.setStatus(QStringLiteral("Verbunden mit Stagetimer"));
        hub_.delivered();
    }
    hub_.setStatus(QStringLiteral("Verbunden mit Stagetimer"));  // again after a refused redirect
    const double now = in_.nowMs();
    if (s->serverTime) offsetMs_ = *s->serverTime - now;
    const TimerRules::StagetimerValues before{hub_.remainingMs(), hub_.durationMs(), hub_.playback()};
    const auto after = TimerRules::stagetimerApply(*s, before, offsetMs_, now);
    hub_.setRemaining(after.remainingMs);
    hub_.setDuration(after.durationMs);
    hub_.setPlayback(after.playback);

    const auto next = [this] { waitThen(timing_.stagetimerPollMs, [this] { poll(); }); };
    if (!s->timerId || s->timerId == lastTimerId_) {
        next();
        return;
    }
    const QString id = *s->timerId;
    request(QStringLiteral("get_timer"), id, [this, id, next](std::optional<QJsonObject> timer, int) {
        std::optional<QString> name;
        if (timer) name = TimerRules::parseStagetimerName(*timer);
        hub_.setTitle(name.value_or(QString()));
        lastTimerId_ = id;
        next();
    });
}
