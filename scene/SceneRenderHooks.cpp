// The render hooks: null until the render paths register their own.
#include "scene/SceneRenderHooks.h"

namespace {
SceneRenderHooks& Hooks() {
    static SceneRenderHooks hooks{};
    return hooks;
}
} // namespace

const SceneRenderHooks& GetSceneRenderHooks() {
    return Hooks();
}

void SetSceneRenderHooks(const SceneRenderHooks& hooks) {
    Hooks() = hooks;
}
