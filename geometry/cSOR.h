// A surface of revolution: a two-dimensional profile (x the distance from
// the axis, y the height) turned about the y axis through a full turn or a
// given angle, built as a mesh at each Update; partial turns are closed by
// flat end caps made from the profile's region.
//
// Invariants: the profile array exists (empty until the host fills it) and
// belongs to the surface. A profile is closed when its first and last
// points are equal; a closed profile needs 2 points and an open one 3 (and
// should start and end on the axis, its end rings becoming poles). A build
// below that, or with 0 segments, leaves an empty mesh.
#pragma once

#include <cstdint>

#include "geometry/cMesh.h"

constexpr int32_t kSORKind = 32;
constexpr int32_t kSORVersion = 1;
// The smallest angle that counts as a full turn.
constexpr double kSORFullTurn = 6.28318430717958;

constexpr int PROPERTY_SOR_PROFILE = 136;  // sizeof(void*): the profile cVertArray
constexpr int PROPERTY_SOR_SEGMENTS = 137; // 4
constexpr int PROPERTY_SOR_ANGLE = 138;    // 4: radians, float

class cSOR : public cMesh {
    DECLARE_SERIAL(cSOR)
  public:
    cSOR(); // for creation by name and loading
    // The segments and the sweep angle as the bits of a float.
    cSOR(int segments, int angleBits);
    ~cSOR() override;

    void Serialize(CArchive& ar) override;
    // 136 takes only a non-null cVertArray with x and y that the surface does
    // not already hold; the replaced profile is the caller's.
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    cPart* CreateMesh() override;

    cVertArray* GetProfile() const { return m_pProfile; }
    uint32_t GetSegments() const { return m_nSegments; }
    float GetAngle() const { return m_fAngle; }
    void SetSegments(uint32_t segments) { m_nSegments = segments; }
    void SetAngle(float angle) { m_fAngle = angle; }

  private:
    // The profile's rows turned from vertex first on, from face firstFace on
    // the fans and strips; answers nothing, raises on a malformed build.
    void WriteRows(int first, bool full, double angle);
    void WriteSides(int first, int firstFace, bool closed, bool positive);
    void BuildCaps(int& capVertices, int& capFaces);

    cVertArray* m_pProfile = nullptr;
    uint32_t m_nSegments = 0;
    float m_fAngle = 0.0f;
};
