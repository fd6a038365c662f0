#pragma once
// The window's two appearances and the grey levels that follow them.
// Pure values: the widgets in Theme.h turn them into colours and palettes.

#include <QString>
#include <optional>

#include "base/Setting.h"

enum class Appearance { dark, light };

// A grey with one level for the dark appearance and one for the light one
// (0 = black, 1 = white). Resolved anew every time it is drawn.
struct DynGrey {
    double dark = 0;
    double light = 0;

    double level(Appearance a) const { return a == Appearance::dark ? dark : light; }
    // A drawing context that is neither dark nor light takes the light level.
    double level(std::optional<Appearance> a) const { return a && *a == Appearance::dark ? dark : light; }
    friend bool operator==(const DynGrey&, const DynGrey&) = default;
};

namespace AppearanceRules {

// The setting "appearance", compared exactly: "light" -> light, "system" -> none
// (follow the platform), anything else (the default "dark" included) -> dark.
std::optional<Appearance> preferredScheme(const QString& setting);
// The entry of the appearance menu ("dark", "light", "system") that is in
// force for a stored setting: the setting itself when it is one of the three,
// "dark" for anything else (which applies dark).
QString menuChoice(const QString& setting);
inline const Setting<QString> appearance{QStringLiteral("appearance"), QStringLiteral("dark")};

// The platform's appearance from the lightness (0..255) of its window colour.
Appearance fromWindowLightness(int lightness);

// The appearance the window shows: the preferred scheme, or the platform's.
Appearance effective(const QString& setting, Appearance platform);

}  // namespace AppearanceRules

// The fixed grey levels of the window background and the card surface.
namespace ThemeLevels {
inline constexpr DynGrey backgroundTop{0.135, 0.94575};
inline constexpr DynGrey backgroundBottom{0.085, 0.97325};
inline constexpr DynGrey surfaceTop{0.225, 0.89625};
inline constexpr DynGrey surfaceBottom{0.16, 0.932};

// Surface border: a 1-point line inside the edge, white 20 % at the top to
// black 55 % at the bottom, in both appearances.
inline constexpr double borderWidth = 1.0;
inline constexpr double borderTopWhiteAlpha = 0.20;
inline constexpr double borderBottomBlackAlpha = 0.55;

// Surface shadow: black 50 %, blur radius 8, 4 points down.
inline constexpr double shadowAlpha = 0.50;
inline constexpr double shadowRadius = 8.0;
inline constexpr double shadowOffsetY = 4.0;

// Radius of cards and panel sections.
inline constexpr double cardRadius = 10.0;
}  // namespace ThemeLevels

// The panel's colour roles, the platform's standard colours: red for what is
// or goes on air, green for preview, yellow for what prepares the next
// transition, gray for stop keys, blue for macros, camera presets and chosen
// items, orange for warnings. Theme::role gives each its colour per appearance.
// Purple, teal, pink, mint and indigo complete the eight MultiSource window
// colours (with blue, orange and yellow).
enum class RoleColor { red, green, yellow, blue, orange, gray, purple, teal, pink, mint, indigo };
