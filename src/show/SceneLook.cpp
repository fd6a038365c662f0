/*
 * Computes a scene's colour, border and blink phase from its arguments alone, without state or
 * clock. A painter takes blinkOpacity for the current time and can wait msToNextBlinkStep before
 * drawing again; both use the same floored division, so they agree on where a step begins.
 */
#include "show/SceneLook.h"

namespace SceneLook {

namespace {
// Division rounding toward minus infinity, so times before the reference date
// step like those after it.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    // C++ division truncates toward zero: -1 / 500 is 0 with remainder -1, corrected here to -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

int baseIndex(qint64 color) {
    const qint64 n = qint64(ShowStyle::colors.size());
    // The second modulo brings non-negative remainders back into range: with 8 colours, 8 gives 0
    // + 8, then 0.
    return int(((color % n) + n) % n);
}

ShowStyle::Rgb baseColor(qint64 color) { return ShowStyle::colors[size_t(baseIndex(color))]; }

Border border(bool live, ShowStyle::Rgb base, bool arrange) {
    Border b;
    if (live) {
        b.kind = Border::Kind::live;
        b.color = liveRed;
        b.width = 4.0;
        b.blinks = true;
    } else if (arrange) {
        b.kind = Border::Kind::dashed;
        b.color = {255, 255, 255};
        b.alpha = 0.6;
        b.dashOn = 6;
        b.dashOff = 4;
    } else {
        b.kind = Border::Kind::solid;
        b.color = base;
        b.alpha = 0.9;
    }
    return b;
}

double blinkOpacity(qint64 unixMs) {
    const qint64 step = floorDiv(unixMs - referenceDateUnixMs, blinkStepMs);
    return step % 2 == 0 ? 1.0 : 0.2;
}

int msToNextBlinkStep(qint64 unixMs) {
    const qint64 since = unixMs - referenceDateUnixMs;
    // Lies between 1 and 500, never 0: 1200 ms after the reference gives 3 * 500 - 1200 = 300, and
    // exactly on a step gives 500.
    return int((floorDiv(since, blinkStepMs) + 1) * blinkStepMs - since);
}

}  // namespace SceneLook
