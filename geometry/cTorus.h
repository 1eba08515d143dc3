// The torus: a superquadric torus around the y axis, rows running around
// the ring and columns around the tube, rebuilt from its radii and
// exponents by Update.
//
// Invariants: the archive keeps only the parameters; the stored radii and
// exponents are never changed by a build (the build takes its own minimum
// values).
#pragma once

#include <cstdint>

#include "core/Vector3.h"
#include "geometry/cMeshGrid.h"

constexpr int32_t kTorusKind = 27;
constexpr int32_t kTorusVersion = 1;

// Property identifiers of cTorus.
constexpr int PROPERTY_TORUS_MINOR_RADIUS = 133; // 4
constexpr int PROPERTY_TORUS_MAJOR_RADIUS = 134; // 4
constexpr int PROPERTY_TORUS_EXPONENTS = 135;    // 12: ring, tube, unused

class cTorus : public cMeshGrid {
    DECLARE_SERIAL(cTorus)
  public:
    cTorus(); // for creation by name and loading
    // (major radius, minor radius, ignored); 16 rows and columns.
    explicit cTorus(const float* values);

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;
    // Places the grid's points, then the grid's quads, box and face normals.
    // More than 65,535 vertices raise cQLOException.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;

    float GetMinorRadius() const { return m_minorRadius; }
    float GetMajorRadius() const { return m_majorRadius; }
    const Vector3& GetExponents() const { return m_exponents; }

  private:
    float m_minorRadius = 0.5f;
    float m_majorRadius = 1.0f;
    Vector3 m_exponents{1.0f, 1.0f, 1.0f};
};
