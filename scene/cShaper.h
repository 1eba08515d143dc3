// A free-form deformation lattice of 4 x 4 x 4 control points. A point of a
// reference box maps to the cubic Bernstein volume its control points span;
// the grid on thirds of the box is the identity deformation.
//
// Invariant: both lattices, when present, are vertex arrays of at least
// kLatticePoints points with x, y and z channels (construction and reading
// ensure it); point (i, j, k) has index 16i + 4j + k in both.
#pragma once

#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "core/cQLOobj.h"

class cFilmpack;
class cVertArray;

constexpr int PROPERTY_SHAPER_REST = 188;     // sizeof(void*)
constexpr int PROPERTY_SHAPER_DEFORMED = 189; // sizeof(void*)
constexpr int PROPERTY_SHAPER_AXIS_X = 190;   // 12
constexpr int PROPERTY_SHAPER_AXIS_Y = 191;   // 12
constexpr int PROPERTY_SHAPER_AXIS_Z = 192;   // 12
constexpr int PROPERTY_SHAPER_VALID = 193;    // 4
constexpr int PROPERTY_SHAPER_SETTINGS = 194; // 76

constexpr int32_t kShaperKind = 11;
constexpr int32_t kShaperVersion = 1;
constexpr int kLatticePoints = 64;
constexpr int kShaperSettingsWords = 19;

// The cubic Bernstein weights B0 to B3 at t; any other i gives 0.
float BernsteinWeight(int i, float t);

// The order in which the twelve outer edges of a lattice are drawn, each
// through four control points.
extern const int kLatticeEdges[12][4];

class cShaper : public cQLOobj {
    DECLARE_SERIAL(cShaper)
  public:
    cShaper(); // for creation by name: no lattices, the archive gives them
    // Non-zero: both lattices made, the rest lattice the grid on thirds of
    // the unit cube and the deformed lattice zero.
    explicit cShaper(int create);
    cShaper(const cShaper&) = delete;
    cShaper& operator=(const cShaper&) = delete;
    ~cShaper() override; // the rest lattice, then the deformed one

    void Serialize(CArchive& ar) override;
    void Update() override {}
    void* GetPropertyAddress(int id, int size) override;

    bool IsEnabled() const { return m_settings[0] != 0; }
    int32_t IsValid() const { return m_bValid; }
    cVertArray* GetRestLattice() const { return m_pRest; }
    cVertArray* GetDeformedLattice() const { return m_pDeformed; }
    void GetDeformedPoint(int index, Vector3& out) const;
    void SetDeformedPoint(int index, const Vector3& p);

    // The rest lattice on thirds of the unit cube, the axes x, y, z, not valid.
    void InitRestLattice();
    // The Bernstein volume at (s, t, u).
    void Evaluate(float s, float t, float u, Vector3& out) const;
    // A point of the reference box through the lattice. An axis along which
    // the box has no extent maps every point to that axis' first layer.
    void DeformPoint(const Vector3& point, const BoundingBox& box, Vector3& out) const;
    void DeformPointInPlace(Vector3& point, const BoundingBox& box) const;
    void DeformArray(cVertArray* vertices, const BoundingBox& box) const;
    // The other lattice's deformed points through this one.
    void DeformLattice(cShaper* other, const BoundingBox& box) const;
    // other's deformed point n = matrix x this one's.
    void TransformLatticeInto(const Matrix4& matrix, cShaper* other) const;
    void CopyLattice(const cShaper* other);
    // The grid on thirds of the box through the matrix; marks the lattice valid.
    void SetFromBox(const Matrix4& matrix, const BoundingBox& box);
    // The rest lattice mapped into the box along the axes; the valid flag stays.
    void RebuildLattice(const BoundingBox& box);
    // The box of 125 samples of the deformed volume; rebuilds first when not valid.
    void ComputeDeformedBox(const BoundingBox& reference, BoundingBox& out);
    void DeformBox(BoundingBox& box);

    // Drawing and picking of a lattice in view space (as the view's shaper
    // stack holds them); the boxes are not used.
    void DrawLattice(cFilmpack* view, const BoundingBox& box, const BoundingBox& reference) const;
    void DrawLatticeCulled(cFilmpack* view, const BoundingBox& box,
                           const BoundingBox& reference) const;
    int HitTestSegments(cFilmpack* view, const Vector3& pick) const;
    int HitTestRect(cFilmpack* view, const Vector3& pick) const;

  private:
    void DrawCurve(cFilmpack* view, const int (&points)[4]) const;

    cVertArray* m_pRest = nullptr;     // owned
    cVertArray* m_pDeformed = nullptr; // owned
    Vector3 m_axis[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    int32_t m_bValid = 0;
    int32_t m_settings[kShaperSettingsWords] = {1};
};

// Reads an object that must be a cShaper (or null).
CArchive& operator>>(CArchive& ar, cShaper*& shaper);
