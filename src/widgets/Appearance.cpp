/*
 * Turns the stored appearance setting into the appearance to draw: a fixed choice wins, and only
 * "system" lets the platform's own through.
 */
#include "widgets/Appearance.h"

namespace AppearanceRules {

std::optional<Appearance> preferredScheme(const QString& setting) {
    if (setting == QLatin1String("light")) return Appearance::light;
    if (setting == QLatin1String("system")) return std::nullopt;
    return Appearance::dark;
}

QString menuChoice(const QString& setting) {
    if (setting == QLatin1String("light") || setting == QLatin1String("system")) return setting;
    return QStringLiteral("dark");
}

// The scale is split in half: 127 is still dark, 128 is light.
Appearance fromWindowLightness(int lightness) { return lightness < 128 ? Appearance::dark : Appearance::light; }

Appearance effective(const QString& setting, Appearance platform) {
    return preferredScheme(setting).value_or(platform);
}

}  // namespace AppearanceRules
