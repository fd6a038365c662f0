/*
 * Runs a glide as a chain of single-shot timers in which each event arms the next. `start` records
 * the job and arms event 0; `fire` makes the plan on that event, writes what is due, and then
 * either schedules the next event or finishes.
 */
#include "multisource/GlideRunner.h"

#include <QTimer>
#include <chrono>
#include <cmath>

#include "connection/MixerFace.h"
#include "multisource/MSPresetStore.h"

GlideRunner::GlideRunner(QObject* parent) : QObject(parent) {}

void GlideRunner::start(MixerFace& m, const MSPreset::Values& target, double d, double delay,
                        std::function<void()> finished) {
    cancel();
    running_ = true;
    mixer_ = &m;
    target_ = target;
    d_ = d;
    // A negative, infinite or NaN delay counts as none.
    delay_ = std::isfinite(delay) && delay > 0 ? delay : 0;
    finished_ = std::move(finished);
    plan_ = {};
    event_ = 0;
    clock_.start();
    schedule(generation_);
}

void GlideRunner::cancel() {
    ++generation_;
    running_ = false;
    finished_ = nullptr;
}

// With no delay and a step of 1/12 s, event 3 is due 250,000,000 ns after the start.
qint64 GlideRunner::deadlineNs(int event) const { return qint64(std::llround((delay_ + event * stepSeconds_) * 1e9)); }

void GlideRunner::schedule(quint64 generation) {
    const qint64 left = deadlineNs(event_) - clock_.nsecsElapsed();
    // 1,200,000 ns left become 2 ms; an overdue deadline gives 0, so a late event is caught up at
    // once.
    const qint64 ms = left > 0 ? (left + 999'999) / 1'000'000 : 0;  // never early
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, this, [this, generation] { fire(generation); });
}

void GlideRunner::fire(quint64 generation) {
    if (generation != generation_) return;
    const qint64 at = clock_.nsecsElapsed();
    MixerFace* m = mixer_.data();
    if (!m) {
        running_ = false;
        // A vanished mixer ends the glide without further writes, yet `finished` still runs.
        if (auto done = std::exchange(finished_, nullptr)) done();
        return;
    }
    const int event = event_;
    if (event == 0) {
        plan_ = glide::plan(MSPresetStore::capture(*m), target_, d_);
        for (const glide::Write& w : plan_.opening) m->set(w.id, w.index, w.values, false);
    }
    // With 12 steps, events 0 to 10 write steps 1 to 11 and event 11 writes the whole target.
    if (event + 1 < plan_.steps) {
        for (const glide::Write& w : glide::step(plan_.moves, event + 1, plan_.steps))
            m->set(w.id, w.index, w.values, true);
    } else {
        MSPresetStore::apply(target_, *m);
    }
    if (onEvent) onEvent(event, deadlineNs(event), at);
    if (generation != generation_) return;  // the writes or the observer started something newer
    if (event + 1 < plan_.steps) {
        ++event_;
        schedule(generation);
        return;
    }
    // The state is cleared and the callback taken out before it runs, so it can start another
    // glide without that one being overwritten.
    running_ = false;
    if (auto done = std::exchange(finished_, nullptr)) done();
}
