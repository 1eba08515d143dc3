// The internal group's parts: caps and side parts, with the lengths the
// sides place their textures by, and the real-time node of a generated group.
#include "geometry/ExtrusionParts.h"

#include <memory>

#include "core/cQLOException.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cExtrusionCap.h"
#include "geometry/cExtrusionSide.h"
#include "geometry/cPath.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_crt.h"
#include "scene/SolidNode.h"
#include "scene/cGroup.h"

namespace {
int NextRand() {
    return crt::rand();
}

// Puts the part, bounded by the extrusion's box, into a group of its own
// under the internal group.
void AddInOwnGroup(cGroup& internal, std::unique_ptr<cPart> part, const BoundingBox& box) {
    *part->GetBBox() = box;
    auto holder = std::make_unique<cGroup>(1);
    part->SetGroup(holder.get());
    holder->SetPart(part.release());
    internal.AddChild(holder.get());
    holder.release();
}

// The whole cubic segments of a run of control points (3 m + 1 for m): a
// host's profile of another length has its last, partial segment left out,
// so no patch reads past its points.
int SegmentsOf(const cVertArray* points) {
    const int n = points ? points->GetCount() : 0;
    return n > 0 ? (n - 1) / 3 : 0;
}

struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};
using NodePtr = std::unique_ptr<RwlNode, NodeDeleter>;
} // namespace

NudgeSource ExtrusionNudgeSource() {
    return &NextRand;
}

void AddGeneratedParts(cExtrusion& extrusion, int contours) {
    cGroup& internal = *extrusion.GetInternalGroup();
    const BoundingBox box = *extrusion.GetBBox();
    AddInOwnGroup(internal, std::make_unique<cExtrusionCap>(&extrusion, EXTRUSION_FRONT), box);
    if (!extrusion.GetSolid()) return;
    AddInOwnGroup(internal, std::make_unique<cExtrusionCap>(&extrusion, EXTRUSION_BACK), box);

    const BevelParams& bevel = *extrusion.GetBevelParams();
    cPath* profile = extrusion.GetProfile();
    int P = 0;
    if (profile) {
        profile->SetCurveSegments(bevel.profileSegments);
        P = SegmentsOf(profile->GetPoints());
        profile->MeasureCurves(profile->GetPoints(), extrusion.GetProfileLengths());
    }
    cQLOobarray& lengths = *extrusion.GetContourLengths();
    const CObArray& chains = extrusion.GetChains()->GetArray();
    const CObArray& paths = extrusion.GetContours()->GetArray();
    for (int i = 0; i < contours; ++i) {
        const auto* chain = static_cast<const cVertArray*>(chains.GetAt(i));
        std::unique_ptr<cQLOfltarray> measured(new cQLOfltarray(1));
        static_cast<cPath*>(paths.GetAt(i))->MeasureCurves(chain, measured.get());
        CObject* element = measured.get();
        lengths.Add(&element);
        measured.release();

        // A side needs a segment in the chain and in the profile.
        const int C = SegmentsOf(chain);
        if (C == 0 || P == 0) continue;
        auto side = std::make_unique<cExtrusionSide>(&extrusion, i, C, P,
                                                     bevel.materialIds[BEVEL_MATERIAL_SIDE]);
        std::unique_ptr<cExtrusionSide> bevelPart;
        if (bevel.style != BEVEL_STRAIGHT)
            bevelPart = std::make_unique<cExtrusionSide>(&extrusion, i, C, P,
                                                         bevel.materialIds[BEVEL_MATERIAL_BEVEL]);
        for (int k = 0; k < C; ++k)
            for (int j = 0; j < P; ++j)
                (bevelPart && (j == 0 || j == P - 1) ? *bevelPart : *side).AddPatch(i, k, j);
        // A profile of one segment leaves everything to the bevels: a side
        // without patches is left out rather than failing every request.
        if (side->GetPatchCount() > 0) AddInOwnGroup(internal, std::move(side), box);
        if (bevelPart) AddInOwnGroup(internal, std::move(bevelPart), box);
    }
}

RwlNodeRec* BuildGroupSolid(cGroup& group, cScene* scene, cGroup* latticeGroup, int keep) {
    NodePtr node(CreateSolidNode(0, 0));
    if (!node) ThrowException();
    group.BuildSolid(node.get(), scene, keep, latticeGroup);
    return node.release();
}

void UpdateGroupSolid(cGroup& group, RwlNodeRec* node, cScene* scene, cGroup* latticeGroup) {
    group.BuildSolid(node, scene, 1, latticeGroup);
}
