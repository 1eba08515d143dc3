// What a view asks of the process-wide real-time camera when it goes: give
// its reference back. The module that owns the shared camera (api/SharedCamera)
// fills this at load; until then the release is null and a view that holds a
// camera handle only forgets it.
#pragma once

#include "platform/rwl/rwl20.h"

struct SharedCameraHooks {
    // Gives back one reference to the camera; a handle that is no longer the
    // current camera changes nothing.
    void (*release)(RwlCamera* camera);
    // The current shared camera, or null.
    RwlCamera* (*current)();
};

const SharedCameraHooks& GetSharedCameraHooks();
void SetSharedCameraHooks(const SharedCameraHooks& hooks);
