#pragma once
// The Stagetimer client: finds a working API base among the candidates of the
// server setting, then polls the room's status one poll interval after each
// answer, turning the service's time stamps into the remaining time with the
// offset between its clock and ours, and fetches the timer's name whenever the
// running timer changes. The room and the key are read anew at every request;
// the key goes only into the Authorization header, to the base in use, and a
// redirect is never followed with it.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "timers/TimerSource.h"

struct TimerTimings;

class StagetimerClient final : public TimerSource {
    Q_OBJECT
public:
    struct Inputs {
        std::function<QString()> room;
        std::function<QString()> key;
        std::function<QString()> server;                  // read once, at the start
        std::function<double()> nowMs;                    // our clock, ms since 1970
        std::function<void(const QString&)> baseChanged;  // the API base in use
        QString publicBase;
    };

    StagetimerClient(Sink& hub, const TimerTimings& timing, Inputs inputs, QObject* parent = nullptr);

    void start() override;

private:
    using Done = std::function<void(std::optional<QJsonObject> data, int status)>;
    void request(const QString& endpoint, const std::optional<QString>& timerId, Done done);
    void discover(int index);
    void poll();
    void failedPoll();
    void took(const QJsonObject& data);

    const TimerTimings& timing_;
    Inputs in_;
    QStringList candidates_;
    QString base_;
    double offsetMs_ = 0;
    std::optional<QString> lastTimerId_;
    int failures_ = 0;
    bool redirectRefused_ = false;  // an answer of this run was a redirect
    bool keyUnsafe_ = false;        // the key held a line break: nothing was sent
};
