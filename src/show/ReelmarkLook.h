#pragma once
// How the Reelmark setup card shows the link: the colour of its status dot,
// the status text, and whether "Trennen" is offered.

#include <QString>

namespace ReelmarkLook {
enum class Dot { green, yellow, gray };

// Green for "ok", yellow for "busy", gray otherwise.
Dot dot(const QString& reelmarkState);
// "Verbunden – {0} Cues" while "ok"; else the cue status when there is one;
// else "Nicht verbunden". Translated.
QString status(const QString& reelmarkState, const QString& cueStatus, qsizetype cueCount);
// Only while "ok".
bool offersDisconnect(const QString& reelmarkState);
}  // namespace ReelmarkLook
