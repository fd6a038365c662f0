#include "multisource/GlidePlan.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "multisource/MSPresetStore.h"

namespace glide {

namespace {

const QString kEnable = QStringLiteral("multiSourceWindowEnable");
const QString kSource = QStringLiteral("multiSourceWindowSource");
const QString kX = QStringLiteral("multiSourceWindowXPosition");
const QString kY = QStringLiteral("multiSourceWindowYPosition");
const QString kSize = QStringLiteral("multiSourceWindowSize");

QString keyOf(const QString& id, int index) { return id + QLatin1Char('#') + QString::number(index); }

bool background(const QString& key) {
    return key.startsWith(QLatin1String("multiSourceFill")) || key.startsWith(QLatin1String("multiSourcePlace")) ||
           key.startsWith(QLatin1String("color"));
}

}  // namespace

double duration(double glideSeconds) {
    if (!(glideSeconds > shortest)) return shortest;  // NaN included
    return std::min(glideSeconds, longest);
}

int steps(double d) { return std::max(2, int(std::round(stepsPerSecond * d))); }

double ease(int k, int n) {
    const double t = double(k) / double(n);
    return t * t * (3 - 2 * t);
}

double tenth(double v) { return std::round(10 * v) / 10; }

std::optional<double> number(const MSPreset::Values& layout, const QString& id, int index) {
    const auto it = layout.constFind(keyOf(id, index));
    if (it == layout.cend() || it->isEmpty()) return std::nullopt;
    const std::optional<double> v = it->first().asDouble();
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

Plan plan(const MSPreset::Values& current, const MSPreset::Values& target, double d) {
    Plan out;
    out.steps = steps(d);

    QStringList keys = target.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        if (!background(key)) continue;
        const auto [id, index] = MSPresetStore::splitKey(key);
        out.opening.append(Write{id, index, target.value(key)});
    }

    // Windows visible in the target, ascending.
    QList<int> windows;
    const QString enablePrefix = kEnable + QLatin1Char('#');
    for (const QString& key : keys) {
        if (!key.startsWith(enablePrefix)) continue;
        const auto [id, index] = MSPresetStore::splitKey(key);
        if (!index || id != kEnable) continue;
        const auto on = number(target, kEnable, *index);
        if (on && *on != 0 && !windows.contains(*index)) windows.append(*index);
    }
    std::sort(windows.begin(), windows.end());

    for (int n : windows) {
        const double x1 = number(target, kX, n).value_or(0);
        const double y1 = number(target, kY, n).value_or(0);
        const double s1 = number(target, kSize, n).value_or(50);
        const auto source = target.constFind(keyOf(kSource, n));
        if (source != target.cend()) out.opening.append(Write{kSource, n, *source});
        const auto nowOn = number(current, kEnable, n);
        if (!nowOn || *nowOn == 0) {
            out.opening.append(Write{kX, n, {JV(x1)}});
            out.opening.append(Write{kY, n, {JV(y1)}});
            out.opening.append(Write{kSize, n, {JV(s1)}});
            out.opening.append(Write{kEnable, n, {JV(1)}});
            continue;
        }
        out.moves.append(Move{n, number(current, kX, n).value_or(x1), x1, number(current, kY, n).value_or(y1), y1,
                              number(current, kSize, n).value_or(s1), s1});
    }
    return out;
}

QList<Write> step(const QList<Move>& moves, int k, int n) {
    const double e = ease(k, n);
    QList<Write> out;
    out.reserve(moves.size() * 3);
    for (const Move& m : moves) {
        out.append(Write{kX, m.w, {JV(tenth(m.x0 + (m.x1 - m.x0) * e))}});
        out.append(Write{kY, m.w, {JV(tenth(m.y0 + (m.y1 - m.y0) * e))}});
        out.append(Write{kSize, m.w, {JV(std::round(m.s0 + (m.s1 - m.s0) * e))}});
    }
    return out;
}

}  // namespace glide
