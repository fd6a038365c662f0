/*
 * Translates between what the switcher reports and what the crop editor shows, without touching a
 * widget or sending anything. Values are looked up through MixerFace::val, and an empty or
 * non-numeric answer ends in a default. cropRect and placeAt undo each other up to the range and
 * the steps, so a change to the geometry of one has to be made in the other as well.
 */
#include "pages/VirtualCameraRules.h"

#include <algorithm>

#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"
#include "widgets/ParamModels.h"

namespace VirtualCameraRules {

namespace {

double numberOr(const QList<JV>& v, double fallback) {
    if (v.isEmpty()) return fallback;
    return v.first().asDouble().value_or(fallback);
}
}  // namespace

QStringList fallbackPortTypes() {
    return {QStringLiteral("HDMI"), QStringLiteral("SDI"), QStringLiteral("HDMI Scaling")};
}

bool isScaling(const QString& portType) { return portType.contains(QLatin1String("scaling"), Qt::CaseInsensitive); }

QStringList portTypes(const MixerFace& m) {
    const QStringList listed = Wire::strings(m.val(Id::inputExternalPortTypeRange));
    return listed.isEmpty() ? fallbackPortTypes() : listed;
}

// With the fallback list, on passes over "HDMI" and "SDI" and picks "HDMI Scaling", while off
// stops at "HDMI".
QString portChoice(const QStringList& options, bool on) {
    for (const QString& o : options)
        if (isScaling(o) == on) return o;
    return on ? QStringLiteral("HDMI Scaling") : QStringLiteral("HDMI");
}

bool featureActive(const MixerFace& m, const QList<int>& inputs) {
    return std::all_of(inputs.begin(), inputs.end(), [&m](int input) {
        // An input without a reported port type counts as the empty text, which is not a scaling
        // type, so the feature reads as off until every listed input has a value.
        const QList<JV> v = m.val(Id::inputExternalPortType, input);
        return isScaling(v.isEmpty() ? QString() : v.first().asString());
    });
}

QList<Cmd> refreshRequests(const QList<int>& inputs) {
    QList<Cmd> out;
    out.reserve(1 + inputs.size() + crops * 4);
    out.append(Cmd(Id::inputExternalPortTypeRange, Verb::get));
    for (int input : inputs) out.append(Cmd(Id::inputExternalPortType, Verb::get, {JV(input)}));
    for (int k = 0; k < crops; ++k)
        for (const QString& id :
             {Id::hdmiScalingSize, Id::hdmiScalingXPosition, Id::hdmiScalingYPosition, Id::hdmiScalingEdit})
            out.append(Cmd(id, Verb::get, {JV(k)}));
    return out;
}

Crop read(const MixerFace& m, int crop) {
    Crop c;
    c.size = numberOr(m.val(Id::hdmiScalingSize, crop), c.size);
    c.x = numberOr(m.val(Id::hdmiScalingXPosition, crop), c.x);
    c.y = numberOr(m.val(Id::hdmiScalingYPosition, crop), c.y);
    const QList<JV> edit = m.val(Id::hdmiScalingEdit, crop);
    c.edit = !edit.isEmpty() && edit.first().asBool();
    return c;
}

QRectF cropRect(const QSizeF& area, double size, double x, double y) {
    const double w = area.width(), h = area.height();
    const double u = size * w / 100, v = size * h / 100;
    // The centre moves by at most half the free room each way. In a sketch 420 wide, size 50 gives
    // u = 210, so x = 16 puts the centre at 210 + 105 = 315 and the right edge at 420.
    const double cx = w / 2 + (x / maxX) * (w - u) / 2;
    // Sketch coordinates grow downwards while Y grows upwards, hence the minus here and in
    // placeAt.
    const double cy = h / 2 - (y / maxY) * (h - v) / 2;
    return {cx - u / 2, cy - v / 2, u, v};
}

QPointF placeAt(const QPointF& at, const QSizeF& area, double size) {
    const double w = area.width(), h = area.height();
    const double u = size * w / 100, v = size * h / 100;
    // At size 100 there is no free room; the floor of 1 keeps the divisor from being zero, and the
    // clamp below bounds the result.
    const double x = (at.x() - w / 2) / std::max((w - u) / 2, 1.0) * maxX;
    const double y = -(at.y() - h / 2) / std::max((h - v) / 2, 1.0) * maxY;
    return {NumberRules::snap(std::clamp(x, -maxX, maxX), stepX), NumberRules::snap(std::clamp(y, -maxY, maxY), stepY)};
}

const std::array<Slider, 3>& sliders() {
    static const std::array<Slider, 3> rows{{
        {"Größe", Id::hdmiScalingSize, 50, 100, 1, "%", 100},
        {"X-Position", Id::hdmiScalingXPosition, -maxX, maxX, stepX, "", 0},
        {"Y-Position", Id::hdmiScalingYPosition, -maxY, maxY, stepY, "", 0},
    }};
    return rows;
}

double sliderSend(double v, double step) { return NumberRules::snap(v, step); }

QString sliderText(double v, double step, const QString& unit) { return NumberRules::text(v, step, unit); }

}  // namespace VirtualCameraRules
