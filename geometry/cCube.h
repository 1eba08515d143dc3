// The cube: an axis-aligned box centred on the origin given by its half
// extents, each of its six sides cut into n x n squares of two triangles,
// with texture coordinates per side and optionally one material per side.
//
// Invariants: the archive keeps only the parameters. The geometry is
// rebuilt completely from them at every Update and every hand-over (the
// real-time engine, the high-quality renderer, VRML), and each build ends
// with the box and face normals, so whatever is handed over matches the
// parameters of that moment. Zero subdivisions build an empty mesh.
#pragma once

#include <cstdint>

#include "core/Block24.h"
#include "core/Vector3.h"
#include "geometry/cMesh.h"

constexpr int32_t kCubeKind = 29;
constexpr int32_t kCubeVersion = 1;

// Property identifiers of cCube, with their byte sizes.
constexpr int PROPERTY_CUBE_HALF_EXTENTS = 114;   // 12
constexpr int PROPERTY_CUBE_SUBDIVISIONS = 115;   // 4
constexpr int PROPERTY_CUBE_SIDE_MATERIALS = 116; // 4
constexpr int PROPERTY_CUBE_SIDE_IDS = 117;       // 24: one id per side

class cCube : public cMesh {
    DECLARE_SERIAL(cCube)
  public:
    cCube(); // for creation by name and loading (the ids cleared)
    explicit cCube(const Vector3& halfExtents);

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    // With side materials on, the six side ids change and the part's own id
    // stays; otherwise the part's id changes.
    void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) override;
    cPart* CreateMesh() override;
    // A grouping node holding the mesh's node; cQLOException when the engine
    // refuses either (nothing is left behind).
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void EmitHQ(HQRenderTarget* render) override;

    // Builds the geometry (more than 65,535 vertices raise cQLOException);
    // then, with render data, emits it, and with a parent node, adds the
    // mesh's node (made with the scene and lattice group) under it.
    void Generate(HQRenderTarget* render, RwlNodeRec* parent, cScene* scene, cGroup* latticeGroup);

    const Vector3& GetHalfExtents() const { return m_halfExtents; }
    uint32_t GetSubdivisions() const { return m_nSubdivisions; }
    const Block24& GetSideIds() const { return m_sideIds; }

  private:
    Vector3 m_halfExtents{1.0f, 1.0f, 1.0f};
    uint32_t m_nSubdivisions = 4;
    int32_t m_bSideMaterials = 0;
    Block24 m_sideIds;
};
