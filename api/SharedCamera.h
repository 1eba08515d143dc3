// The screen-sized real-time camera that every view renders through,
// counted by reference across the process.
#pragma once

#include "platform/rwl/rwl20.h"

// Takes a reference; the first taker creates the camera at the screen size.
// A camera the engine refuses throws cQLOException and changes nothing.
RwlCamera* AcquireSharedCamera();

// Gives back the reference that a view holds on the given camera. Only a
// handle that is the current camera counts; the last reference destroys it.
// A handle left over from a camera that DestroySharedCamera took away
// changes nothing, so the count never goes below zero and a newer camera is
// never destroyed by an older view.
void ReleaseSharedCamera(RwlCamera* camera);

// Destroys the camera at once and forgets every reference (no camera: nothing).
void DestroySharedCamera();

// The current camera (null when none) and its reference count.
RwlCamera* SharedCameraHandle();
int SharedCameraReferences();
