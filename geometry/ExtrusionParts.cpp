// The internal group's parts: caps and side parts, with the lengths the
// sides place their textures by, and the real-time nodes of a generated
// group.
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

int SegmentsOf(const cVertArray* points) {
    return points ? points->GetCount() / 3 : 0;
}

struct NodeDeleter {
    void operator()(RwlNode* node) const { rwlDestroyNode(node); }
};
using NodePtr = std::unique_ptr<RwlNode, NodeDeleter>;

// The group's transform for the engine, whose points are row vectors.
void PlaceNode(RwlNode* node, const Matrix4& m) {
    float elements[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            elements[4 * c + r] = m.m[4 * r + c];
    RwlMatrix* matrix = rwlCreateMatrix();
    if (!matrix) ThrowException();
    rwlMatrixLoad(matrix, elements);
    rwlNodeApplyMatrix(node, matrix, RWL_MATRIX_REPLACE);
    rwlDestroyMatrix(matrix);
}

// A node per visible group, placed by its matrix, holding its part's node
// and its children's nodes. Each node is attached before it is filled, so the
// parent's destruction takes everything made when an exception passes.
void AddGroupNodes(cGroup& group, RwlNode* parent, cScene* scene, cGroup* latticeGroup) {
    if (!group.IsVisible()) return;
    NodePtr node(rwlCreateNode(0, 0));
    if (!node) ThrowException();
    Matrix4 identity;
    identity.SetIdentity();
    PlaceNode(node.get(), latticeGroup ? identity : group.GetMatrix());
    if (!rwlNodeAddChild(parent, node.get())) ThrowException();
    RwlNode* own = node.release();
    rwlNodeSetOwner(own, &group);
    if (cPart* part = group.GetPart()) {
        NodePtr partNode(part->BuildSolid(scene, latticeGroup));
        if (partNode) {
            if (!rwlNodeAddChild(own, partNode.get())) ThrowException();
            partNode.release();
        }
    }
    for (int i = 0; i < group.GetChildCount(); ++i)
        AddGroupNodes(*group.GetChild(i), own, scene, latticeGroup);
}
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

RwlNodeRec* BuildGroupSolid(cGroup& group, cScene* scene, cGroup* latticeGroup, int) {
    NodePtr node(rwlCreateNode(0, 0));
    if (!node) ThrowException();
    AddGroupNodes(group, node.get(), scene, latticeGroup);
    return node.release();
}

void UpdateGroupSolid(cGroup& group, RwlNodeRec* node, cScene* scene, cGroup* latticeGroup) {
    AddGroupNodes(group, node, scene, latticeGroup);
}
