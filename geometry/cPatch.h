// A bicubic Bezier patch: a part over a 4 x 4 grid of control points,
// evaluated with cubic Bernstein weights in u (along a row) and v (along a
// column), drawn as its iso-parameter grid and handed to the renderers as a
// temporary triangle mesh.
//
// Invariants: control point (row r, column c) is point 4 r + c of the
// control-point array. The surface is evaluated, drawn and tessellated only
// while rows x columns is 16 and the array holds 16 points with x, y and z;
// otherwise it draws nothing and tessellates to no vertices. The patch owns
// its control-point array (null until loaded on a patch made by name) and
// its transformed points.
#pragma once

#include <cstdint>

#include "core/Vector3.h"
#include "core/cVertArray.h"
#include "geometry/PatchSurface.h"
#include "scene/cPart.h"

class cMesh;

constexpr int32_t kPatchKind = 21;
constexpr int32_t kPatchVersion = 1;
// The most control points a patch's array is sized to, as meshes hold vertices.
constexpr int kMaxPatchArrayPoints = 65535;

// Property identifiers of cPatch, 4 bytes except the array's handle.
constexpr int PROPERTY_PATCH_ROWS = 171;
constexpr int PROPERTY_PATCH_COLUMNS = 172;
constexpr int PROPERTY_PATCH_SEGMENTS_U = 173;
constexpr int PROPERTY_PATCH_SEGMENTS_V = 174;
constexpr int PROPERTY_PATCH_CONTROL_POINTS = 175; // sizeof(void*): the cVertArray

class cPatch : public cPart {
    DECLARE_SERIAL(cPatch)
  public:
    cPatch(); // for creation by name and loading: no control points until Serialize
    // The part defaults and a control-point array of rows x columns points.
    cPatch(int rows, int columns);
    cPatch(const cPatch&) = delete;
    cPatch& operator=(const cPatch&) = delete;
    ~cPatch() override;

    void Serialize(CArchive& ar) override;
    // 175 takes only a non-null cVertArray with x, y and z that the patch does
    // not already hold; the replaced array is not deleted (it is the caller's).
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;
    // Sizes the control points to rows x columns (and the transformed points
    // alike), sets the box to theirs, then the part's update.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile*, int, cQLOobj*) override {}
    // The iso-parameter grid, undeformed.
    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) override;
    // Through a temporary mesh of the full tessellation; null or nothing for
    // a patch that cannot be evaluated.
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void EmitHQ(HQRenderTarget* render) override;

    // Points 0 to 15, row by row.
    void SetControlPoints(const Vector3 (&points)[kPatchPoints]);
    void SetTextureOffset(float u, float v) {
        m_texOffsetU = u;
        m_texOffsetV = v;
    }
    void SetTextureScale(float u, float v) {
        m_texScaleU = u;
        m_texScaleV = v;
    }
    void SetSegments(int u, int v) {
        m_nSegmentsU = u;
        m_nSegmentsV = v;
    }
    int GetSegmentsU() const { return m_nSegmentsU; }
    int GetSegmentsV() const { return m_nSegmentsV; }
    int GetRows() const { return m_nRows; }
    int GetColumns() const { return m_nColumns; }
    cVertArray* GetControlPoints() const { return m_pControlPoints; }
    // Whether the grid is 4 x 4 and the array holds its 16 points.
    bool CanEvaluate() const;

    // The surface point; without a usable grid (0, 0, 0).
    void Evaluate(float u, float v, Vector3& out) const;
    // As Evaluate, over the control points taken through the matrix first
    // when one is given.
    void EvaluateTransformed(float u, float v, const Matrix4* matrix, Vector3& out);
    void DerivativeU(float u, float v, Vector3& out) const;
    void DerivativeV(float u, float v, Vector3& out) const;
    // normalize(dP/dv x dP/du); (0, 0, 1) where that vanishes.
    void Normal(float u, float v, Vector3& out) const;
    // Writes the vertex and face counts of the tessellation; unless countOnly,
    // fills the mesh's arrays, which the caller has sized to them. Without the
    // full flag a straight first row (column) takes one segment along u (v).
    void Tessellate(cMesh& mesh, int& vertexCount, int& faceCount, int full, int countOnly);

  private:
    // The 16 points the surface reads, from the array given.
    void ReadGrid(const cVertArray& points, Vector3 (&grid)[kPatchPoints]) const;
    // A mesh of the full tessellation, or null when the patch cannot be evaluated.
    cMesh* NewTessellatedMesh();

    int32_t m_nRows = 4;
    int32_t m_nColumns = 4;
    int32_t m_nSegmentsU = 4;
    int32_t m_nSegmentsV = 4;
    float m_texOffsetU = 0.0f;
    float m_texOffsetV = 0.0f;
    float m_texScaleU = 1.0f;
    float m_texScaleV = 1.0f;
    cVertArray* m_pControlPoints = nullptr;
    cVertArray m_transformed{2, 0};
};
