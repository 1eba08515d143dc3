// The side surface along one contour of an extrusion (or its bevels): one
// bicubic patch per pair of a contour segment and a profile segment,
// tessellated through one reused patch evaluator into a temporary mesh
// whenever a mesh, a real-time node, high-quality primitives or VRML are
// asked for. It answers the part's class
// record and is never archived; it lives only in its extrusion's internal
// group.
//
// Invariant: the patch count never exceeds the room for C x P patches made
// at construction; every patch added has its 16 control points and its
// placement; the evaluator is a 4 x 4 patch owned by the side and holds no
// state between tessellations that matters; the owner outlives the side part.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/ExtrusionSidePatch.h"
#include "scene/cPart.h"

class cExtrusion;
class cMesh;
class cPatch;

class cExtrusionSide : public cPart {
  public:
    cExtrusionSide(cExtrusion* owner, int contour, int contourSegments, int profileSegments,
                   int32_t materialId);
    cExtrusionSide(const cExtrusionSide&) = delete;
    cExtrusionSide& operator=(const cExtrusionSide&) = delete;
    ~cExtrusionSide() override;

    // Adds the patch between contour segment k of contour i and profile
    // segment j, with its texture placement when the mapping is a grid.
    void AddPatch(int i, int k, int j);
    // Writes the control points of the last patch added.
    void BuildPatch(int i, int k, int j);

    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    cPart* CreateMesh() override;
    // A side without patches raises the model's exception.
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void EmitHQ(HQRenderTarget* render) override;

    int GetPatchCount() const { return static_cast<int>(m_patches.size()); }
    const Vector3* GetPatch(int n) const { return m_patches[static_cast<size_t>(n)].data(); }
    const PatchPlacement& GetPlacement(int n) const { return m_placement[static_cast<size_t>(n)]; }
    int GetContourIndex() const { return m_nContour; }

    // The triangles and vertices a tessellation makes (full: straight
    // directions subdivided too), counted by the evaluator's count-only pass.
    void CountTessellation(bool full, int& vertices, int& triangles);
    // All patches as one new mesh of the vertex format (18 or 26), triangle
    // faces and face normals, updated, with the side's mapping set-up; it
    // holds exactly the counts CountTessellation gives for the same flag.
    std::unique_ptr<cMesh> Tessellate(int vertexFormat, bool full);

  private:
    void RequirePatches() const;
    // The tessellation for a hand-over: bent straight edges and face normals
    // under a lattice, smooth vertex normals without.
    std::unique_ptr<cMesh> TessellateForHandOver(cGroup* latticeGroup);
    // Loads patch n into the evaluator: control points, segments, placement.
    void LoadEvaluator(size_t n);

    cExtrusion* m_pOwner;
    int32_t m_nContour;
    int32_t m_nContourSegments;
    int32_t m_nProfileSegments;
    size_t m_nRoom;
    std::vector<std::array<Vector3, 16>> m_patches;
    std::vector<PatchPlacement> m_placement;
    std::unique_ptr<cPatch> m_pEvaluator;
};
