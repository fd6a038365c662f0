#pragma once
// GlideRunner: times one glide on the main thread. After the delay it
// captures the layout the mixer shows, writes the plan's opening and step 1,
// then one in-between step every `step` seconds, then the whole target. Every
// event is timed against its own deadline from the start (the delay, then
// `step` apart), so the millisecond rounding of the timers does not add up.
//
// A newer `start` or `cancel` bumps the generation: a timer of an older glide
// that still fires does nothing, and a cancelled glide neither writes again
// nor calls its `finished`. The runner holds the mixer weakly.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>

#include "connection/MSPreset.h"
#include "multisource/GlidePlan.h"

class MixerFace;

class GlideRunner final : public QObject {
    Q_OBJECT
public:
    explicit GlideRunner(QObject* parent = nullptr);

    // Pause after each in-between step, seconds.
    double stepSeconds() const { return stepSeconds_; }
    void setStepSeconds(double s) { stepSeconds_ = s; }

    // Starts a glide to `target` of duration `d` (already bounded, see
    // glide::duration) after `delay` seconds, cancelling a running one.
    // `finished` runs after the final write, never for a cancelled glide.
    void start(MixerFace& m, const MSPreset::Values& target, double d, double delay, std::function<void()> finished);
    void cancel();
    bool running() const { return running_; }

    // For measurements: each event (0: the opening with step 1, …, N − 1: the
    // final write) with its planned and its actual time from the start, ns.
    std::function<void(int event, qint64 plannedNs, qint64 actualNs)> onEvent;

private:
    void schedule(quint64 generation);
    void fire(quint64 generation);
    qint64 deadlineNs(int event) const;

    double stepSeconds_ = 1.0 / 12;
    quint64 generation_ = 0;
    bool running_ = false;

    QPointer<MixerFace> mixer_;
    MSPreset::Values target_;
    double d_ = 0.1;
    double delay_ = 0;
    std::function<void()> finished_;
    glide::Plan plan_;
    int event_ = 0;
    QElapsedTimer clock_;
};
