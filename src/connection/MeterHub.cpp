#include "connection/MeterHub.h"

#include <algorithm>
#include <cmath>

namespace {

// A level in dB; a value without a number view (or a text "nan", which has no
// order) counts as -90.
double decibels(const JV& v) {
    const std::optional<double> d = v.asDouble();
    return d && !std::isnan(*d) ? *d : -90;
}

}  // namespace

MeterHub::MeterHub(QObject* parent) : QObject(parent) {}

double MeterHub::normalise(double level) {
    const double x = level <= 0 ? (level + 60) / 60 : level / 100;
    return std::clamp(x, 0.0, 1.0);
}

void MeterHub::update(const QList<JV>& values) {
    QMap<int, double> copy = levels_;
    for (qsizetype at = 0; at + 5 <= values.size(); at += 5) {
        const std::optional<int> source = values[at].asInt32();
        if (!source) continue;
        const double a = decibels(values[at + 1]);
        const double b = decibels(values[at + 3]);
        copy.insert(*source, normalise(std::max(a, b)));
    }
    if (copy != levels_) {
        levels_ = std::move(copy);
        emit levelsChanged();
    }
}

void MeterHub::clear() {
    if (levels_.isEmpty()) return;
    levels_.clear();
    emit levelsChanged();
}
