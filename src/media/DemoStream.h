#pragma once
// The moving parts of the return channel's demo picture, as plain numbers:
// the two gradient hues (once round the colour circle every 40 s) and the
// disc's offset from the centre, as fractions of the view's width and height.

#include <QtGlobal>
#include <cmath>

namespace DemoStream {

inline constexpr double huePeriod = 40.0;
// Seconds are counted from 1 January 2001, 00:00 UTC.
inline constexpr qint64 referenceEpochMs = 978307200000;

inline double seconds(qint64 epochMs) { return double(epochMs - referenceEpochMs) / 1000.0; }

inline double frac(double x) { return x - std::floor(x); }

struct Frame {
    double hueFrom;  // top-left colour, saturation 0.6, brightness 0.55
    double hueTo;    // bottom-right colour, saturation 0.7, brightness 0.3
    double discX;    // × width
    double discY;    // × height
};

inline Frame at(double t) {
    return {frac(t / huePeriod), frac(t / huePeriod + 0.35), 0.3 * std::sin(0.8 * t), 0.2 * std::cos(0.6 * t)};
}

}  // namespace DemoStream
