// A view of a scene: how it is rendered (mode and options), where the result
// goes (window, device context, pixmaps, memory block), through which camera,
// at which size and crop, over which background and with which pen its
// wireframes are drawn. It also carries the drawing interface of the GDI
// passes: the projection into the device context, clipping against the view
// volume, the pens, a batch of polylines and the stack of lattices.
//
// Invariants: the shaper stack is either inactive (no entries, depth 0) or
// holds kShaperStackDepth lattices, every one made, with 0 <= depth <=
// kShaperStackDepth; only entries below the depth are handed out. The
// camera, pixmaps, window, device context and memory block belong to the
// host; the own pen, the lattices and the backdrop raster to the view.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/BoundingBox.h"
#include "core/ColorRGBA.h"
#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "core/cQLOobj.h"
#include "platform/classlib/CPen.h"
#include "platform/classlib/CString.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_gdi.h"
#include "scene/PolylineBatch.h"

class CDC;
class cCamera;
class cPixmap;
class cQLOobarray;
class cShaper;

constexpr int PROPERTY_VIEW_RENDER_MODE = 66;        // 4
constexpr int PROPERTY_VIEW_SHOW_NORMALS = 67;       // 4
constexpr int PROPERTY_VIEW_SHOW_BACK_FACES = 68;    // 4
constexpr int PROPERTY_VIEW_BOUNDS_FLAG = 69;        // 4
constexpr int PROPERTY_VIEW_CAMERA = 70;             // sizeof(void*), not owned
constexpr int PROPERTY_VIEW_WINDOW = 71;             // 4
constexpr int PROPERTY_VIEW_DC = 72;                 // 4
constexpr int PROPERTY_VIEW_MEMORY = 73;             // 4
constexpr int PROPERTY_VIEW_WIDTH = 74;              // 4
constexpr int PROPERTY_VIEW_HEIGHT = 75;             // 4
constexpr int PROPERTY_VIEW_ASPECT_X = 76;           // 4, float
constexpr int PROPERTY_VIEW_ASPECT_Y = 77;           // 4, float
constexpr int PROPERTY_VIEW_CROP = 78;               // 16: left, top, right, bottom
constexpr int PROPERTY_VIEW_OUTPUT1 = 79;            // sizeof(void*), not owned
constexpr int PROPERTY_VIEW_OUTPUT1_CONVERSION = 80; // 4
constexpr int PROPERTY_VIEW_OUTPUT1_CROP_SIZED = 81; // 4
constexpr int PROPERTY_VIEW_OUTPUT2 = 82;            // sizeof(void*), not owned
constexpr int PROPERTY_VIEW_OUTPUT2_CONVERSION = 83; // 4
constexpr int PROPERTY_VIEW_OUTPUT2_CROP_SIZED = 84; // 4
constexpr int PROPERTY_VIEW_BACKGROUND_PIXMAP = 85;  // sizeof(void*), not owned
constexpr int PROPERTY_VIEW_BACKGROUND = 86;         // 16, ColorRGBA
constexpr int PROPERTY_VIEW_PEN_COLOUR = 87;         // 16, ColorRGBA
constexpr int PROPERTY_VIEW_PEN_STYLE = 88;          // 4
constexpr int PROPERTY_VIEW_HIT_MODE = 89;           // 4
constexpr int PROPERTY_VIEW_PICK_TOLERANCE = 90;     // 4, float, pixels
constexpr int PROPERTY_VIEW_RENDER_OPTIONS = 92;     // 4
constexpr int PROPERTY_VIEW_RAY_TRACE = 93;          // 4
constexpr int PROPERTY_VIEW_RAY_DEPTH = 94;          // 4
constexpr int PROPERTY_VIEW_RAY_THRESHOLD = 95;      // 4, float
constexpr int PROPERTY_VIEW_BACKDROP_FILE = 96;      // text
constexpr int PROPERTY_VIEW_BACKDROP_REQUEST = 97;   // 4
constexpr int PROPERTY_VIEW_RENDER_STATUS = 98;      // 4

constexpr int32_t kFilmpackKind = 17;
constexpr int32_t kFilmpackVersion = 3;

// Backdrop request bits.
constexpr int32_t kBackdropLoad = 1;
constexpr int32_t kBackdropDeleteFile = 2;
constexpr int32_t kBackdropCentre = 4;

constexpr int kShaperStackDepth = 12;

// The far distance of a pass never comes closer than this, unless the
// camera fixes its own.
constexpr float kMinimumFarDistance = 48384.0f;

// Hit modes of the pick tests.
enum HitMode : int32_t {
    HIT_AREA = 0,  // inside the projected box
    HIT_EDGES = 1, // near a projected edge
    HIT_SOLID = 2, // through the real-time engine
};

