// A swept surface: a two-dimensional profile carried along a smooth curve
// through the path's points, one ring of vertices per profile point and
// sample, stitched into triangles; an open path gets two flat caps from the
// profile's region, a closed one (first point equal to last) is a tube.
//
// Invariants: the profile (x, y) and path (x, y, z) arrays exist on a made
// sweep and belong to it. A build needs 2 profile points, 2 path points and
// 2 steps; below that the mesh is empty. A failed build leaves the vertex
// and face counts 0.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/cMesh.h"

constexpr int32_t kSweepKind = 33;
constexpr int32_t kSweepVersion = 1;

constexpr int PROPERTY_SWEEP_PROFILE = 139; // sizeof(void*): the profile cVertArray
constexpr int PROPERTY_SWEEP_PATH = 140;    // sizeof(void*): the path cVertArray
constexpr int PROPERTY_SWEEP_STEPS = 141;   // 4

// The local frame at a path sample: tangent, normal and binormal.
struct SweepFrameAxes {
    Vector3 t, n, b;
};

// The frame at sample current from its neighbours: T along next - previous,
// N across the bend (the part of (0, 1, 0) across T, or (1, 0, 0) when T
// runs along y, where the path is straight), B = T x N.
SweepFrameAxes SweepFrame(const std::vector<Vector3>& samples, int next, int current, int previous);

class cSweep : public cMesh {
    DECLARE_SERIAL(cSweep)
  public:
    cSweep(); // for creation by name and loading: no arrays until Serialize
    explicit cSweep(int steps);
    ~cSweep() override;

    void Serialize(CArchive& ar) override;
    // 139 and 140 take only a non-null cVertArray with the channels read
    // (x, y; x, y, z) that the sweep does not already hold; the replaced
    // array is the caller's.
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    cPart* CreateMesh() override;

    cVertArray* GetProfile() const { return m_pProfile; }
    cVertArray* GetPath() const { return m_pPath; }
    int GetSteps() const { return m_nSteps; }
    void SetSteps(int steps) { m_nSteps = steps; }

  private:
    void EstimateBox();
    std::vector<Vector3> TakeSamples() const;
    void PlaceRing(const std::vector<Vector3>& q, int first, bool tube);
    void WriteSideFaces(int firstVertex, int firstFace);
    void BuildTube();
    void BuildCapped();

    cVertArray* m_pProfile = nullptr;
    cVertArray* m_pPath = nullptr;
    int32_t m_nSteps = 0;
};
