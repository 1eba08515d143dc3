// A solid made of closed 2D outlines: the area inside the contours is the
// front face at z = 0, pushed along +z to a back face at z = depth, with a
// side surface shaped by the bevel profile. Wireframes and picking use the
// contours themselves; meshes, real-time nodes, high-quality rendering and
// VRML go through an internal group of generated parts (front cap, back cap,
// then a side part and a bevel part per contour), built on first use.
//
// Invariant: the contour array, when present, is a cQLOobarray whose
// elements the extrusion owns (a null element ends the list). The generated
// data (polylines, control-point chains, hole and orientation words, contour
// and profile lengths) and the internal group exist together, from a build
// to the next Update, and describe the contours as they were at that build.
#pragma once

#include <cstdint>

#include "geometry/cBevelPart.h"

class cPath;
class cQLOfltarray;
class cQLOobarray;
class cQLOwordarray;
class cVertArray;

constexpr int PROPERTY_EXTRUSION_CONTOURS = 161; // sizeof(void*): a cQLOobarray of cPath
constexpr int PROPERTY_EXTRUSION_WORD = 162;     // 4
constexpr int PROPERTY_EXTRUSION_SOLID = 164;    // 4

constexpr int32_t kExtrusionKind = 24;
constexpr int32_t kExtrusionVersion = 2;

class cExtrusion : public cBevelPart {
    DECLARE_SERIAL(cExtrusion)
  public:
    cExtrusion(); // for creation by name and loading: no contour array
    // n empty contours of point format 1 (open, four segments per curve).
    explicit cExtrusion(int contours);
    cExtrusion(const cExtrusion&) = delete;
    cExtrusion& operator=(const cExtrusion&) = delete;
    ~cExtrusion() override;

    void Serialize(CArchive& ar) override;
    // The profile, the generated data dropped, the bounds, the part's update,
    // the internal group deleted and the cap counts cleared.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    // 161 takes only an object array (or null); the replaced array goes back
    // to the host.
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;

    // Every contour at z = 0 and, when solid, at the depth.
    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) override;
    // 1 at the first contour hit.
    int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                const Matrix4& normalMatrix, cQLOobarray* results) override;
    bool HasOwnHitTest() const override { return true; }
    void SetLOD(int level) override;
    cPart* CreateMesh() override;
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void SubmitHQ(cScene* scene, cGroup* group, HQRenderTarget* render,
                  cGroup* latticeGroup) override;

    cQLOobarray* GetContours() const { return m_pContours; }
    // Takes the array and its contours (the old ones are deleted).
    void SetContours(cQLOobarray* contours);
    // Takes the array out without deleting it; the extrusion has none after.
    cQLOobarray* ReleaseContours();
    void SetContourSegments(int segments) { GetBevelParams()->contourSegments = segments; }
    int32_t GetSolid() const { return m_bSolid; }
    void SetSolid(int solid) { m_bSolid = solid; }

    // The internal group, built when missing (null without a contour array).
    cGroup* BuildGroup();
    cGroup* GetInternalGroup() const { return m_pInternalGroup; }

    // The generated data, read by the caps and sides (null outside a build).
    cQLOobarray* GetPolylines() const { return m_pPolylines; }
    cQLOobarray* GetChains() const { return m_pChains; }
    cQLOwordarray* GetHoles() const { return m_pHoles; }
    cQLOwordarray* GetOrientations() const { return m_pOrientations; }
    cQLOobarray* GetContourLengths() const { return m_pContourLengths; }
    cQLOfltarray* GetProfileLengths() const { return m_pProfileLengths; }
    // The triangle and vertex counts the two caps share; 0 = not yet known.
    int32_t GetCapTriangles() const { return m_nCapTriangles; }
    int32_t GetCapVertices() const { return m_nCapVertices; }
    void SetCapCounts(int32_t triangles, int32_t vertices) {
        m_nCapTriangles = triangles;
        m_nCapVertices = vertices;
    }

  protected:
    // The contours read by the builds and drawing: up to the first null
    // element. A build raises the model's exception for an element that is
    // not a path.
    int ContourCount() const;
    cPath* ContourAt(int i) const;
    // Deletes the contour array and every contour in it.
    void DeleteContours();
    // The pad of algorithm of the bounds and the bounds themselves.
    void UpdateBounds();
    void DropGenerated();
    void DeleteInternalGroup();

  private:
    void BuildGenerated(int n);
    // Runs the wire or hit pass of one contour at z = 0 and at the depth.
    template <class Pass> int ContourPass(cFilmpack* view, Pass pass);

    int32_t m_nWord = 0;
    cQLOobarray* m_pContours = nullptr; // owned, with its elements
    int32_t m_bSolid = 1;
    int32_t m_nCapTriangles = 0;
    int32_t m_nCapVertices = 0;
    cGroup* m_pInternalGroup = nullptr;        // owned
    cQLOobarray* m_pPolylines = nullptr;       // owned, with its cVertArray elements
    cQLOobarray* m_pChains = nullptr;          // owned, with its cVertArray elements
    cQLOwordarray* m_pHoles = nullptr;         // owned
    cQLOwordarray* m_pOrientations = nullptr;  // owned
    cQLOobarray* m_pContourLengths = nullptr;  // owned, with its cQLOfltarray elements
    cQLOfltarray* m_pProfileLengths = nullptr; // owned
};

// Reads an object that must be a cExtrusion (or null).
CArchive& operator>>(CArchive& ar, cExtrusion*& extrusion);
