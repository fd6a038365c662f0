// The look rules of the panel key and its LED column, as tables, without a
// screen: text ink and shadow, title size and lines, meter height, the layers,
// the glow, the pressed state; every LED threshold and the segment colours.

#include <gtest/gtest.h>

#include <cmath>

#include "widgets/KeyLook.h"

namespace {

using Ink = KeyLook::Ink;

// Defaults describe an unpressed, full-size key 46 high, so a table row names only what it varies.
// A KeyLookInput field not set here keeps that type's own default.
KeyLookInput key(bool on, RoleColor color, double level, bool pressed = false, bool thumb = false, double height = 46) {
    KeyLookInput in;
    in.on = on;
    in.color = color;
    in.level = level;
    in.pressed = pressed;
    in.thumb = thumb;
    in.height = height;
    return in;
}

struct InkCase {
    const char* name;
    KeyLookInput in;
    Ink ink;
    double shadow;
};

// Unlit keys expect primary ink without a shadow, lit ones white ink with a 0.45 shadow, even at
// level 0. Lit yellow is the exception: it never has a shadow, and its ink turns black only
// strictly above level 0.5, so 0.5 is still white and 0.51 is black.
TEST(KeyLook, TextInkAndShadow) {
    const InkCase cases[] = {
        {"unlit red", key(false, RoleColor::red, 1), Ink::primary, 0},
        {"unlit yellow", key(false, RoleColor::yellow, 1), Ink::primary, 0},
        {"lit red", key(true, RoleColor::red, 1), Ink::white, 0.45},
        {"lit red at level 0", key(true, RoleColor::red, 0), Ink::white, 0.45},
        {"lit green half", key(true, RoleColor::green, 0.5), Ink::white, 0.45},
        {"lit yellow at 0.5", key(true, RoleColor::yellow, 0.5), Ink::white, 0},
        {"lit yellow at 0.51", key(true, RoleColor::yellow, 0.51), Ink::black, 0},
        {"lit yellow at 1", key(true, RoleColor::yellow, 1), Ink::black, 0},
        {"lit blue", key(true, RoleColor::blue, 0.9), Ink::white, 0.45},
    };
    for (const InkCase& c : cases) {
        const KeyLook k = KeyLookRules::look(c.in);
        EXPECT_EQ(k.ink, c.ink) << c.name;
        EXPECT_DOUBLE_EQ(k.textShadowOpacity, c.shadow) << c.name;
        // The offset is expected to stay 1 even in the rows whose shadow opacity is 0.
        EXPECT_DOUBLE_EQ(k.textShadowOffsetY, 1) << c.name;
    }
}

// The thumb flag decides title size and line count, while the meter depends on height alone: 46
// gives 28 with either flag.
TEST(KeyLook, TitleSizeLinesAndMeterHeight) {
    struct Case {
        bool thumb;
        double height;
        double titleSize;
        int lines;
        double meter;
    };
    // The meter heights fit height minus 18 with a floor of 16: 60 gives 42 and 35 gives 17, 34
    // lands exactly on 16, and 30 would give 12 but is held at 16.
    const Case cases[] = {
        {false, 46, 12, 2, 28}, {true, 46, 10, 1, 28},  {false, 34, 12, 2, 16},
        {false, 30, 12, 2, 16}, {false, 35, 12, 2, 17}, {true, 60, 10, 1, 42},
    };
    for (const Case& c : cases) {
        const KeyLook k = KeyLookRules::look(key(false, RoleColor::red, 1, false, c.thumb, c.height));
        EXPECT_DOUBLE_EQ(k.titleSize, c.titleSize) << c.height;
        EXPECT_EQ(k.titleLines, c.lines) << c.height;
        EXPECT_DOUBLE_EQ(k.meterHeight, c.meter) << c.height;
        EXPECT_DOUBLE_EQ(k.titleMinScale, 0.7);
        EXPECT_DOUBLE_EQ(k.meterWidth, 5);
    }
}

// Being on selects the lit layer, the role-coloured glow, the brighter rim and the ink; the level
// only scales the fill and glow opacities. A level of 0 must therefore not be treated as off.
TEST(KeyLook, LitKeyAtLevelZeroKeepsRimAndWhiteTextButShowsNoFillOrGlow) {
    const KeyLook k = KeyLookRules::look(key(true, RoleColor::red, 0));
    EXPECT_TRUE(k.litLayer);
    EXPECT_DOUBLE_EQ(k.litOpacity, 0);  // no colour fill
    EXPECT_TRUE(k.glowInRole);
    EXPECT_DOUBLE_EQ(k.glowOpacity, 0);  // a fully transparent glow
    EXPECT_DOUBLE_EQ(k.rimTopWhiteAlpha, 0.45);
    EXPECT_EQ(k.ink, Ink::white);
}

TEST(KeyLook, LayersAndGlowByState) {
    struct Case {
        const char* name;
        KeyLookInput in;
        // Each pair is given as dark, then light. The four pairs used below fit light = 1.02 -
        // 0.55 * dark, e.g. 0.32 gives 0.844.
        DynGrey baseTop, baseBottom;
        bool litLayer;
        double litOpacity, gloss, rimTop;
        bool glowInRole;
        double glowOpacity, glowBlur, glowOffset, labelOffset;
    };
    // Rows are filled by position, so they must follow the field order of Case. Pressing darkens
    // the base, drops the gloss from 0.17 to 0.03, and trades the glow offset of 2 for a label
    // offset of 1, leaving rim and blur alone. A lit glow is half the level: 0.3 gives 0.15.
    const Case cases[] = {
        {"unlit",
         key(false, RoleColor::red, 1),
         {0.32, 0.844},
         {0.21, 0.9045},
         false,
         0,
         0.17,
         0.32,
         false,
         0.5,
         2.5,
         2,
         0},
        {"unlit pressed",
         key(false, RoleColor::red, 1, true),
         {0.22, 0.899},
         {0.17, 0.9265},
         false,
         0,
         0.03,
         0.32,
         false,
         0.5,
         2.5,
         0,
         1},
        {"lit full",
         key(true, RoleColor::red, 1),
         {0.32, 0.844},
         {0.21, 0.9045},
         true,
         1,
         0.17,
         0.45,
         true,
         0.5,
         7,
         2,
         0},
        {"lit mixing",
         key(true, RoleColor::green, 0.3),
         {0.32, 0.844},
         {0.21, 0.9045},
         true,
         0.3,
         0.17,
         0.45,
         true,
         0.15,
         7,
         2,
         0},
        {"lit pressed",
         key(true, RoleColor::green, 1, true),
         {0.22, 0.899},
         {0.17, 0.9265},
         true,
         1,
         0.03,
         0.45,
         true,
         0.5,
         7,
         0,
         1},
    };
    for (const Case& c : cases) {
        const KeyLook k = KeyLookRules::look(c.in);
        EXPECT_DOUBLE_EQ(k.baseTop.dark, c.baseTop.dark) << c.name;
        EXPECT_NEAR(k.baseTop.light, c.baseTop.light, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(k.baseBottom.dark, c.baseBottom.dark) << c.name;
        EXPECT_NEAR(k.baseBottom.light, c.baseBottom.light, 1e-12) << c.name;
        EXPECT_EQ(k.litLayer, c.litLayer) << c.name;
        EXPECT_DOUBLE_EQ(k.litOpacity, c.litOpacity) << c.name;
        // The lit gradient's alphas are expected in unlit rows too, where litLayer is false and
        // litOpacity is 0.
        EXPECT_DOUBLE_EQ(k.litTopAlpha, 0.98) << c.name;
        EXPECT_DOUBLE_EQ(k.litBottomAlpha, 0.62) << c.name;
        EXPECT_DOUBLE_EQ(k.glossAlpha, c.gloss) << c.name;
        EXPECT_DOUBLE_EQ(k.rimTopWhiteAlpha, c.rimTop) << c.name;
        EXPECT_DOUBLE_EQ(k.rimBottomBlackAlpha, 0.55) << c.name;
        EXPECT_EQ(k.glowInRole, c.glowInRole) << c.name;
        EXPECT_DOUBLE_EQ(k.glowOpacity, c.glowOpacity) << c.name;
        EXPECT_DOUBLE_EQ(k.glowBlur, c.glowBlur) << c.name;
        EXPECT_DOUBLE_EQ(k.glowOffsetY, c.glowOffset) << c.name;
        EXPECT_DOUBLE_EQ(k.labelOffsetY, c.labelOffset) << c.name;
    }
}

TEST(KeyLook, DisabledKeysAreDrawnAtPoint45) {
    EXPECT_DOUBLE_EQ(KeyLookRules::opacity(true), 1.0);
    EXPECT_DOUBLE_EQ(KeyLookRules::opacity(false), 0.45);
}

// --- LED column -----------------------------------------------------------------

TEST(LedRules, EveryThresholdIsDarkAndJustAboveIsLit) {
    // Written out as literals so that the formula below is checked against independent numbers:
    // segment 0 gives 0.35 / 8 = 0.04375, segment 7 gives 7.35 / 8 = 0.91875.
    const double table[] = {0.04375, 0.16875, 0.29375, 0.41875, 0.54375, 0.66875, 0.79375, 0.91875};
    for (int b = 0; b < 8; ++b) {
        const double t = (b + 0.35) / 8;
        EXPECT_NEAR(LedRules::threshold(b), table[b], 1e-12) << b;
        // The comparison has to be strict. This check is exact, so a threshold computed with
        // different rounding could fail here although it passes the 1e-12 tolerance above.
        EXPECT_FALSE(LedRules::isLit(b, t)) << b;
        // nextafter gives the smallest double above t, so no tolerance may be hidden in the
        // comparison.
        EXPECT_TRUE(LedRules::isLit(b, std::nextafter(t, 1.0))) << b;
        EXPECT_TRUE(LedRules::isLit(b, t + 1e-4)) << b;
        // The level at a threshold lights exactly the segments below it.
        EXPECT_EQ(LedRules::litCount(t), b) << b;
        // Thresholds lie 0.125 apart, so adding 1e-4 passes one of them and never reaches the
        // next.
        EXPECT_EQ(LedRules::litCount(t + 1e-4), b + 1) << b;
    }
    EXPECT_TRUE(LedRules::isLit(0, 0.0438));
    EXPECT_EQ(LedRules::litCount(0), 0);
    EXPECT_EQ(LedRules::litCount(-0.5), 0);
    // Comparisons with NaN are false, so a plain "level > threshold" test lights nothing;
    // rewritten as a negated "<=", it would light every segment.
    EXPECT_EQ(LedRules::litCount(std::nan("")), 0);
}

TEST(LedRules, SegmentColoursAndOpacities) {
    using Tone = LedSegmentLook::Tone;
    // Indexed by segment from the bottom of the level range: 0 to 4 green, 5 and 6 yellow, 7 red.
    const Tone tones[] = {Tone::green, Tone::green,  Tone::green,  Tone::green,
                          Tone::green, Tone::yellow, Tone::yellow, Tone::red};
    for (int b = 0; b < 8; ++b) {
        // Level 1 lights all: full on a lit key, 0.45 on an unlit one.
        EXPECT_EQ(LedRules::segment(b, 1.0, true), (LedSegmentLook{true, tones[b], 1.0})) << b;
        // The key's state changes only the opacity; whether a segment is lit, and its tone, come
        // from level and index.
        EXPECT_EQ(LedRules::segment(b, 1.0, false), (LedSegmentLook{true, tones[b], 0.45})) << b;
        // Silence: black at 0.35 on a lit key, 0.2 on an unlit one.
        EXPECT_EQ(LedRules::segment(b, 0.0, true), (LedSegmentLook{false, Tone::black, 0.35})) << b;
        EXPECT_EQ(LedRules::segment(b, 0.0, false), (LedSegmentLook{false, Tone::black, 0.2})) << b;
    }
    // Full level clears the highest threshold, 0.91875.
    EXPECT_EQ(LedRules::litCount(1.0), 8);
}

}  // namespace
