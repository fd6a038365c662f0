/*
 * Titles macro keys and turns a press into one start or stop command, chosen from the macro passed
 * in.
 */
#include "connection/MacroRules.h"

#include "base/L10n.h"
#include "connection/ParamIds.h"

namespace MacroRules {

QString macroTitle(const MixerFace::Macro& macro) {
    if (!macro.name.isEmpty()) return macro.name;
    // An unnamed macro with id 0 reads "Makro 1".
    return L10n::trFormat("Makro {0}", QStringList{QString::number(qint64(macro.id) + 1)});
}

void toggleMacro(MixerFace& mixer, const MixerFace::Macro& macro) {
    // Stop carries no macro id; only start names one.
    if (macro.running)
        mixer.fire(Command::macroRunStop, {}, {});
    else
        mixer.fire(Command::macroRunStart, {JV(macro.id)}, {});
}

}  // namespace MacroRules
