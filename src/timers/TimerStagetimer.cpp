// The Stagetimer client of the hub: discovery of a working API base, then the
// status poll with the clock offset and the timer's name.

#include <QJsonObject>
#include <QTimer>

#include "base/Settings.h"
#include "timers/TimerHub.h"
#include "timers/TimerRules.h"

namespace {
const char* const kRedirectRefused = "Stagetimer leitet um – der API-Key wird nicht weitergegeben";
const char* const kKeyUnsafe = "API-Key enthält einen Zeilenumbruch – nicht gesendet";
}  // namespace

void TimerHub::stagetimerGet(quint64 gen, const QString& endpoint, const std::optional<QString>& timerId,
                             StagetimerDone done) {
    const auto url = TimerRules::stagetimerURL(base_, endpoint, room(), timerId);
    if (!url) {
        // No request; the answer still comes as a step of its own.
        waitThen(gen, 0, [done = std::move(done)] { done(std::nullopt, 0); });
        return;
    }
    // The key goes to this address only: a redirect is never followed, it is
    // a failed request with a text of its own.
    inFlight_ = get(
        *url,
        [this, gen, done = std::move(done)](const HttpFetch::Result& answer) {
            if (!live(gen)) return;
            inFlight_ = nullptr;
            std::optional<QJsonObject> data;
            if (answer.outcome == HttpFetch::Outcome::redirected) {
                redirectRefused_ = true;
                setStatus(QString::fromUtf8(kRedirectRefused));
            } else if (answer.outcome == HttpFetch::Outcome::unsafeHeader) {
                // Not a byte of it went out; the status says why, never the key.
                keyUnsafe_ = true;
                setStatus(QString::fromUtf8(kKeyUnsafe));
            } else if (answer.answered()) {
                if (const auto envelope = TimerRules::parseStagetimerEnvelope(answer.body)) data = envelope->data;
            }
            done(data, answer.status);
        },
        QByteArray("Bearer ") + apiKey_.toUtf8());
}

void TimerHub::stagetimerStart(quint64 gen) {
    if (!live(gen)) return;
    if (!keyLoaded_) {
        startAfterKey_ = gen;  // goes on once the secret store has answered
        return;
    }
    Batch batch(this);
    if (room().isEmpty() || apiKey_.isEmpty()) {
        setConnecting(false);
        setStatus(QStringLiteral("Bitte Raum-ID und API-Key eingeben"));
        return;
    }
    candidates_ = TimerRules::stagetimerCandidates(server(), options_.stagetimerPublicBase);
    redirectRefused_ = false;
    keyUnsafe_ = false;
    stagetimerDiscover(gen, 0);
}

void TimerHub::stagetimerDiscover(quint64 gen, int index) {
    if (!live(gen)) return;
    if (keyUnsafe_) {  // every base would get the same key: no use trying the next
        Batch batch(this);
        setConnecting(false);
        return;
    }
    if (index >= candidates_.size()) {
        Batch batch(this);
        setConnecting(false);
        setStatus(redirectRefused_ ? QString::fromUtf8(kRedirectRefused)
                                   : QStringLiteral("Stagetimer nicht erreichbar"));
        return;
    }
    base_ = candidates_.at(index);
    stagetimerGet(gen, QStringLiteral("get_status"), std::nullopt,
                  [this, gen, index](std::optional<QJsonObject> data, int status) {
                      if (!live(gen)) return;
                      // Only an answer that reads as a status finds the base; one
                      // whose members have the wrong types counts as failed.
                      if (data && TimerRules::parseStagetimerStatus(*data)) {
                          offsetMs_ = 0;
                          lastTimerId_.reset();
                          stagetimerFailures_ = 0;
                          stagetimerStatus(gen, *data);
                          return;
                      }
                      if (status == 401 || status == 403) {
                          Batch batch(this);
                          setConnecting(false);
                          setStatus(QStringLiteral("API-Key ungültig"));
                          return;
                      }
                      stagetimerDiscover(gen, index + 1);
                  });
}

void TimerHub::stagetimerPoll(quint64 gen) {
    if (!live(gen)) return;
    stagetimerGet(gen, QStringLiteral("get_status"), std::nullopt, [this, gen](std::optional<QJsonObject> data, int) {
        if (!live(gen)) return;
        const auto status = data ? TimerRules::parseStagetimerStatus(*data) : std::nullopt;
        if (!status) {
            stagetimerFailedPoll();
            waitThen(gen, options_.timing.stagetimerPollMs, [this, gen] { stagetimerPoll(gen); });
            return;
        }
        stagetimerStatus(gen, *data);
    });
}

void TimerHub::stagetimerFailedPoll() {
    // A service that stopped answering must not leave a countdown that looks live.
    if (++stagetimerFailures_ >= options_.timing.stagetimerStaleAfter) setRemaining(std::nullopt);
}

void TimerHub::stagetimerStatus(quint64 gen, const QJsonObject& data) {
    const auto s = TimerRules::parseStagetimerStatus(data);
    Batch batch(this);
    stagetimerFailures_ = 0;
    if (!connected_) {
        setConnected(true);
        setConnecting(false);
        setStatus(QStringLiteral("Verbunden mit Stagetimer"));
        Settings::shared().set(TimerSettings::wasConnected, true);
    }
    setStatus(QStringLiteral("Verbunden mit Stagetimer"));  // again after a refused redirect
    const double now = nowMs();
    if (s->serverTime) offsetMs_ = *s->serverTime - now;
    TimerRules::StagetimerValues before{remainingMs_, durationMs_, playback_};
    const auto after = TimerRules::stagetimerApply(*s, before, offsetMs_, now);
    setRemaining(after.remainingMs);
    setDuration(after.durationMs);
    setPlayback(after.playback);

    const auto next = [this, gen] {
        waitThen(gen, options_.timing.stagetimerPollMs, [this, gen] { stagetimerPoll(gen); });
    };
    if (!s->timerId || s->timerId == lastTimerId_) {
        next();
        return;
    }
    const QString id = *s->timerId;
    stagetimerGet(gen, QStringLiteral("get_timer"), id, [this, gen, id, next](std::optional<QJsonObject> timer, int) {
        if (!live(gen)) return;
        std::optional<QString> name;
        if (timer) name = TimerRules::parseStagetimerName(*timer);
        setTitle(name.value_or(QString()));
        lastTimerId_ = id;
        next();
    });
}
