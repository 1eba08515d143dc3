// One outline: a run of points, each with a kind word saying whether it ends
// a straight segment or belongs to a cubic Bezier curve, in the xy plane at a
// common z or in full 3D. It serves the extruded shapes with a flattened
// polyline, a chain of cubic control points and the lengths of that chain.
//
// Invariant: the points array, when present, is a cVertArray and the kind
// words a cQLOwordarray (construction, loading and the handle properties
// ensure it). The path is read over the shorter of the two; points without x
// and y channels count as none, and the path is 3D exactly when the points'
// format has a z channel.
#pragma once

#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "scene/cPart.h"

class cQLOfltarray;
class cQLOwordarray;
class cVertArray;

constexpr int PROPERTY_PATH_POINTS = 165;   // sizeof(void*): a cVertArray with x and y
constexpr int PROPERTY_PATH_KINDS = 166;    // sizeof(void*): a cQLOwordarray
constexpr int PROPERTY_PATH_CLOSED = 167;   // 4
constexpr int PROPERTY_PATH_SEGMENTS = 168; // 4

constexpr int32_t kPathKind = 23;
constexpr int32_t kPathVersion = 1;
constexpr int32_t kPathDefaultSegments = 4;

// The kind word of each point.
enum PathPointKind : uint16_t {
    PATH_MOVE_LINE = 0,  // first point, a straight segment follows
    PATH_LINE = 1,       // end of a straight segment from the point before
    PATH_MOVE_CURVE = 2, // first point, a curve follows
    PATH_CURVE = 3,      // inner control point, inner control point, end point, in threes
};

class cPath : public cPart {
    DECLARE_SERIAL(cPath)
  public:
    cPath(); // for creation by name and loading: no arrays until the archive gives them
    // Points of the format (1 x, y; 2 x, y, z), none yet, and no kind words.
    explicit cPath(int format);
    cPath(const cPath&) = delete;
    cPath& operator=(const cPath&) = delete;
    ~cPath() override; // the points, the kind words and the polyline

    void Serialize(CArchive& ar) override;
    // Flattens into a new polyline and recomputes the box. On an exception the
    // path keeps no polyline and its old box, and the exception passes on.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile*, int, cQLOobj*) override {}
    // The handle properties take only an object of their class (else -9);
    // the replaced array goes back to the host, the path owns the new one.
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;
    // The polyline through the view's active lattice (relative to the box),
    // else through the matrix; nothing before the first Update.
    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) override;
    // 1 when a projected polyline segment passes within the view's pick
    // tolerance of the point; 0 without a polyline.
    int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                const Matrix4& normalMatrix, cQLOobarray* results) override;
    bool HasOwnHitTest() const override { return true; }

    cVertArray* GetPoints() const { return m_pPoints; }
    cQLOwordarray* GetKinds() const { return m_pKinds; }
    cVertArray* GetPolyline() const { return m_pPolyline; }
    int32_t GetClosed() const { return m_bClosed; }
    int32_t GetCurveSegments() const { return m_nSegments; }
    float GetZ() const { return m_fZ; }
    void SetCurveSegments(int segments) { m_nSegments = segments; }
    void SetClosed(int closed) { m_bClosed = closed; }
    void SetZ(float z) { m_fZ = z; }
    void SetBBox(float x0, float y0, float z0, float x1, float y1, float z1);
    // The other path's points (this array keeps its format) and kind words.
    void CopyFrom(const cPath& other);

    bool Is3D() const;
    // The number of points the services read.
    int GetReadCount() const;

    // The outline as a polyline of format 2, repeated points merged.
    void Flatten(cVertArray* out, const Matrix4* matrix) const;
    // The outline as a chain of cubic control points (3 m + 1 for m
    // segments) of format 2, degenerate segments removed.
    void GetCubicControlPoints(cVertArray* out, const Matrix4* matrix) const;
    // The running lengths of a chain's whole segments; answers the total.
    float MeasureCurves(const cVertArray* chain, cQLOfltarray* lengths) const;
    // The box of every point read, control points included.
    void ComputeBBox(BoundingBox& out) const;

  private:
    // Polyline point i in view space, as drawing and picking take it.
    Vector3 ViewPoint(int i, const cShaper* lattice, const Matrix4& matrix) const;

    int32_t m_bClosed = 0;
    int32_t m_nSegments = kPathDefaultSegments;
    cVertArray* m_pPoints = nullptr;   // owned
    cQLOwordarray* m_pKinds = nullptr; // owned
    float m_fZ = 0.0f;
    cVertArray* m_pPolyline = nullptr; // owned; null until Update
};

// A straight segment from a to b as a cubic: a and its points at a third and
// two thirds.
void LineToCubic(const Vector3& a, const Vector3& b, Vector3 out[3]);

// Reads an object that must be a cPath (or null).
CArchive& operator>>(CArchive& ar, cPath*& path);
