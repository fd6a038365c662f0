#pragma once
// One source of the show timer behind the one interface the hub publishes
// from: the Ontime client, the Stagetimer client or the demo timers. The hub
// holds at most one; a source runs from `start()` until the hub cancels it,
// and writes the hub's published state only through its `Sink`.
//
// Cancelling ends everything the source has out: its one timer stops and its
// requests (its children) are aborted, so no reply, failure or timer of a
// superseded source ever reaches the hub.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "connection/HttpFetch.h"

class QTimer;

class TimerSource : public QObject {
    Q_OBJECT
public:
    // What a source reads and writes of the hub. The writers announce only
    // real changes; the changes of one step are published together.
    class Sink {
    public:
        virtual bool connected() const = 0;
        virtual std::optional<double> remainingMs() const = 0;
        virtual std::optional<double> durationMs() const = 0;
        virtual QString playback() const = 0;

        virtual void setConnected(bool v) = 0;
        virtual void setConnecting(bool v) = 0;
        virtual void setStatus(const QString& text) = 0;  // a German source text
        virtual void setTitle(const QString& v) = 0;
        virtual void setRemaining(std::optional<double> v) = 0;
        virtual void setDuration(std::optional<double> v) = 0;
        virtual void setPlayback(const QString& v) = 0;
        virtual void setMessage(const QString& v) = 0;
        // The source delivered its first data ("timerWasConnected").
        virtual void delivered() = 0;

        // The changes between the two are published once, at the end.
        virtual void beginStep() = 0;
        virtual void endStep() = 0;

    protected:
        ~Sink() = default;
    };

    explicit TimerSource(Sink& hub, QObject* parent = nullptr);
    ~TimerSource() override;

    virtual void start() = 0;
    // Ends the source for good: nothing of it writes to the hub after this.
    void cancel();
    bool cancelled() const { return cancelled_; }

protected:
    // One step: the hub publishes its changes once, when it ends.
    class Step {
    public:
        explicit Step(TimerSource* source) : hub_(source->hub_) { hub_.beginStep(); }
        ~Step() { hub_.endStep(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Sink& hub_;
    };

    // Runs `next` after `ms` (0: on the next turn), unless cancelled first;
    // replaces a wait that is still running.
    void waitThen(int ms, std::function<void()> next);
    // One request, a child of this source: aborted when it is cancelled.
    HttpFetch* get(const HttpFetch::Request& request, HttpFetch::Done done);

    Sink& hub_;

private:
    QTimer* wait_ = nullptr;
    bool cancelled_ = false;
};
