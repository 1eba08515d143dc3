// The camera record's defaults and its life.
#include "renderer/core/Camera.h"

#include <new>

#include "renderer/system/ZbMemory.h"

// Creation and release.
Camera* newDefaultCamera() {
    ObjectHeader* header = newObject(sizeof(Camera));
    if (header == nullptr) return nullptr;
    auto* camera = reinterpret_cast<Camera*>(header);
    // The header set up by newObject is saved because value-initialising the whole record would
    // wipe it. It is put back before destroy is set, or the restore would undo that assignment.
    const ObjectHeader kept = camera->header;
    new (camera) Camera{};
    camera->header = kept;
    camera->header.destroy = freeCamera;
    resetCamera(camera);
    return camera;
}

ZvStatus freeCamera(ObjectHeader* camera) {
    // Only the record itself is freed; it owns no other memory.
    freeBytes(camera);
    return 0;
}

// The defaults.
void resetCamera(Camera* camera) {
    if (camera == nullptr) return;
    camera->type = CAMERA_DEFAULT_TYPE;
    camera->flags = CAMERA_VIEW_DIRECTION;
    const float eye[3] = {0.0f, 0.0f, CAMERA_DEFAULT_EYE_Z};
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        camera->eye[i] = eye[i];
        // Under CAMERA_VIEW_DIRECTION the second vector is a direction, so (0, 0, 1) looks along
        // +z instead of at a point.
        camera->second[i] = forward[i];
        camera->third[i] = forward[i];
        camera->up[i] = up[i];
    }
    camera->fov = CAMERA_DEFAULT_FOV;
    camera->nearDist = CAMERA_DEFAULT_NEAR;
    camera->farDist = CAMERA_DEFAULT_FAR;
}
