#pragma once
// The rules of the virtual cameras without a screen: when the scaling feature
// counts as on, which port type switching it on or off writes, the read-back
// requests, a crop's values, where a crop sits in the sketch, where a drag in
// the sketch puts its centre, and what a crop slider sends.
//
// The switcher cuts a 4K picture at HDMI 1 into three Full-HD crops (0 … 2),
// offered as its inputs IN 1 … IN 3. A crop has a size in percent of the 4K
// picture (50 … 100) and a place: X from -16 (left edge) to 16 (right edge),
// Y from -9 (bottom edge) to 9 (top edge), 0 centred.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>

#include "connection/Json.h"

class MixerFace;

namespace VirtualCameraRules {

inline constexpr int crops = 3;
inline constexpr double maxX = 16;
inline constexpr double maxY = 9;
inline constexpr double stepX = 0.5;
inline constexpr double stepY = 0.1;

// The port types offered when the switcher lists none.
QStringList fallbackPortTypes();
// Whether a port type text stands for a scaling port (contains "scaling" in any case).
bool isScaling(const QString& portType);
// The port types the switcher offers ("inputExternalPortTypeRange"), else the fallback.
QStringList portTypes(const MixerFace& m);
// The port type that switches the feature on (the first scaling one, else
// "HDMI Scaling") or off (the first other one, else "HDMI").
QString portChoice(const QStringList& options, bool on);
// On when the list is empty or every listed input has a scaling port type.
bool featureActive(const MixerFace& m, const QList<int>& inputs);
// The crop keys, editor and note show while the feature is on, and whenever
// the link is down (so a crop can be looked at offline).
inline bool editorShown(bool active, bool connected) { return active || !connected; }

// The "get" requests that read the feature back: the port-type range, the
// port type of each listed input, then the four crop values of each crop.
QList<Cmd> refreshRequests(const QList<int>& inputs);

// One crop as the switcher reports it; what it does not report (or reports
// as something that is not a number) takes the default.
struct Crop {
    double size = 100;
    double x = 0;
    double y = 0;
    bool edit = false;
    bool operator==(const Crop&) const = default;
};
Crop read(const MixerFace& m, int crop);

// The crop's rectangle in a sketch of `area`: width and height size % of the
// area's, the centre moved from the middle by X/16 (Y/9, upwards) of the free room.
QRectF cropRect(const QSizeF& area, double size, double x, double y);
// The crop place (X, Y) that puts the centre of a crop of `size` at `at`
// (sketch coordinates): limited to the range, brought to the steps.
QPointF placeAt(const QPointF& at, const QSizeF& area, double size);

// One slider row of the crop editor.
struct Slider {
    const char* label;  // German
    QString id;
    double lo, hi, step;
    const char* unit;  // empty: none
    double fallback;   // shown while the switcher reports nothing
};
const std::array<Slider, 3>& sliders();
// The value a slider at `v` sends: the nearest multiple of the step, halves
// away from zero.
double sliderSend(double v, double step);
// The value text: one decimal for steps below 1, else none; a blank and the unit after it.
QString sliderText(double v, double step, const QString& unit);

}  // namespace VirtualCameraRules
