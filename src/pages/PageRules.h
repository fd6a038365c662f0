#pragma once
// The rules of the parameter pages, without a screen: the effective index of
// a tab row, when the floating miniature shows, and the audio page's rules.

#include <QList>
#include <optional>

#include "connection/Catalog.h"
#include "connection/Json.h"

// --- Page rules ----------------------------------------------------------------

namespace PageRules {
// The chosen index when listed, else the first listed, else 0.
int effectiveIndex(int chosen, const QList<int>& listed);
// The miniature shows while the marker is less than `limit` below the page top.
inline bool miniatureShown(double markerBelowTop, double limit = 240) { return markerBelowTop < limit; }
}  // namespace PageRules

// --- Audio page ------------------------------------------------------------------

namespace AudioRules {
inline constexpr int headphone = 2301;          // the headphone output's source id
inline constexpr qint64 defaultSource = 10010;  // program ("PGM")
inline constexpr double defaultLevel = -6;
// Opening a channel closes the one open before; its own button closes it.
inline std::optional<int> toggleOpen(std::optional<int> open, int channel) {
    return open == channel ? std::nullopt : std::optional<int>(channel);
}
inline bool isMic(int channel) { return channel >= 1301 && channel <= 1399; }
// The rows under an open channel: the channel parameters after mode and
// fader, then the microphone parameters for a microphone input.
QList<Param> detailParams(int channel);
// The headphone pair [level, source], each half completed by its default.
QList<JV> headphoneLevel(double level, std::optional<qint64> source);
QList<JV> headphoneSource(std::optional<double> level, qint64 source);
}  // namespace AudioRules
