// The internal group's parts: caps and side parts, with the lengths the
// sides place their textures by.
#include "geometry/ExtrusionParts.h"

#include <memory>

#include "core/cQLOException.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cPath.h"
#include "platform/win32/win32_crt.h"
#include "scene/cGroup.h"

namespace {
int NextRand() {
    return crt::rand();
}
} // namespace

NudgeSource ExtrusionNudgeSource() {
    return &NextRand;
}

void AddGeneratedParts(cExtrusion& extrusion, int contours) {
    if (!extrusion.GetSolid()) return;
    const BevelParams& bevel = *extrusion.GetBevelParams();
    if (cPath* profile = extrusion.GetProfile()) {
        profile->SetCurveSegments(bevel.profileSegments);
        profile->MeasureCurves(profile->GetPoints(), extrusion.GetProfileLengths());
    }
    cQLOobarray& lengths = *extrusion.GetContourLengths();
    const CObArray& chains = extrusion.GetChains()->GetArray();
    const CObArray& paths = extrusion.GetContours()->GetArray();
    for (int i = 0; i < contours; ++i) {
        std::unique_ptr<cQLOfltarray> measured(new cQLOfltarray(1));
        static_cast<cPath*>(paths.GetAt(i))
            ->MeasureCurves(static_cast<cVertArray*>(chains.GetAt(i)), measured.get());
        CObject* element = measured.get();
        lengths.Add(&element);
        measured.release();
    }
}

RwlNodeRec* BuildGroupSolid(cGroup&, cScene*, cGroup*, int) {
    // The scene's real-time build of groups is not part of this library yet.
    ThrowException();
}

void UpdateGroupSolid(cGroup&, RwlNodeRec*, cScene*, cGroup*) {
    ThrowException();
}
