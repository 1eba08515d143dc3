// Extrusion side parts: patches built from the owner's chains and profile,
// tessellated on every request.
#include "geometry/cExtrusionSide.h"

#include <string>

#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cMesh.h"
#include "geometry/cPatch.h"
#include "geometry/cPath.h"

namespace {
constexpr int kFormatPositionUV = 18;       // x, y, z, u, v
constexpr int kFormatPositionNormalUV = 26; // x, y, z, normal, u, v
constexpr int kTriangleFaces = 2;
constexpr int kFaceNormals = 8;

// The word starts at 0, so an entry that GetAt leaves unwritten reads as 0, which BuildPatch takes
// as clockwise and as no hole.
uint16_t WordAt(const cQLOwordarray* words, int i) {
    uint16_t w = 0;
    words->GetAt(i, &w);
    return w;
}

// The share of segment n in running lengths; equal shares for a total of 0.
void Share(const cQLOfltarray& running, int count, int n, float& scale, float& offset) {
    // Entry n is the length up to the end of segment n, so the last entry is the total.
    const float* L = running.GetArray().GetData();
    const float total = count > 0 ? L[count - 1] : 0.0f;
    // Written as a negated test so that a NaN total also takes the equal shares. With four
    // segments, segment 1 then gets scale 0.25 and offset 0.25.
    if (!(total > 0.0f)) {
        scale = 1.0f / static_cast<float>(count);
        offset = static_cast<float>(n) / static_cast<float>(count);
        return;
    }
    // The first segment has no predecessor and starts at 0. With running lengths 2, 5, 10, segment
    // 1 gets scale (5 - 2) / 10 = 0.3 and offset 2 / 10 = 0.2.
    const float before = n > 0 ? L[n - 1] : 0.0f;
    scale = (L[n] - before) / total;
    offset = before / total;
}
} // namespace

cExtrusionSide::cExtrusionSide(cExtrusion* owner, int contour, int contourSegments,
                               int profileSegments, int32_t materialId)
    : m_pOwner(owner), m_nContour(contour), m_nContourSegments(contourSegments),
      m_nProfileSegments(profileSegments),
      m_nRoom(static_cast<size_t>(contourSegments) * static_cast<size_t>(profileSegments)),
      m_pEvaluator(std::make_unique<cPatch>(4, 4)) {
    owner->CopyMappingTo(this);
    // Set after the owner's settings are copied, so the material passed in wins, and before the
    // evaluator is given the side's settings.
    m_nMaterialId = materialId;
    m_patches.reserve(m_nRoom);
    m_placement.reserve(m_nRoom);
    CopyMappingTo(m_pEvaluator.get()); // the side's mapping and material
}

// Defined here, where cPatch is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete the evaluator.
cExtrusionSide::~cExtrusionSide() = default;

// Patches
void cExtrusionSide::AddPatch(int i, int k, int j) {
    // Raised before either vector grows, so patches and placements keep the same length and one
    // index serves both.
    if (m_patches.size() >= m_nRoom) ThrowException();
    m_patches.emplace_back();
    m_placement.emplace_back();
    // BuildPatch writes into the last element of m_patches, so the new slot has to exist first.
    BuildPatch(i, k, j);
    // Other mappings keep the placement as it was default constructed.
    if (m_nMapping != MAPPING_GRID_UNIFORM && m_nMapping != MAPPING_GRID_CHORD) return;
    PatchPlacement& place = m_placement.back();
    const auto* lengths =
        static_cast<const cQLOfltarray*>(m_pOwner->GetContourLengths()->GetArray().GetAt(i));
    // Along u the patch takes segment k's share of its contour's length, along v segment j's share
    // of the profile's length, so a long segment gets more of the texture than a short one.
    Share(*lengths, m_nContourSegments, k, place.uScale, place.uOffset);
    Share(*m_pOwner->GetProfileLengths(), m_nProfileSegments, j, place.vScale, place.vOffset);
}

void cExtrusionSide::BuildPatch(int i, int k, int j) {
    const bool clockwise = WordAt(m_pOwner->GetOrientations(), i) == 0;
    const bool hole = WordAt(m_pOwner->GetHoles(), i) == 1;
    const auto* chain = static_cast<const cVertArray*>(m_pOwner->GetChains()->GetArray().GetAt(i));
    // The flag is true for a clockwise outline and for a hole that is not clockwise. A clockwise
    // hole is therefore built like an outline of the opposite direction.
    BuildSidePatch(*chain, m_nContourSegments, k, clockwise != hole,
                   *m_pOwner->GetProfile()->GetPoints(), j, m_patches.back().data());
}

// Tessellation
void cExtrusionSide::LoadEvaluator(size_t n) {
    const BevelParams& bevel = *m_pOwner->GetBevelParams();
    // Segment counts below 1 count as 1. Tessellate applies the same rule when it sizes its
    // scratch mesh, so the two must be changed together.
    m_pEvaluator->SetSegments(bevel.contourSegments > 0 ? bevel.contourSegments : 1,
                              bevel.profileSegments > 0 ? bevel.profileSegments : 1);
    const auto& points = reinterpret_cast<const Vector3(&)[kPatchPoints]>(*m_patches[n].data());
    m_pEvaluator->SetControlPoints(points);
    const PatchPlacement& place = m_placement[n];
    // The evaluator is shared by the patches, so offset and scale are set on each load; otherwise
    // the previous patch's placement would carry over.
    m_pEvaluator->SetTextureOffset(place.uOffset, place.vOffset);
    m_pEvaluator->SetTextureScale(place.uScale, place.vScale);
}

