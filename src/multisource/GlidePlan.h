#pragma once
// The glide from the layout the switcher shows now to a preset's layout, as a
// pure plan: what is written at once when the glide begins (background,
// window sources, windows that appear), the windows that move, the number of
// steps and the in-between values of every step. The runner (GlideRunner)
// only times and sends what this computes.

#include <QList>
#include <QString>
#include <optional>

#include "connection/MSPreset.h"

namespace glide {

// One window that is visible both now and in the target.
struct Move {
    int w = 0;
    double x0 = 0, x1 = 0;
    double y0 = 0, y1 = 0;
    double s0 = 0, s1 = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

// One write to the mixer: id, optional index, values.
struct Write {
    QString id;
    std::optional<int> index;
    QList<JV> values;
    friend bool operator==(const Write&, const Write&) = default;
};

struct Plan {
    QList<Write> opening;  // ordered writes at the start of the glide
    QList<Move> moves;     // ascending window order
    int steps = 2;         // N; steps 1 … N−1 are in-between, N is the final write
};

// Shortest and longest glide; the longest is the duration editor's maximum.
constexpr double shortest = 0.1;
constexpr double longest = 3.0;
constexpr double stepsPerSecond = 12;

// d: the stored duration when above 0.1 s (NaN and anything lower give 0.1),
// held at 3.0 s so infinity or a huge stored value stays a finite glide.
double duration(double glideSeconds);
// N = max(2, round(12 d)) for a d from `duration`.
int steps(double d);
// Smoothstep of t = k / N.
double ease(int k, int n);
// To the nearest tenth, halves away from zero.
double tenth(double v);

// The first value of a layout key read as a number (none: missing key, empty
// list, no number).
std::optional<double> number(const MSPreset::Values& layout, const QString& id, int index);

Plan plan(const MSPreset::Values& current, const MSPreset::Values& target, double d);

// The live writes of in-between step k (1 ≤ k < N): X, Y, size per move.
QList<Write> step(const QList<Move>& moves, int k, int n);

}  // namespace glide
