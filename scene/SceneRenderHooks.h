// What a scene asks of the render paths built above it: the real-time render
// and pick (render modes 4 and 5, hit mode 2) and the high-quality render
// (modes 6 to 11). The module of each path fills its entries at load; until
// then an entry is null and the scene answers the class library's
// not-supported exception, the error of a path that is not built.
#pragma once

#include "platform/win32/win32_gdi.h"

class cFilmpack;
class cGroup;
class cQLOobarray;
class cScene;

struct SceneRenderHooks {
    // Renders the group in real time into the view.
    void (*renderSolid)(cScene* scene, cGroup* group, cFilmpack* view, int extra);
    // Appends the groups the real-time engine finds under the point.
    void (*pickSolid)(cScene* scene, cFilmpack* view, const POINT& point, cQLOobarray* list);
    // Renders the scene's root group with the high-quality renderer.
    void (*renderHighQuality)(cScene* scene, cFilmpack* view, int extra);
};

const SceneRenderHooks& GetSceneRenderHooks();
void SetSceneRenderHooks(const SceneRenderHooks& hooks);
