/*
 * Compares two layouts and computes the writes of a glide between them, without touching a mixer
 * or a clock. `plan` splits the windows visible in the target into those already on, which become
 * moves, and the others, which the opening puts straight at their end position. `step` then turns
 * the moves into the writes of one step, with `ease` giving the progress. Windows that the target
 * hides get no write here.
 */
#include "multisource/GlidePlan.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "connection/ParamIds.h"
#include "multisource/MSPresetStore.h"

namespace glide {

namespace {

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

// 1 s gives 12 steps and 3 s gives 36. 0.1 s would round to 1 and is raised to 2, so at least one
// in-between step comes before the final write.
int steps(double d) { return std::max(2, int(std::round(stepsPerSecond * d))); }

// Goes from 0 at k = 0 to 1 at k = n, slow at both ends. For k = 3 and n = 12, t is 0.25 and the
// result 0.0625 × 2.5 = 0.15625.
double ease(int k, int n) {
    const double t = double(k) / double(n);
    return t * t * (3 - 2 * t);
}

double tenth(double v) { return std::round(10 * v) / 10; }

std::optional<double> number(const MSPreset::Values& layout, const QString& id, int index) {
    const auto it = layout.constFind(keyOf(id, index));
    if (it == layout.cend() || it->isEmpty()) return std::nullopt;
    const std::optional<double> v = it->first().asDouble();
    // NaN and infinity count as missing, so the `value_or` fallbacks in `plan` apply to them as
    // well.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

Plan plan(const MSPreset::Values& current, const MSPreset::Values& target, double d) {
    Plan out;
    out.steps = steps(d);

    QStringList keys = target.keys();
    // Fixes the order of the opening, whatever order the container returns its keys in.
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        if (!background(key)) continue;
        const auto [id, index] = MSPresetStore::splitKey(key);
        out.opening.append(Write{id, index, target.value(key)});
    }

    // Windows visible in the target, ascending.
    QList<int> windows;
    const QString enablePrefix = Id::multiSourceWindowEnable + QLatin1Char('#');
    for (const QString& key : keys) {
        if (!key.startsWith(enablePrefix)) continue;
        const auto [id, index] = MSPresetStore::splitKey(key);
        if (!index || id != Id::multiSourceWindowEnable) continue;
        const auto on = number(target, Id::multiSourceWindowEnable, *index);
        // Keys ending in #1 and #01 both parse to 1; the value is looked up under #1 and the
        // window is listed once.
        if (on && *on != 0 && !windows.contains(*index)) windows.append(*index);
    }
    // The keys were sorted as text, where #10 comes before #2, so the numbers need a sort of their
    // own.
    std::sort(windows.begin(), windows.end());

    for (int n : windows) {
        const double x1 = number(target, Id::multiSourceWindowXPosition, n).value_or(0);
        const double y1 = number(target, Id::multiSourceWindowYPosition, n).value_or(0);
        const double s1 = number(target, Id::multiSourceWindowSize, n).value_or(50);
        const auto source = target.constFind(keyOf(Id::multiSourceWindowSource, n));
        if (source != target.cend()) out.opening.append(Write{Id::multiSourceWindowSource, n, *source});
        const auto nowOn = number(current, Id::multiSourceWindowEnable, n);
        if (!nowOn || *nowOn == 0) {
            out.opening.append(Write{Id::multiSourceWindowXPosition, n, {JV(x1)}});
            out.opening.append(Write{Id::multiSourceWindowYPosition, n, {JV(y1)}});
            out.opening.append(Write{Id::multiSourceWindowSize, n, {JV(s1)}});
            // Enabled last, so the window appears with its source, place and size already set.
            out.opening.append(Write{Id::multiSourceWindowEnable, n, {JV(1)}});
            continue;
        }
        // A value the current layout lacks starts at its target, so that coordinate stands still.
        out.moves.append(Move{n, number(current, Id::multiSourceWindowXPosition, n).value_or(x1), x1,
                              number(current, Id::multiSourceWindowYPosition, n).value_or(y1), y1,
                              number(current, Id::multiSourceWindowSize, n).value_or(s1), s1});
    }
    return out;
}

QList<Write> step(const QList<Move>& moves, int k, int n) {
    const double e = ease(k, n);
    QList<Write> out;
    out.reserve(moves.size() * 3);
    for (const Move& m : moves) {
        // Positions go out in tenths and sizes as whole numbers. At e = 0.15625 an x from 0 to 5
        // gives 0.78125, sent as 0.8, and a size from 50 to 60 gives 51.5625, sent as 52.
        out.append(Write{Id::multiSourceWindowXPosition, m.w, {JV(tenth(m.x0 + (m.x1 - m.x0) * e))}});
        out.append(Write{Id::multiSourceWindowYPosition, m.w, {JV(tenth(m.y0 + (m.y1 - m.y0) * e))}});
        out.append(Write{Id::multiSourceWindowSize, m.w, {JV(std::round(m.s0 + (m.s1 - m.s0) * e))}});
    }
    return out;
}

}  // namespace glide
