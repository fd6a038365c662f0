#pragma once
// What the scene table shows and offers: the text of a source in the menus,
// the sources an output may take, the hint of the cue menu, and the edits a
// row or menu makes to a scene. Plain functions: everything is read from the
// mixer's stored values and the name book each time, nothing is cached.

#include <QList>
#include <QString>
#include <optional>

#include "show/ShowScene.h"

class MixerFace;

namespace SceneSources {

// The text of a source in the menus: an input (1 to 99) with an operator's
// name reads "7 Kamera"; any other named source its name alone; an unnamed
// source its translated default name.
QString label(qint64 source);

// The sources offered for an output, in menu order: the switcher's
// "outSourceRange" for that output unchanged (repeats kept) when it lists
// any; otherwise "inputList" without program and preview, then Multiview,
// program and preview.
QList<qint64> sourceChoices(const MixerFace& mixer, int output);

// The scene's entry for an output: none when the scene leaves it alone.
std::optional<qint64> outputValue(const ShowScene& scene, int output);
// The scene with that output's entry set to `source`, or removed for none.
ShowScene withOutput(ShowScene scene, int output, std::optional<qint64> source);

// The plain text at the top of the cue menu while the cue list is empty:
// "Keine Cues gefunden." only when the last read succeeded ("ok"), else
// "Reelmark in Setup verbinden". None while there are cues. German source
// text (translate it to show it).
std::optional<QString> cueHint(bool cuesEmpty, const QString& reelmarkState);
// The scene with the chosen cue, or with none (`id` none clears both fields).
ShowScene withCue(ShowScene scene, const std::optional<QString>& id, const std::optional<QString>& title);

}  // namespace SceneSources
