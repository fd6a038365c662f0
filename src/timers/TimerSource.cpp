/*
 * Keeps one reusable one-shot timer and its requests as child objects, with cancelled_ guarding
 * both: once cancel() sets it, waitThen() and get() start nothing and callbacks still on their way
 * pass nothing on.
 */
#include "timers/TimerSource.h"

#include <QTimer>
#include <algorithm>

TimerSource::TimerSource(Sink& hub, QObject* parent) : QObject(parent), hub_(hub) {
    wait_ = new QTimer(this);
    wait_->setSingleShot(true);
    wait_->setTimerType(Qt::PreciseTimer);
}

TimerSource::~TimerSource() { cancel(); }

void TimerSource::cancel() {
    cancelled_ = true;
    wait_->stop();
    wait_->disconnect(this);
    for (HttpFetch* f : findChildren<HttpFetch*>(Qt::FindDirectChildrenOnly)) f->abort();
}

void TimerSource::waitThen(int ms, std::function<void()> next) {
    if (cancelled_) return;
    wait_->stop();
    // Drops the previous wait's callback; otherwise the next timeout would run the old and the new
    // one.
    wait_->disconnect(this);
    connect(wait_, &QTimer::timeout, this, [this, next = std::move(next)] {
        if (!cancelled_) next();
    });
    wait_->start(std::max(0, ms));
}

HttpFetch* TimerSource::get(const HttpFetch::Request& request, HttpFetch::Done done) {
    if (cancelled_) return nullptr;
    return HttpFetch::get(request, this, [this, done = std::move(done)](const HttpFetch::Result& r) {
        if (!cancelled_) done(r);
    });
}