// Out-code bits of a clip-space point.
enum OutCodeBit : int {
    OUT_LEFT = 1,   // x < -z
    OUT_RIGHT = 2,  // x > z
    OUT_TOP = 4,    // y < -z
    OUT_BOTTOM = 8, // y > z
    OUT_NEAR = 16,  // z < near
    OUT_FAR = 32,   // z > far
};

class cFilmpack : public cQLOobj {
    DECLARE_SERIAL(cFilmpack)
  public:
    cFilmpack();
    cFilmpack& operator=(const cFilmpack&) = delete;
    ~cFilmpack() override;

    void Serialize(CArchive& ar) override;
    int SetProperty(int id, const void* data, int size) override;
    int GetProperty(int id, void* buffer, int size) override;
    int GetPropertySize(int id) override;
    // A new own pen from the pen style and colour.
    void Update() override;
    // A copy with the copied settings and, when this view has a camera, a new
    // camera equal to it (the host's to destroy). A camera that cannot be
    // copied raises the model's exception.
    cQLOobj* Duplicate() override;
    // The background colour as an Info node.
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    // Forgets the shared real-time camera without giving the reference back.
    void CleanSolidCamera() { m_pSolidCamera = nullptr; }
    void SetRenderStatus(int32_t status) { m_nRenderStatus = status; }

