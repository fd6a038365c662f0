#pragma once
// LEDMeterBars: a column of `count` level segments of one source, fed by the
// levels MeterHub publishes. It repaints itself (and only itself) when its own
// source's level lights a different number of segments or when the owning
// key's lit state changes, so a meter answer never repaints a key, a grid or a
// field around it. A source without a level, or an emptied hub (link down),
// shows an all-dark column. Takes no mouse input: clicks reach the key.
//
// A host may hand the column a backdrop: what lies under it, painted into the
// column's own coordinates. The column then paints it first and counts as
// opaque, so its repaints stop at the column and never reach the key or the
// views beneath (while enabled; a dimmed column lets them show through).
//
// LEDMeter: the eight-segment column of the panel keys.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "widgets/KeyLook.h"

class MeterHub;
class MixerFace;

class LEDMeterBars : public QWidget {
    Q_OBJECT
public:
    LEDMeterBars(MeterHub* hub, int source, bool lit, int count, QWidget* parent = nullptr);

    int source() const { return source_; }
    void setSource(int source);
    bool lit() const { return lit_; }
    void setLit(bool lit);
    int count() const { return count_; }
    // Segments lit by the source's current level.
    int litSegments() const { return litSegments_; }
    // What lies under the column, painted in the column's coordinates.
    void setBackdrop(std::function<void(QPainter&)> backdrop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void levelsChanged();
    int readLevel() const;
    void syncOpaque();

    QPointer<MeterHub> hub_;
    int source_;
    bool lit_;
    int count_;
    int litSegments_ = 0;
    std::function<void(QPainter&)> backdrop_;
};

class LEDMeter : public LEDMeterBars {
    Q_OBJECT
public:
    LEDMeter(MeterHub* hub, int source, bool lit, QWidget* parent = nullptr)
        : LEDMeterBars(hub, source, lit, LedRules::segments, parent) {}
    LEDMeter(MixerFace* m, int source, bool lit, QWidget* parent = nullptr);
};
