// The shared-camera hooks: null until the owner of the camera registers its own.
#include "scene/SharedCameraHooks.h"

namespace {
SharedCameraHooks& Hooks() {
    static SharedCameraHooks hooks{};
    return hooks;
}
} // namespace

const SharedCameraHooks& GetSharedCameraHooks() {
    return Hooks();
}

void SetSharedCameraHooks(const SharedCameraHooks& hooks) {
    Hooks() = hooks;
}
