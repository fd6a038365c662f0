#pragma once
// The AUTO light of the Master page: a value from 0 (dark) to 1 (lit) that both
// bus grids draw as the cross-fade of their keys while a transition runs.
//
// `start` lights it only from dark, over the duration of the current style's
// rate (0.3 to 8 s, 1 s when unknown), and queues a reset for that duration plus
// `resetDelayMs`; the reset is never cancelled and does nothing while the
// switcher still reports "transitionStatus". `observe` follows the switcher:
// "transitionStatus" turning true starts the light, turning false or a change of
// "pgmIndex" darkens it. The values seen at construction are the baseline, so
// nothing fires for what the page finds when it is first shown.
//
// Clock and timer are injected so tests run it without waiting; the view
// animates its own `fade` from the two signals.

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "connection/Json.h"

class AutoLight final : public QObject {
    Q_OBJECT
public:
    struct Deps {
        // First values of a switcher parameter (the Mixer's `val`).
        std::function<QList<JV>(const QString& id)> value;
        std::function<qint64()> clockMs;  // null: a steady clock
        // Runs `fn` after `ms` on the main thread; null: a single-shot timer.
        std::function<void(int ms, std::function<void()> fn)> schedule;
        int resetDelayMs = 1500;
    };

    explicit AutoLight(Deps deps, QObject* parent = nullptr);

    // Seconds the light takes for the switcher's present style and rate.
    static double seconds(const std::function<QList<JV>(const QString&)>& value);

    void start();
    void clear();
    void observe();  // on every change of the switcher's state

    bool lit() const { return lit_; }
    double duration() const { return duration_; }
    double fade() const;  // the light's present value by the clock

signals:
    void started(double seconds);  // animate 0 -> 1 linearly over `seconds`
    void cleared();                // back to 0 at once

private:
    bool transitionRunning() const;
    std::optional<qint64> program() const;

    Deps deps_;
    bool lit_ = false;
    double duration_ = 0;
    qint64 startedAt_ = 0;
    bool lastStatus_ = false;
    std::optional<qint64> lastProgram_;
};
