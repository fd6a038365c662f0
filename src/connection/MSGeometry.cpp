/*
 * Converts between the switcher's window values and a picture of any size in pixels: x runs from
 * -16 to 16 across the width, y from -9 to 9 over the height, and size and crops are percentages.
 * Live values come through MixerFace and stored ones through MSPreset::Values, and both end in the
 * same rects() arithmetic. Drags and drops go the other way, from pixels to rounded switcher
 * values, and give nullopt when the picture is unusable. No state is kept here, and place() alone
 * writes to the mixer. yDown flips the sign of y and must be the same in both directions, or a
 * dropped window lands mirrored.
 */
#include "connection/MSGeometry.h"

#include <algorithm>
#include <cmath>

#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "connection/Wire.h"

namespace MSGeometry {

namespace {

// A hue in degrees as a fraction of the circle, 0 ≤ h < 1.
double hueFraction(double degrees) {
    // fmod keeps the sign of its input, so a negative hue needs a full turn added: -90 gives
    // -0.25, then 0.75, while 360 gives 0.
    const double h = std::fmod(degrees / 360.0, 1.0);
    return h < 0 ? h + 1.0 : h;
}

double unit(double percent) { return std::clamp(percent / 100.0, 0.0, 1.0); }

}  // namespace

// Uses the first value only; a missing, non-numeric or non-finite one becomes the fallback, so
// callers can calculate without checks.
double num(const MixerFace& m, const QString& id, std::optional<int> i, double fallback) {
    const QList<JV> v = m.val(id, i);
    if (v.isEmpty()) return fallback;
    const std::optional<double> d = v.first().asDouble();
    return d && std::isfinite(*d) ? *d : fallback;
}

// Leaves the fallback to the caller, which can thus tell a value that was not stored from a stored
// 0.
std::optional<double> num(const MSPreset::Values& values, const QString& id, std::optional<int> i) {
    const auto it = values.constFind(MixerFace::key(id, i));
    if (it == values.cend() || it->isEmpty()) return std::nullopt;
    const std::optional<double> d = it->first().asDouble();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
}

bool isOn(const MixerFace& m, int window) {
    const QList<JV> v = m.val(Id::multiSourceWindowEnable, window);
    return !v.isEmpty() && v.first().asBool();
}

WindowValues readWindow(const MixerFace& m, int i) {
    WindowValues w;
    w.size = num(m, Id::multiSourceWindowSize, i, 50);
    w.x = num(m, Id::multiSourceWindowXPosition, i, 0);
    w.y = num(m, Id::multiSourceWindowYPosition, i, 0);
    w.cropLeft = num(m, Id::multiSourceWindowCropLeft, i, 0);
    w.cropRight = num(m, Id::multiSourceWindowCropRight, i, 0);
    w.cropTop = num(m, Id::multiSourceWindowCropTop, i, 0);
    w.cropBottom = num(m, Id::multiSourceWindowCropBottom, i, 0);
    return w;
}

// Position moves the centre, and size scales both sides. For 320x180, size 50, x 8, y 4.5: 160x90
// centred on (240, 45), or on (240, 135) with yDown. Crops are shares of the window, not of the
// picture: cropLeft 25 moves the visible left edge from 160 to 200. Crops that would leave 2% or
// less of a side are ignored, so the visible part never collapses or turns inside out.
WindowRects rects(const WindowValues& v, QSizeF picture, bool yDown) {
    const double W = picture.width(), H = picture.height();
    const double y = yDown ? -v.y : v.y;
    const double w = W * v.size / 100.0, h = H * v.size / 100.0;
    const double cx = W / 2 + v.x * W / 32.0, cy = H / 2 - y * H / 18.0;
    WindowRects r;
    r.full = QRectF(cx - w / 2, cy - h / 2, w, h);
    const double L = v.cropLeft / 100.0, R = v.cropRight / 100.0, T = v.cropTop / 100.0, B = v.cropBottom / 100.0;
    if (L + R < 0.98 && T + B < 0.98)
        r.vis = QRectF(r.full.left() + w * L, r.full.top() + h * T, w * (1 - L - R), h * (1 - T - B));
    else
        r.vis = r.full;
    return r;
}

WindowRects rects(const MixerFace& m, int window, QSizeF picture, bool yDown) {
    return rects(readWindow(m, window), picture, yDown);
}

// Guards the divisions by width and height in the functions that take pointer positions.
bool unusable(QSizeF picture) {
    const double W = picture.width(), H = picture.height();
    return !std::isfinite(W) || !std::isfinite(H) || W < 1 || H < 1;
}

double round1(double v) { return std::round(v * 10.0) / 10.0; }

// Works from the values at the grab plus the whole drag t, so rounding does not add up over a
// drag. On 320x180, t = (32, 18) adds 3.2 to x and takes 1.8 from y, or adds 1.8 with yDown.
std::optional<QPointF> moved(const Grab& g, QPointF t, QSizeF picture, bool yDown) {
    if (unusable(picture)) return std::nullopt;
    const double dx = t.x() / picture.width();
    double dy = t.y() / picture.height();
    if (yDown) dy = -dy;
    const double x = std::clamp(round1(g.x + 32.0 * dx), -16.0, 16.0);
    const double y = std::clamp(round1(g.y - 18.0 * dy), -9.0, 9.0);
    // A NaN passes through clamp unchanged, so it has to be caught here.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return QPointF(x, y);
}

std::optional<double> resized(const Grab& g, QPointF t, QSizeF picture, double minSize) {
    if (unusable(picture)) return std::nullopt;
    // The centre stays put, so an edge moves by half the growth; hence 200 rather than 100. On
    // 320x180, 16 pixels to the right turn size 50 into 60. Because the larger share counts,
    // shrinking needs both directions negative.
    const double grow = std::max(t.x() / picture.width(), t.y() / picture.height());
    double s = std::round(g.size + 200.0 * grow);
    if (s < minSize) s = minSize;
    if (s > 100) s = 100;
    if (!std::isfinite(s)) return std::nullopt;
    return s;
}

// Inverse of the centre calculation in rects(), without limits: a point outside the picture gives
// values beyond 16 or 9.
std::optional<QPointF> switcherPoint(QPointF p, QSizeF picture, bool yDown) {
    if (unusable(picture)) return std::nullopt;
    const double rel = p.y() / picture.height() - 0.5;
    const double x = round1((p.x() / picture.width() - 0.5) * 32.0);
    const double y = round1(yDown ? 18.0 * rel : -18.0 * rel);
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return QPointF(x, y);
}

std::optional<int> place(MixerFace& m, qint64 id, QPointF p, QSizeF picture, const QList<int>& wins, int selected,
                         bool yDown) {
    if (unusable(picture) || wins.isEmpty()) return std::nullopt;
    QList<int> sorted = wins;
    std::sort(sorted.begin(), sorted.end());
    QList<int> hits;
    for (int i : sorted)
        if (isOn(m, i) && rects(m, i, picture, yDown).vis.contains(p)) hits.append(i);
    if (!hits.isEmpty()) {
        // Where windows overlap, the selected one wins, else the highest index; this relies on the
        // ascending sort above.
        const int target = hits.contains(selected) ? selected : hits.last();
        m.set(Id::multiSourceWindowSource, target, {JV(double(id))}, false);
        return target;
    }
    const auto at = switcherPoint(p, picture, yDown);
    if (!at) return std::nullopt;
    // The first window that is off is taken in the caller's order of wins, not the sorted one.
    std::optional<int> target;
    for (int i : wins)
        if (!isOn(m, i)) {
            target = i;
            break;
        }
    if (!target) target = wins.contains(selected) ? selected : wins.first();
    m.set(Id::multiSourceWindowSource, *target, {JV(double(id))}, false);
    m.set(Id::multiSourceWindowXPosition, *target, {JV(at->x())}, false);
    m.set(Id::multiSourceWindowYPosition, *target, {JV(at->y())}, false);
    // Enabled last, so that the window already has its source and position when it comes on.
    m.set(Id::multiSourceWindowEnable, *target, {JV(1)}, false);
    return target;
}

QList<qint64> sources(const MixerFace& m) {
    QList<qint64> out;
    for (qint64 id : Wire::ints(m.val(Id::multiSourceWindowSourceList)))
        if (!out.contains(id)) out.append(id);
    if (!out.isEmpty()) return out;
    for (int id : m.inputs())
        if (id != 5001) out.append(id);
    return out;
}

std::optional<qint64> parseSourcePayload(const QString& text) {
    static const QString prefix = QStringLiteral("src|");
    if (!text.startsWith(prefix)) return std::nullopt;
    const QStringView rest = QStringView(text).mid(prefix.size());
    if (rest.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // Checked by hand because toLongLong would also accept surrounding blanks. "src|-5" gives
        // -5; "src|+" and "src|12a" are refused.
        const QChar c = rest[i];
        const bool sign = i == 0 && (c == u'-' || c == u'+') && rest.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) return std::nullopt;
    }
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok, 10);  // refuses what overflows 64 bits
    if (!ok) return std::nullopt;
    return id;
}

