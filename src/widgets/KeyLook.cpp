/*
 * Derives the appearance of keys and level meters from plain state, without painting anything.
 * look() turns a key's input into colours, opacities and sizes for the painter. The meter
 * functions build on threshold(): isLit() compares a level with it, and litCount() and segment()
 * build on isLit().
 */
#include "widgets/KeyLook.h"

#include <algorithm>
#include <cmath>

namespace {

// The light-appearance grey of a key-cap grey follows from the dark one.
DynGrey capGrey(double dark) { return DynGrey{dark, std::min(1.0, 1.02 - 0.55 * dark)}; }

}  // namespace

namespace KeyLookRules {

// A key 44 high gets a meter of 26; at 34 and below the height stays at 16.
double meterHeight(double keyHeight) { return std::max(keyHeight - 18.0, 16.0); }

KeyLook look(const KeyLookInput& in) {
    KeyLook k;
    const bool yellow = in.color == RoleColor::yellow;

    if (!in.on)
        k.ink = KeyLook::Ink::primary;
    else if (yellow && in.level > 0.5)
        k.ink = KeyLook::Ink::black;
    else
        k.ink = KeyLook::Ink::white;
    k.textShadowOpacity = in.on && !yellow ? 0.45 : 0.0;
    k.titleSize = in.thumb ? 10 : 12;
    k.titleLines = in.thumb ? 1 : 2;
    k.labelOffsetY = in.pressed ? 1 : 0;
    k.meterHeight = meterHeight(in.height);

    k.baseTop = capGrey(in.pressed ? 0.22 : 0.32);
    k.baseBottom = capGrey(in.pressed ? 0.17 : 0.21);
    k.litLayer = in.on;
    k.litOpacity = in.on ? in.level : 0;
    k.glossAlpha = in.pressed ? 0.03 : 0.17;
    k.rimTopWhiteAlpha = in.on ? 0.45 : 0.32;
    k.markWidth = in.on ? 2 : 0;

    k.glowInRole = in.on;
    k.glowOpacity = in.on ? in.level * 0.5 : 0.5;
    k.glowBlur = in.on ? 7 : 2.5;
    k.glowOffsetY = in.pressed ? 0 : 2;
    return k;
}

}  // namespace KeyLookRules

namespace LedRules {

// With 8 segments, segment 0 lights above 0.35 / 8 = 0.04375 and segment 7 above 7.35 / 8 =
// 0.91875, so level 1 lights them all.
double threshold(int b, int count) { return (b + 0.35) / count; }

bool isLit(int b, double level, int count) { return level > threshold(b, count); }

// Thresholds rise with b, so counting can stop at the first unlit segment. Level 0.5 of 8 gives 4:
// 3.35 / 8 is below it, 4.35 / 8 above.
int litCount(double level, int count) {
    int n = 0;
    while (n < count && isLit(n, level, count)) ++n;
    return n;
}

LedSegmentLook segment(int b, double level, bool keyLit, int count) {
    return segmentLook(b, isLit(b, level, count), keyLit);
}

LedSegmentLook segmentLook(int b, bool segmentLit, bool keyLit) {
    LedSegmentLook s;
    s.lit = segmentLit;
    if (s.lit) {
        // The tone goes by index, whatever the segment count: 0 to 4 green, 5 and 6 yellow, from 7
        // red.
        s.tone = b >= 7   ? LedSegmentLook::Tone::red
                 : b >= 5 ? LedSegmentLook::Tone::yellow
                          : LedSegmentLook::Tone::green;
        s.opacity = keyLit ? 1.0 : 0.45;
    } else {
        s.tone = LedSegmentLook::Tone::black;
        s.opacity = keyLit ? 0.35 : 0.2;
    }
    return s;
}

}  // namespace LedRules
