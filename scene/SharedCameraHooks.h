// What views ask of the process-wide real-time camera: take a reference at
// their first real-time render and give it back when they go. The module that
// owns the shared camera (api/SharedCamera) fills this at load; until then the
// entries are null, a view that holds a camera handle only forgets it and a
// real-time render answers the class library's not-supported exception.
#pragma once

#include "platform/rwl/rwl20.h"

struct SharedCameraHooks {
    // Gives back one reference to the camera; a handle that is no longer the
    // current camera changes nothing.
    void (*release)(RwlCamera* camera);
    // The current shared camera, or null.
    RwlCamera* (*current)();
    // Takes one reference, creating the camera when none is taken; a camera
    // the engine refuses raises the model's exception.
    RwlCamera* (*acquire)();
};

const SharedCameraHooks& GetSharedCameraHooks();
void SetSharedCameraHooks(const SharedCameraHooks& hooks);
