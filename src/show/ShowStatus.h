#pragma once
// The chips of the show page's status bar as plain values: Program, Preview,
// every output (its display name in upper case) and Reelmark, each with its
// title, its value and its colour role. Read from the mixer's stored values on
// every call; a missing or non-numeric value reads as source 0.

#include <QList>
#include <QString>
#include <optional>

class MixerFace;

namespace ShowStatus {

enum class Tone { program, preview, output, reelmark };  // red, green, blue, orange

struct Chip {
    QString title;  // shown as written
    QString value;  // shown as written (already translated where it is a text of ours)
    Tone tone = Tone::output;
    friend bool operator==(const Chip&, const Chip&) = default;
};

// The source id a status value names: the integer view of its first element,
// 0 when the list is empty or the first value is not a number.
qint64 sourceOf(const MixerFace& mixer, const QString& id, std::optional<int> index = std::nullopt);

QList<Chip> chips(const MixerFace& mixer, const QString& reelmarkState);

}  // namespace ShowStatus