    int32_t GetRenderMode() const { return m_nRenderMode; }
    cCamera* GetCamera() const { return m_pCamera; }
    HWND GetWindow() const { return m_hWnd; }
    HDC GetDC() const { return m_hDC; }
    int32_t GetShowNormals() const { return m_bShowNormals; }
    int32_t GetShowBackFaces() const { return m_bShowBackFaces; }
    int32_t GetBoundsFlag() const { return m_bBounds; }
    int32_t GetHitMode() const { return m_nHitMode; }
    float GetPickTolerance() const { return m_fPickTolerance; }
    const CString& GetBackdropFile() const { return m_strBackdrop; }
    int32_t GetBackdropRequest() const { return m_nBackdropBits; }
    // The delete-after-loading request counts only when the host set it in
    // this process: a request read from a stream never deletes a file.
    bool MayDeleteBackdropFile() const {
        return m_bHostDeleteRequest && (m_nBackdropBits & kBackdropDeleteFile);
    }
    // What the high-quality render reads besides size, rectangle and
    // background colour: aspect, the two outputs (slot 0 or 1), the
    // background pixmap and the render options.
    float GetAspectX() const { return m_fAspectX; }
    float GetAspectY() const { return m_fAspectY; }
    cPixmap* GetOutput(int slot) const { return slot == 0 ? m_pOutput1 : m_pOutput2; }
    int32_t GetOutputConversion(int slot) const {
        return slot == 0 ? m_nConversion1 : m_nConversion2;
    }
    int32_t GetOutputCropSized(int slot) const { return slot == 0 ? m_bCropSized1 : m_bCropSized2; }
    cPixmap* GetBackgroundPixmap() const { return m_pBackgroundPixmap; }
    int32_t GetRenderOptions() const { return m_nRenderOptions; }
    int32_t GetRayTrace() const { return m_bRayTrace; }
    int32_t GetRayDepth() const { return m_nRayDepth; }
    float GetRayThreshold() const { return m_fRayThreshold; }
    int32_t GetRenderStatus() const { return m_nRenderStatus; }
    int32_t GetRowDelivery() const { return m_bRowDelivery; }
    void SetRowDelivery(int32_t on) { m_bRowDelivery = on; }
    CPen& GetOwnPen() { return m_pen; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    // Left, top, right, bottom.
    const int32_t* GetCrop() const { return m_crop; }
    const ColorRGBA& GetBackground() const { return m_background; }
    // The block a mode-5 real-time render leaves for the host, who frees it.
    HGLOBAL GetMemoryBlock() const { return m_hMemory; }
    void SetMemoryBlock(HGLOBAL block) { m_hMemory = block; }
    void SetBackdropRequest(int32_t bits) { m_nBackdropBits = bits; }
    RwlCamera* GetSolidCamera() const { return m_pSolidCamera; }
    void SetSolidCamera(RwlCamera* camera) { m_pSolidCamera = camera; }
    RwlRaster* GetBackdropRaster() const { return m_pBackdropRaster; }
    // Takes over the raster, destroying the one held.
    void SetBackdropRaster(RwlRaster* raster);

    // Projection. SetupProjection fills the view and normal matrices and the
    // screen state from the camera; without a camera, a field of view of 0 or
    // a vertical aspect of 0 it raises the model's exception.
    void SetupProjection(Matrix4& view, Matrix4& normals);
    // Sets the screen state directly: out = scale * p / z + centre.
    void SetProjection(float sx, float sy, float cx, float cy);
    void SetClipDistances(float nearDistance, float farDistance);
    float GetNearDistance() const { return m_fNear; }
    float GetFarDistance() const { return m_fFar; }
    float ComputeFarPlaneFor(const Matrix4& matrix, const BoundingBox& box);
    float ComputeFarPlane(const BoundingBox& box);
    void ProjectPoint(const Vector3& point, Vector3& out) const;

    // Clipping against -z <= x, y <= z, near <= z <= far.
    int OutCode(float x, float y, float z) const;
    // 0 when part of the segment is visible (the ends become the visible
    // part's), 1 when none is.
    int ClipLine(float& x0, float& y0, float& z0, float& x1, float& y1, float& z1) const;
    int IsBoxInside(const BoundingBox& box, const Matrix4& matrix) const;

    // The pass state: the device-context wrapper drawn into and the scene's
    // materials (index = material id). Neither is owned.
    void SetPassState(CDC* dc, cQLOobarray* materials) {
        m_pDC = dc;
        m_pMaterials = materials;
    }
    PolylineBatch& GetBatch() { return m_batch; }

    // Pens: each flushes the batch before it selects. A null answer means
    // nothing was selected.
    HGDIOBJ SelectMaterialPen(int32_t materialId);
    HGDIOBJ SelectOwnPen();
    void RestorePen(HGDIOBJ pen);

    // Drawing, points in clip space. DrawLine is the one operation every
    // box, lattice and single edge goes through, so a view that records
    // (for checks) can take it over.
    virtual void DrawLine(const Vector3& p0, const Vector3& p1);
    void DrawLineDirect(const Vector3& p0, const Vector3& p1);
    void DrawTriangleClipped(const Vector3 (&p)[3]);
    void DrawQuadClipped(const Vector3 (&p)[4]);
    void DrawTriangle(const Vector3 (&p)[3]);
    void DrawQuad(const Vector3 (&p)[4]);
    void DrawPolylineClipped(const Vector3* points, int n);
    void DrawPolyline(const Vector3* points, int n);
    // The twelve box edges, corners through the matrix when one is given.
    void DrawBox(const BoundingBox& box, const Matrix4* matrix);
    // The edges of the faces turned towards the eye.
    void DrawBoxCulled(const BoundingBox& box, const Matrix4& matrix, const Matrix4& normals);

    // Shaper stack. A push past the stack's depth is refused with the
    // model's exception.
    cShaper* PushShaper();
    cShaper* GetTopShaper() const;
    cShaper* PopShaper();
    // Deletes every lattice and deactivates the stack; every pass starts here.
    void ClearShapers();
    int GetShaperDepth() const { return m_nShaperDepth; }

  protected:
    cFilmpack(const cFilmpack& other); // the Duplicate copy

  private:
    POINT ToScreen(const Vector3& p) const;
    // Hands a run of visible edges to the batch.
    void ClipOutline(const Vector3* corners, int n, bool closed);

    // Properties
    int32_t m_nRenderMode = 3;
    int32_t m_bShowNormals = 0;
    int32_t m_bShowBackFaces = 0;
    int32_t m_bBounds = 0;
    cCamera* m_pCamera = nullptr;
    HWND m_hWnd = 0;
    HDC m_hDC = 0;
    HGLOBAL m_hMemory = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    float m_fAspectX = 1.0f;
    float m_fAspectY = 1.0f;
    int32_t m_crop[4] = {0, 0, 0, 0};
    cPixmap* m_pOutput1 = nullptr;
    int32_t m_nConversion1 = 1;
    int32_t m_bCropSized1 = 0;
    cPixmap* m_pOutput2 = nullptr;
    int32_t m_nConversion2 = 1;
    int32_t m_bCropSized2 = 0;
    cPixmap* m_pBackgroundPixmap = nullptr;
    ColorRGBA m_background;
    ColorRGBA m_penColour{255.0f, 255.0f, 255.0f, 0.0f};
    int32_t m_nPenStyle = 0;
    int32_t m_nHitMode = HIT_AREA;
    float m_fPickTolerance = 3.0f;
    int32_t m_nRenderOptions = 0;
    int32_t m_bRayTrace = 0;
    int32_t m_nRayDepth = 4;
    float m_fRayThreshold = 0.2f;
    CString m_strBackdrop;
    int32_t m_nBackdropBits = 0;
    int32_t m_nRenderStatus = 0;

    int32_t m_bRowDelivery = 0;
    int32_t m_bHostDeleteRequest = 0;
    CPen m_pen;
    RwlCamera* m_pSolidCamera = nullptr;
    RwlRaster* m_pBackdropRaster = nullptr;

    // Drawing state
    float m_fScaleX = 1.0f, m_fCentreX = 0.0f, m_fScaleY = 1.0f, m_fCentreY = 0.0f;
    float m_fFar = kMinimumFarDistance, m_fNear = 1.0f;
    CDC* m_pDC = nullptr;
    cQLOobarray* m_pMaterials = nullptr;
    std::vector<std::unique_ptr<cShaper>> m_shapers;
    int m_nShaperDepth = 0;
    PolylineBatch m_batch;
};
