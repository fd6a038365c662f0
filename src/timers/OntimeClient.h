#pragma once
// The Ontime client: polls the server's running timer one poll interval after
// each answer and maps the reply into the hub's state; after the third failure
// in a row it waits out the retry pause before each attempt, until a poll
// succeeds again. The address is read anew at every poll.

#include <QString>
#include <functional>

#include "timers/TimerSource.h"

struct TimerTimings;

class OntimeClient final : public TimerSource {
    Q_OBJECT
public:
    OntimeClient(Sink& hub, const TimerTimings& timing, std::function<QString()> host, QObject* parent = nullptr);

    void start() override;

    // One transport command to the server at `host`, a child of `owner`; its
    // answer is dropped (the next poll shows the effect). False when the
    // command is not one of the six or the address is none.
    static bool command(const QString& host, const QString& command, const TimerTimings& timing, QObject* owner);

private:
    void step();
    void answered(const HttpFetch::Result& answer);
    void failed();

    const TimerTimings& timing_;
    std::function<QString()> host_;
    int failures_ = 0;  // failed polls since the last success
};
