// The front or back face of an extrusion: a mesh that fills itself on each
// request with the triangulated area inside the extrusion's polylines, at
// z = 0 (front) or at the depth (back, faces reversed), and empties itself
// again afterwards. It answers the mesh's class record and is never
// archived; it lives only in its extrusion's internal group.
//
// Invariant: between requests the cap holds no vertices or faces; its owner
// outlives it (the owner's internal group holds it).
#pragma once

#include <cstdint>

#include "geometry/cMesh.h"

class cExtrusion;

enum ExtrusionCapEnd : int32_t {
    EXTRUSION_FRONT = 0,
    EXTRUSION_BACK = 1,
};

class cExtrusionCap : public cMesh {
  public:
    // Vertex format 18, face format 5, face normals 8, no vertices; the
    // owner's mapping set-up, the front or back material, and a grid mapping
    // (5 or 6) turned planar over the texture box (7).
    cExtrusionCap(cExtrusion* owner, int end);
    cExtrusionCap(const cExtrusionCap&) = delete;
    cExtrusionCap& operator=(const cExtrusionCap&) = delete;

    void TriangulateFront();
    void TriangulateBack();

    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    // A plain triangle mesh with planar texture coordinates over the texture
    // box; null when the contours enclose nothing.
    cPart* CreateMesh() override;
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void EmitHQ(HQRenderTarget* render) override;

    int32_t GetEnd() const { return m_nEnd; }

  private:
    // Fills the cap for its end when it holds no vertices.
    void FillIfEmpty();
    void Empty() { SetCounts(0, 0); }
    void Fill(float z, const Vector3& normal);
    // Runs the work with the owner's holding group as this cap's, so that a
    // lattice bends the cap over the same box as the owner's contours.
    template <class Work> auto WithOwnersGroup(Work work) -> decltype(work());

    cExtrusion* m_pOwner;
    int32_t m_nEnd;
};
