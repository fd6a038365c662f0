#pragma once
// MeterHub: the latest audio level of each source id, 0 (silent) to 1, fed by
// the switcher's "audioMeter" answers and read by the level meters.
// Main thread only.

#include <QList>
#include <QMap>
#include <QObject>

#include "connection/Wire.h"

class MeterHub : public QObject {
    Q_OBJECT
public:
    explicit MeterHub(QObject* parent = nullptr);

    const QMap<int, double>& levels() const { return levels_; }

    // The values of one "audioMeter" command, read in whole groups of five:
    // source id, level dB, (unused), level dB, (unused). The larger level is
    // normalised ((dB + 60) / 60 at or below 0, a percentage / 100 above 0),
    // clamped to 0..1 and stored under the id. Sources not reported keep their
    // level. levelsChanged() fires only when a level changed.
    void update(const QList<JV>& values);
    // Empties the levels (no signal when already empty).
    void clear();

    // The normalised level of one dB reading (as update() computes it).
    static double normalise(double level);

signals:
    void levelsChanged();

private:
    QMap<int, double> levels_;
};
