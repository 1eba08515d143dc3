// The bridge takes the scene's high-quality render modes at load.
#include "hqrender/cLumraRender.h"
#include "scene/SceneRenderHooks.h"

namespace {
void renderHighQuality(cScene* scene, cFilmpack* view, int extra) {
    cLumraRender render(scene, view, extra, 0);
}

[[maybe_unused]] const bool kRegistered = [] {
    SceneRenderHooks hooks = GetSceneRenderHooks();
    hooks.renderHighQuality = renderHighQuality;
    SetSceneRenderHooks(hooks);
    return true;
}();
} // namespace
