// The cylinder: a tube along the y axis between a top and a bottom radius
// (a cone or frustum), its cross-section a superellipse that lobes may
// modulate, cut into segments around and rings along the axis, with
// optional flat caps and texture coordinates of its own.
//
// Invariants: the archive keeps only the parameters; every Update replaces
// the vertices, faces and face normals completely. Rows hold segments + 1
// points: the first and last of a row lie at the same angle and keep u = 0
// and u = 1. Zero segments or rings build an empty mesh.
#pragma once

#include <cstdint>

#include "core/Vector3.h"
#include "geometry/cMesh.h"

constexpr int32_t kCylinderKind = 30;
constexpr int32_t kCylinderVersion = 1;

// Property identifiers of cCylinder, 4 bytes each.
constexpr int PROPERTY_CYLINDER_SEGMENTS = 118;
constexpr int PROPERTY_CYLINDER_RINGS = 119;
constexpr int PROPERTY_CYLINDER_TOP_RADIUS = 120;
constexpr int PROPERTY_CYLINDER_BOTTOM_RADIUS = 121;
constexpr int PROPERTY_CYLINDER_HEIGHT = 122;
constexpr int PROPERTY_CYLINDER_SECTION_EXPONENT = 123;
constexpr int PROPERTY_CYLINDER_LOBE_EXPONENT = 124;
constexpr int PROPERTY_CYLINDER_CAPS = 125;
constexpr int PROPERTY_CYLINDER_LOBES = 126;
constexpr int PROPERTY_CYLINDER_LOBE_AMPLITUDE = 127;

class cCylinder : public cMesh {
    DECLARE_SERIAL(cCylinder)
  public:
    cCylinder(); // for creation by name and loading
    // (top radius, bottom radius, height).
    explicit cCylinder(const Vector3& size);

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;
    // Rebuilds the geometry; more than 65,535 vertices raise cQLOException.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    cPart* CreateMesh() override;

  private:
    uint32_t m_nSegments = 16;
    uint32_t m_nRings = 1;
    float m_topRadius = 1.0f;
    float m_bottomRadius = 1.0f;
    float m_height = 1.0f;
    float m_sectionExponent = 1.0f;
    float m_lobeExponent = 1.0f;
    int32_t m_bCaps = 1;
    uint32_t m_nLobes = 1;
    float m_lobeAmplitude = 0.0f;
};
