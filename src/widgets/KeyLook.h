#pragma once
// The look rules of the panel key and of its LED level column, as plain
// values: what a key in a given state draws (text ink and shadow, title size
// and line count, meter height, the greys and opacities of its four layers,
// its glow and how far a press moves the label), and how each LED segment of
// a column is drawn. The views only turn these values into paint.

#include "widgets/Appearance.h"

struct KeyLookInput {
    bool on = false;                    // the key is lit
    RoleColor color = RoleColor::gray;  // its role colour
    double level = 1;                   // strength of the lit layer and of the glow, 0...1 (not clamped)
    bool pressed = false;               // held down by the mouse
    bool thumb = false;                 // a layout thumbnail stands above the title
    double height = 46;                 // the key's height in points
};

struct KeyLook {
    enum class Ink { primary, white, black };

    // Label.
    Ink ink = Ink::primary;
    double textShadowOpacity = 0;  // black, no blur, 1 point down
    double textShadowOffsetY = 1;
    double titleSize = 12;  // semibold, points
    int titleLines = 2;
    double titleMinScale = 0.7;  // the title shrinks to this share before it elides
    double hintSize = 9;         // regular, points
    double hintOpacity = 0.6;
    double thumbWidth = 36;   // the thumbnail's width, a 16:9 picture
    double labelOffsetY = 0;  // 1 point down while pressed
    double spacing = 3;       // between the text column and the meter
    double padding = 4;       // left and right of the label

    // LED column at the right edge.
    double meterWidth = 5;
    double meterHeight = 28;

    // Key cap, bottom to top: base, lit layer, gloss, rim, state mark.
    DynGrey baseTop;
    DynGrey baseBottom;
    bool litLayer = false;
    double litTopAlpha = 0.98;  // of the role colour, then the whole layer at litOpacity
    double litBottomAlpha = 0.62;
    double litOpacity = 0;
    double glossAlpha = 0.17;  // white, from the top edge to the vertical centre
    double rimTopWhiteAlpha = 0.32;
    double rimBottomBlackAlpha = 0.55;
    double rimWidth = 1;
    // A lit key's state mark: a band this wide right inside the rim, in a
    // shade of the role colour that stands out from an unlit key and from
    // the card by itself (not only by its hue); drawn at litOpacity.
    double markWidth = 0;

    // Glow behind the cap: the role colour while lit, else black.
    bool glowInRole = false;
    double glowOpacity = 0.5;
    double glowBlur = 2.5;
    double glowOffsetY = 2;

    friend bool operator==(const KeyLook&, const KeyLook&) = default;
};

namespace KeyLookRules {

inline constexpr double radius = 7;  // corner radius of panel keys
inline constexpr double disabledOpacity = 0.45;

KeyLook look(const KeyLookInput& in);
// The whole key, glow included, is drawn at this opacity.
inline double opacity(bool enabled) { return enabled ? 1.0 : disabledOpacity; }
// Height of the LED column on a key of this height: max(height - 18, 16).
double meterHeight(double keyHeight);

}  // namespace KeyLookRules

// One segment of an LED column.
struct LedSegmentLook {
    enum class Tone { green, yellow, red, black };
    bool lit = false;
    Tone tone = Tone::black;
    double opacity = 0;

    friend bool operator==(const LedSegmentLook&, const LedSegmentLook&) = default;
};

namespace LedRules {

inline constexpr int segments = 8;

// Segment b (0 = bottom) of `count` lights when level > (b + 0.35) / count.
double threshold(int b, int count = segments);
bool isLit(int b, double level, int count = segments);
// How many segments a level lights (they light from the bottom up). A level
// that is not a number lights none.
int litCount(double level, int count = segments);
// Segment b of a column whose key is lit (`keyLit`) or not: lit segments are
// green up to b = 4, yellow at 5 and 6, red from 7, at opacity 1 on a lit key
// and 0.45 on an unlit one; dark segments are black at 0.35 or 0.2.
LedSegmentLook segment(int b, double level, bool keyLit, int count = segments);
// The same for a segment known to be lit or dark.
LedSegmentLook segmentLook(int b, bool segmentLit, bool keyLit);

}  // namespace LedRules
