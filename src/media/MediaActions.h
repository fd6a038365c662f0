#pragma once
// What the page "Medien & Makros" reads from and sends to the switcher, kept
// apart from its widgets: the still titles and the current still of a
// graphics channel, the player status, loading a file into a player,
// recording and removing macros. The macro run key and its title are the
// panel's own (MasterRules::toggleMacro, MasterRules::macroTitle). Every action is one MixerFace::set or MixerFace::fire;
// nothing is kept here.

#include <QString>
#include <optional>

#include "connection/MixerFace.h"

namespace MediaActions {

inline constexpr int stillSlots = 32;
inline constexpr int macroSlots = 100;

// Picker text of still slot `slot` (from 0): "Platz {0} – {1}" with the last
// piece of the reported file path, else "Platz {0}".
QString stillTitle(const MixerFace& m, int slot);
// The still slot graphics channel `channel` shows: the second value of
// "mediaPlayer"; none with fewer than two values or no number.
std::optional<int> currentStill(const MixerFace& m, int channel);
// Sends "mediaPlayer" for the channel; a negative slot sends nothing.
void pickStill(MixerFace& m, int channel, int slot);

// Player status: 0 stopped, 1 playing, 2 paused (as reported; 0 when none).
int playStatus(const MixerFace& m, int player);
// "Gestoppt", "Läuft" or "Pausiert" (German source text), the status clamped.
QString statusText(int status);
// Play key: pauses a playing player, plays any other.
void playPause(MixerFace& m, int player);
// The loaded file ("playFileName"), empty when none.
QString loadedFile(const MixerFace& m, int player);
// Fires "playOpen" with the trimmed name; a blank name sends nothing.
// Returns whether something was sent.
bool loadFile(MixerFace& m, int player, const QString& name);

// The name a recording on `slot` (1 to 100) goes out with: `name` exactly as
// typed unless empty, then "Makro {0}" with the slot.
QString recordingName(int slot, const QString& name);
void startRecording(MixerFace& m, int slot, const QString& name);
void stopRecording(MixerFace& m);
void removeMacro(MixerFace& m, const MixerFace::Macro& macro);

}  // namespace MediaActions