void cExtrusionSide::CountTessellation(bool full, int& vertices, int& triangles) {
    // The last argument of Tessellate below is 1, which asks for counts only, so this mesh can
    // stay empty.
    cMesh none(kFormatPositionUV, kTriangleFaces, kFaceNormals, 0, 0);
    // Summed in a wider type, so the vertex limit is tested on the true total before it is
    // narrowed to int.
    long long nv = 0, nt = 0;
    for (size_t n = 0; n < m_patches.size(); ++n) {
        LoadEvaluator(n);
        int patchVertices = 0, patchFaces = 0;
        m_pEvaluator->Tessellate(none, patchVertices, patchFaces, full ? 1 : 0, 1);
        nv += patchVertices;
        nt += patchFaces;
    }
    if (nv > kMaxMeshVertices) ThrowException();
    vertices = static_cast<int>(nv);
    triangles = static_cast<int>(nt);
}

std::unique_ptr<cMesh> cExtrusionSide::Tessellate(int vertexFormat, bool full) {
    int vertices = 0, triangles = 0;
    // The first pass counts and the second fills. Both must use the same flag, or the room made
    // here would not match what the patches deliver.
    CountTessellation(full, vertices, triangles);
    auto mesh =
        std::make_unique<cMesh>(vertexFormat, kTriangleFaces, kFaceNormals, vertices, triangles);
    // One patch at a time into a scratch mesh sized for the largest grid,
    // then appended at the running bases; a patch that would pass the room
    // counted above raises instead of growing the result.
    const BevelParams& bevel = *m_pOwner->GetBevelParams();
    const int u = bevel.contourSegments > 0 ? bevel.contourSegments : 1;
    const int v = bevel.profileSegments > 0 ? bevel.profileSegments : 1;
    // A grid of u by v cells has (u + 1)(v + 1) vertices and two triangles per cell: 4 by 2 gives
    // 15 vertices and 16 triangles.
    cMesh scratch(vertexFormat, kTriangleFaces, kFaceNormals, (u + 1) * (v + 1), 2 * u * v);
    int vertexBase = 0, faceBase = 0;
    for (size_t n = 0; n < m_patches.size(); ++n) {
        LoadEvaluator(n);
        int patchVertices = 0, patchFaces = 0;
        m_pEvaluator->Tessellate(scratch, patchVertices, patchFaces, full ? 1 : 0, 0);
        if (vertexBase + patchVertices > vertices || faceBase + patchFaces > triangles)
            ThrowException();
        // AppendMesh adds vertexBase to the corner indices, so both bases may move on only after
        // the call.
        mesh->AppendMesh(scratch, vertexBase, faceBase, patchVertices, patchFaces);
        vertexBase += patchVertices;
        faceBase += patchFaces;
    }
    // AppendMesh copies no face normals and leaves the bounding box alone; one Update after the
    // last patch computes both.
    mesh->Update();
    // The mesh constructor picks a generator mapping for formats with texture coordinates; this
    // replaces it with the side's own.
    CopyMappingTo(mesh.get());
    return mesh;
}

std::unique_ptr<cMesh> cExtrusionSide::TessellateForHandOver(cGroup* latticeGroup) {
    std::unique_ptr<cMesh> mesh = latticeGroup ? Tessellate(kFormatPositionUV, true)
                                               : Tessellate(kFormatPositionNormalUV, false);
    // Bent over the box of the group that holds the extrusion, like its contours.
    mesh->SetGroup(m_pOwner->GetGroup() ? m_pOwner->GetGroup() : m_pGroup);
    mesh->SetLatticeGroup(latticeGroup);
    return mesh;
}

void cExtrusionSide::RequirePatches() const {
    if (m_patches.empty()) ThrowException();
}

// Requests
void cExtrusionSide::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    // Here and in CreateMesh a side without patches is skipped quietly, while BuildSolid and
    // EmitHQ raise through RequirePatches.
    if (m_patches.empty()) return;
    std::unique_ptr<cMesh> mesh = Tessellate(kFormatPositionNormalUV, false);
    std::string line;
    WriteVRMLLine(file, indent, line, "# extrusion  side mesh begin\n");
    mesh->OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# extrusion side mesh end\n");
}

cPart* cExtrusionSide::CreateMesh() {
    if (m_patches.empty()) return nullptr;
    // The tessellated mesh is a temporary that lives until the end of this statement; what is
    // returned is its triangulated copy.
    return Tessellate(kFormatPositionUV, false)->CreateMesh();
}

RwlNodeRec* cExtrusionSide::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    // Kept for EmitHQ, which has no lattice argument and uses the one from the latest BuildSolid.
    m_pLatticeGroup = latticeGroup;
    RequirePatches();
    return TessellateForHandOver(latticeGroup)->BuildSolid(scene, latticeGroup);
}

void cExtrusionSide::EmitHQ(HQRenderTarget* render) {
    RequirePatches();
    TessellateForHandOver(m_pLatticeGroup)->EmitHQ(render);
}
