// The grid mesh: a cMesh whose vertices form (rows + 1) x (columns + 1)
// points joined by rows x columns quads, with wrap flags that close the grid
// in either direction, grid texture coordinates (uniform or by chord length)
// and seam-smoothed normals for the renderers.
//
// Invariants: vertex (i, j) is index i (columns + 1) + j and face (i, j) is
// index i columns + j with the corners (a, a + columns + 1, a + columns + 2,
// a + 1), a = i (columns + 1) + j; the first and last row (and column) are
// separate vertices even when the grid wraps. The archive keeps only the
// parameters; a grid whose vertex array does not hold its points is emptied
// by Update.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/cMesh.h"

constexpr int32_t kMeshGridKind = 20;

// Property identifiers of cMeshGrid, 4 bytes each.
constexpr int PROPERTY_GRID_ROWS = 180;
constexpr int PROPERTY_GRID_COLUMNS = 181;
constexpr int PROPERTY_GRID_WRAP_ROWS = 182;
constexpr int PROPERTY_GRID_WRAP_COLUMNS = 183;

class cMeshGrid : public cMesh {
    DECLARE_SERIAL(cMeshGrid)
  public:
    cMeshGrid(); // for creation by name and loading
    // cMesh's arrays of the formats with no vertices or faces, then the grid
    // defaults; mapping by chord length.
    cMeshGrid(int vertexFormat, int faceFormat, int faceNormalFormat);

    void Serialize(CArchive& ar) override;
    // Drops the generated geometry.
    void Purge() override;
    void* GetPropertyAddress(int id, int size) override;
    // The grid's quads over the vertices a subclass has placed, then the box
    // and face normals.
    void Update() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    // A triangulated plain copy with the uniform grid coordinates; updated.
    cPart* CreateMesh() override;
    // The mesh's node with the engine coordinates (1 - i/rows, 1 - j/columns).
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    // One triangle list in the part's material, with grid coordinates and
    // seam-smoothed normals.
    void EmitHQ(HQRenderTarget* render) override;

    uint32_t GetRows() const { return m_nRows; }
    uint32_t GetColumns() const { return m_nColumns; }
    void SetGrid(uint32_t rows, uint32_t columns) {
        m_nRows = rows;
        m_nColumns = columns;
    }
    bool IsSmooth() const { return m_bSmooth != 0; }
    void SetSmooth(bool smooth) { m_bSmooth = smooth ? 1 : 0; }
    // Whether the vertex array holds exactly the grid's points.
    bool HoldsGrid() const;

    // Texture coordinates of every vertex in index order, through the part's
    // texture transform. Uniform: (i / rows, j / columns) in accumulated
    // steps. Chord length: by distances along the columns and rows of the
    // positions given (three floats each, stride apart), stored as (1 - u, v).
    void UniformCoordinates(std::vector<float>& u, std::vector<float>& v) const;
    void ChordCoordinates(const float* positions, size_t stride, std::vector<float>& u,
                          std::vector<float>& v) const;
    // The mean of the normals of the up to four faces around vertex (i, j),
    // faces across a wrapped seam included, normalised; false when no face
    // touches it.
    bool SeamSmoothedNormal(int i, int j, Vector3& out) const;

  protected:
    void FinishHQVertices(float* records, size_t stride, int count, int32_t format,
                          const int32_t (&map)[30]) const override;
    // The mesh's VRML with the grid coordinates in channels 7 and 8.
    void OutputGridVRML(CStdioFile* file, int indent, cQLOobj* context);

    uint32_t m_nRows = 12;
    uint32_t m_nColumns = 12;
    int32_t m_bSmooth = 1;
    int32_t m_bWrapRows = 1;
    int32_t m_bWrapColumns = 1;
};
