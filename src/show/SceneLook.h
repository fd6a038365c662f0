#pragma once
// How a scene looks on a tile and a card, as plain values: its base colour,
// the border rule shared by tiles and cards, and the blink of the live border.

#include <QtGlobal>

#include "show/ShowScene.h"

namespace SceneLook {

// The entry of ShowStyle::colors a scene wears: its colour index modulo 8,
// a negative index taken to its non-negative remainder (-1 is gray, 9 green).
int baseIndex(qint64 color);
ShowStyle::Rgb baseColor(qint64 color);

// The border of a tile or card, always on the 16 pt rounded rectangle,
// stroked inside its outline.
struct Border {
    enum class Kind {
        live,    // red, 4 pt, blinking (whatever the arrangement says)
        dashed,  // not live, arranging: white at 60 %, 2 pt, 6 on 4 off
        solid,   // not live, not arranging: the base colour at 90 %, 2 pt
    };
    Kind kind = Kind::solid;
    ShowStyle::Rgb color;
    double alpha = 1.0;  // of the colour; a live border's blink multiplies it
    double width = 2.0;
    bool blinks = false;
    double dashOn = 0, dashOff = 0;  // both 0: a solid line
    friend bool operator==(const Border&, const Border&) = default;
};
inline constexpr ShowStyle::Rgb liveRed{255, 59, 48};
Border border(bool live, ShowStyle::Rgb base, bool arrange);

// The blink of a live border: the whole half-seconds since 1 January 2001,
// 00:00 UTC; even ones draw at full strength, odd ones at 20 %.
inline constexpr qint64 referenceDateUnixMs = 978307200000;  // 2001-01-01T00:00:00Z
inline constexpr int blinkStepMs = 500;
double blinkOpacity(qint64 unixMs);
// Milliseconds from `unixMs` to the start of the next half-second step.
int msToNextBlinkStep(qint64 unixMs);

}  // namespace SceneLook
