/*
 * Tracks whether a transition is running and how far it has come. `observe()` compares program and
 * transition status with the last ones seen and lights or clears accordingly; `start()` also
 * schedules a clearing in case no change arrives. `fade()` derives the progress from the clock.
 */
#include "switcher/AutoLight.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "connection/ParamIds.h"

namespace {
const JV* first(const QList<JV>& values) { return values.isEmpty() ? nullptr : &values.first(); }
}  // namespace

AutoLight::AutoLight(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.clockMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        deps_.clockMs = [timer] { return timer->elapsed(); };
    }
    if (!deps_.schedule) {
        deps_.schedule = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };
    }
    // Taking the present state as the baseline means a transition already running at construction
    // does not light by itself.
    lastStatus_ = transitionRunning();
    lastProgram_ = program();
}

double AutoLight::seconds(const std::function<QList<JV>(const QString&)>& value) {
    const JV* styleValue = first(value(Id::transitionStyle));
    const QString style = styleValue ? styleValue->asString() : QString();
    QString name = QStringLiteral("Mix");
    for (const char* s : {"Mix", "Dip", "Wipe"}) {
        if (style.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) {
            name = QLatin1String(s);
            break;
        }
    }
    const JV* rate = first(value(QStringLiteral("transition") + name + QStringLiteral("Rate")));
    const std::optional<double> d = rate ? rate->asDouble() : std::nullopt;
    if (!d) return 1.0;
    // Held to 0.3..8 seconds: a rate of 0.1 gives 0.3, 12 gives 8.
    return std::clamp(*d, 0.3, 8.0);
}

void AutoLight::start() {
    if (lit_) return;
    duration_ = seconds(deps_.value);
    lit_ = true;
    startedAt_ = deps_.clockMs();
    emit started(duration_);
    QPointer<AutoLight> self(this);
    deps_.schedule(int(duration_ * 1000 + 0.5) + deps_.resetDelayMs, [self] {
        // A transition still running at the deadline stays lit until `observe()` sees a change.
        if (!self || self->transitionRunning()) return;
        self->clear();
    });
}

void AutoLight::clear() {
    if (!lit_) return;
    lit_ = false;
    emit cleared();
}

void AutoLight::observe() {
    const std::optional<qint64> pgm = program();
    const bool status = transitionRunning();
    const bool pgmChanged = pgm != lastProgram_;
    const bool statusChanged = status != lastStatus_;
    lastProgram_ = pgm;
    lastStatus_ = status;
    // Clearing comes before the status check, so a transition that starts in the same update as a
    // program change still ends up lit.
    if (pgmChanged) clear();
    if (statusChanged) {
        if (status)
            start();
        else
            clear();
    }
}

double AutoLight::fade() const {
    if (!lit_) return 0;
    if (duration_ <= 0) return 1;
    // Halfway at 500 ms of a one-second transition; it stays at 1 until cleared.
    return std::clamp(double(deps_.clockMs() - startedAt_) / (duration_ * 1000), 0.0, 1.0);
}

bool AutoLight::transitionRunning() const {
    const JV* v = first(deps_.value(Id::transitionStatus));
    return v && v->asBool();
}

std::optional<qint64> AutoLight::program() const {
    const JV* v = first(deps_.value(Id::pgmIndex));
    return v ? v->asInt() : std::nullopt;
}
