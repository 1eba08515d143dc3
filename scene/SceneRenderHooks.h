// What a scene asks of the render path built above it: the high-quality
// render (modes 6 to 11). Its module fills the entry at load; until then the
// entry is null and the scene answers the class library's not-supported
// exception, the error of a path that is not built.
#pragma once

class cFilmpack;
class cScene;

struct SceneRenderHooks {
    // Renders the scene's root group with the high-quality renderer.
    void (*renderHighQuality)(cScene* scene, cFilmpack* view, int extra);
};

const SceneRenderHooks& GetSceneRenderHooks();
void SetSceneRenderHooks(const SceneRenderHooks& hooks);