QString sourcePayload(qint64 id) { return QStringLiteral("src|") + QString::number(id); }

FillPreview fillPreview(const MixerFace& m) {
    FillPreview f;
    const QList<JV> v = m.val(Id::multiSourceFillSource);
    const std::optional<qint64> id = v.isEmpty() ? std::nullopt : v.first().asInt();
    if (!id) return f;
    f.source = *id;
    if (*id == 2001 || *id == 2002) {
        const int c = int(*id - 2001);
        f.kind = FillPreview::Kind::colour;
        f.hue = hueFraction(num(m, Id::colorHue, c, 0));
        f.saturation = unit(num(m, Id::colorSaturation, c, 0));
        f.brightness = unit(num(m, Id::colorBrightness, c, 0));
    } else if (*id == 1000) {
        f.kind = FillPreview::Kind::bars;
    } else {
        f.kind = FillPreview::Kind::plate;
    }
    return f;
}

ThumbBack thumbBack(const MSPreset::Values& values) {
    ThumbBack b;
    const double raw = num(values, Id::multiSourceFillSource).value_or(0);
    // Checked before the cast: a value beyond 64 bits names no source.
    const double t = std::trunc(raw);
    // Converting a double outside the qint64 range is undefined; 9.2e18 lies just below 2^63.
    if (!std::isfinite(t) || t >= 9.2e18 || t <= -9.2e18) return b;
    const qint64 f = qint64(t);
    if (f == 2001 || f == 2002) {
        const int c = int(f - 2001);
        b.kind = ThumbBack::Kind::colour;
        b.hue = hueFraction(num(values, Id::colorHue, c).value_or(0));
        b.saturation = unit(num(values, Id::colorSaturation, c).value_or(0));
        // Unlike in fillPreview(), brightness has a floor of 0.25, which a missing value gets too.
        b.brightness = std::clamp(std::max(num(values, Id::colorBrightness, c).value_or(0) / 100.0, 0.25), 0.0, 1.0);
    } else if (f == 1000) {
        b.kind = ThumbBack::Kind::bars;
    }
    return b;
}

QList<ThumbWindow> thumbWindows(const MSPreset::Values& values, QSizeF picture, bool yDown) {
    QList<ThumbWindow> out;
    for (int i = 0; i < 8; ++i) {
        const std::optional<double> on = num(values, Id::multiSourceWindowEnable, i);
        if (!on || *on == 0) continue;
        WindowValues w;
        w.size = num(values, Id::multiSourceWindowSize, i).value_or(50);
        w.x = num(values, Id::multiSourceWindowXPosition, i).value_or(0);
        w.y = num(values, Id::multiSourceWindowYPosition, i).value_or(0);
        // Takes the full rectangle, so crops play no part in thumbnails.
        out.append({i, rects(w, picture, yDown).full});
    }
    return out;
}

double miniOutline(const MixerFace& m, int window) {
    const double b = num(m, Id::multiSourceWindowBorderWidth, window, 0);
    // A quarter of the border width, at most 3: 8 gives 2, and 12 or more gives 3.
    return b > 0 ? std::min(b / 4.0, 3.0) : 0.0;
}

}  // namespace MSGeometry
