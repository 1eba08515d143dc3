// A view of a scene: what the scene-graph passes ask of it while they draw
// and pick. This first cut carries the shaper stack, the pick settings and a
// fixed projection (screen = scale x point / z + centre); the camera-driven
// projection set-up, clipping and the device drawing come with the views and
// fill in these same operations. Drawing lands in a segment list that a pass
// (or a test) reads back.
//
// Invariant: the shaper stack is either inactive (no entries, depth 0) or
// holds kShaperStackDepth lattices, every one made, with 0 <= depth <=
// kShaperStackDepth; only entries below the depth are handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "core/cQLOobj.h"
#include "platform/win32/win32_gdi.h"

class cShaper;

constexpr int PROPERTY_VIEW_BOUNDS_FLAG = 69;    // 4
constexpr int PROPERTY_VIEW_HIT_MODE = 89;       // 4
constexpr int PROPERTY_VIEW_PICK_TOLERANCE = 90; // 4, pixels

constexpr int kShaperStackDepth = 12;

// Hit modes of the pick tests.
enum HitMode : int32_t {
    HIT_AREA = 0,  // inside the projected box
    HIT_EDGES = 1, // near a projected edge
};

class cFilmpack : public cQLOobj {
  public:
    cFilmpack();
    cFilmpack(const cFilmpack&) = delete;
    cFilmpack& operator=(const cFilmpack&) = delete;
    ~cFilmpack() override;

    void* GetPropertyAddress(int id, int size) override;

    // Projection: out.x = sx * x / z + cx, out.y = sy * y / z + cy.
    void SetProjection(float sx, float sy, float cx, float cy);
    void ProjectPoint(const Vector3& point, Vector3& out) const;

    float GetPickTolerance() const { return m_fPickTolerance; }
    int32_t GetBoundsFlag() const { return m_bBounds; }
    int32_t GetHitMode() const { return m_nHitMode; }

    // Pens: a null answer means nothing was selected.
    HGDIOBJ SelectMaterialPen(int32_t materialId);
    HGDIOBJ SelectOwnPen();
    void RestorePen(HGDIOBJ pen);

    // Drawing, points in view space.
    void DrawLine(const Vector3& p0, const Vector3& p1);
    // The twelve box edges, corners through the matrix when one is given.
    void DrawBox(const BoundingBox& box, const Matrix4* matrix);
    // The edges of the faces turned towards the eye.
    void DrawBoxCulled(const BoundingBox& box, const Matrix4& matrix, const Matrix4& normals);

    struct Segment {
        Vector3 from, to;
    };
    const std::vector<Segment>& GetSegments() const { return m_segments; }
    void ClearSegments() { m_segments.clear(); }

    // Shaper stack. A push past the stack's depth is refused with the
    // model's exception.
    cShaper* PushShaper();
    cShaper* GetTopShaper() const;
    cShaper* PopShaper();
    // Deletes every lattice and deactivates the stack; every pass starts here.
    void ClearShapers();
    int GetShaperDepth() const { return m_nShaperDepth; }

  protected:
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f, m_fCentreX = 0.0f, m_fCentreY = 0.0f;
    int32_t m_bBounds = 0;
    int32_t m_nHitMode = HIT_AREA;
    float m_fPickTolerance = 3.0f;

  private:
    std::vector<std::unique_ptr<cShaper>> m_shapers;
    int m_nShaperDepth = 0;
    std::vector<Segment> m_segments;
};
