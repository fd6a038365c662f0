#pragma once
// A PTZ camera as the rest of the program sees it. For now this holds the
// camera's transport; the camera record itself joins it with the PTZ store.

#include "connection/CameraProto.h"

struct PTZCamera {
    using Proto = CameraProto;
};
