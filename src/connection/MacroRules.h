#pragma once
// The macro keys as the Master page and the media page show them: the title
// of a macro and what a press on its key does.

#include <QString>

#include "connection/MixerFace.h"

namespace MacroRules {

// Macro key title: its name, else the translated "Makro {id + 1}".
QString macroTitle(const MixerFace::Macro& macro);

// The action of a macro key on the macro as the key shows it: a running
// macro stops, a stopped one starts. Nothing is read back.
void toggleMacro(MixerFace& mixer, const MixerFace::Macro& macro);

}  // namespace MacroRules
