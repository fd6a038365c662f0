#include "multisource/LayoutThumb.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The first value of a key read as a number, or nothing.
std::optional<double> num(const MSPreset::Values& values, const QString& id, std::optional<int> index = {}) {
    const QString key = index ? id + u'#' + QString::number(*index) : id;
    const auto it = values.constFind(key);
    if (it == values.cend() || it->isEmpty()) return std::nullopt;
    const std::optional<double> d = it->first().asDouble();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

}  // namespace

namespace LayoutThumb {

QColor backColor(const MSPreset::Values& values) {
    const int fill = int(std::trunc(num(values, QStringLiteral("multiSourceFillSource")).value_or(0)));
    if (fill == 2001 || fill == 2002) {
        const int c = fill - 2001;
        const double h = num(values, QStringLiteral("colorHue"), c).value_or(0);
        const double s = num(values, QStringLiteral("colorSaturation"), c).value_or(0);
        const double b = num(values, QStringLiteral("colorBrightness"), c).value_or(0);
        const double hue = std::fmod(h / 360.0, 1.0);
        return QColor::fromHsvF(float(hue < 0 ? hue + 1.0 : hue), float(std::clamp(s / 100.0, 0.0, 1.0)),
                                float(std::clamp(std::max(b / 100.0, 0.25), 0.0, 1.0)));
    }
    if (fill == 1000) {
        QColor grey(142, 142, 147);
        grey.setAlphaF(0.7f);
        return grey;
    }
    QColor black = Qt::black;
    black.setAlphaF(0.55f);
    return black;
}

void paint(QPainter& p, const QRectF& rect, const MSPreset::Values& values, bool yDown) {
    Q_UNUSED(yDown);  // flips the windows, which this stand-in does not draw yet
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, backColor(values));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 64), 1.0));
    p.drawRect(rect);
    p.restore();
}

}  // namespace LayoutThumb
