#pragma once
// The switcher's own camera table (its PTZ menu): seven slots, each naming the
// camera's protocol, address and port.

#include <QString>

#include "connection/CameraProto.h"

class MixerFace;

// Writes the camera entry of a slot (1 to 7) like any other parameter, then
// reads it back once the echo hold has passed, so the switcher's own answer
// replaces what was written. False, sending nothing: not connected, a slot
// outside 1 to 7, a TCP camera or no address.
bool setSwitcherCamera(MixerFace& mixer, int slot, const QString& ip, CameraProto proto);
