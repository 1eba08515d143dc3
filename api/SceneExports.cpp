// The scene exports. A scene is created through the session's action list
// and registered as created; naming, rendering and picking never record.
#include <cmath>
#include <cstring>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/Vector3.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "quilo20.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

namespace {
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}

cScene* SceneOf(QLOOBJECT scene) {
    return FromHandle<cScene>(scene);
}

// A pixel coordinate, truncated toward zero as the pick expects; a value
// that names no pixel a screen can have (not finite, or beyond the
// coordinate's range) is refused rather than converted.
LONG PixelCoordinate(float value) {
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    if (!std::isfinite(value) || value > kLimit || value < -kLimit) ThrowException();
    return static_cast<LONG>(value);
}

} // namespace

extern "C" {

int32_t QLO_SceneCreate(QLOSESSION session, QLOOBJECT* scene) {
    return ExportFrame([&] { *scene = ToHandle(ListOf(session).SceneCreate()); });
}

int32_t QLO_SceneInitStandard(QLOSESSION session, QLOOBJECT scene) {
    return ExportFrame([&] { return ListOf(session).SceneInitStandard(SceneOf(scene)); });
}

int32_t QLO_SceneRender(QLOSESSION, QLOOBJECT scene, QLOOBJECT group, QLOOBJECT view,
                        int32_t extra) {
    return ExportFrame([&] {
        SceneOf(scene)->Render(FromHandle<cGroup>(group), FromHandle<cFilmpack>(view), extra);
    });
}

// Only x and y of the point are a screen position; z is copied and unused.
int32_t QLO_SceneHitDetectPt(QLOSESSION, QLOOBJECT scene, QLOOBJECT view, const float* point,
                             QLOOBJECT* hits) {
    return ExportFrame([&] {
        float xyz[3];
        std::memcpy(xyz, point, sizeof xyz);
        const Vector3 copy(xyz[0], xyz[1], xyz[2]);
        const POINT screen{PixelCoordinate(copy.x), PixelCoordinate(copy.y)};
        cQLOobarray* found = SceneOf(scene)->HitDetect(FromHandle<cFilmpack>(view), screen);
        *hits = ToHandle(found);
    });
}

} // extern "C"
