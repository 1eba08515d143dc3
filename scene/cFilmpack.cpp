// Views: properties, the own pen, duplication, archive images, the VRML
// background node and the order in which a view lets go of what it owns.
#include "scene/cFilmpack.h"

#include <memory>
#include <new>
#include <string>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "platform/classlib/CException.h"
#include "scene/SharedCameraHooks.h"
#include "scene/cCamera.h"
#include "scene/cShaper.h"

// Keeps a view's settings between render passes and hands them to the outside in four forms: as
// fields looked up by property id, as a versioned archive image, as a duplicate and as a VRML
// node. GetPropertyAddress serves the fixed-size fields, while SetProperty, GetProperty and
// GetPropertySize take the backdrop file name aside because it is text. A flag shared by
// SetProperty and Serialize remembers whether the host itself asked for the backdrop file to be
// deleted. Destruction releases what the view owns and leaves the camera, pixmaps and memory block
// to the host.
IMPLEMENT_SERIAL(cFilmpack, cQLOobj, 100)

namespace {
// Indices into VRMLKeywordTable, so a keyword moved in that table needs its index changed here
// too.
constexpr int kKeyInfo = 12, kKeyOpen = 38, kKeyClose = 39, kKeyString = 42, kKeyDef = 114,
              kKeyBackgroundColor = 121;
// Pointer properties change size with the build, 4 bytes or 8, so they are checked against this
// value and not a fixed 4.
constexpr int kPointer = static_cast<int>(sizeof(void*));
} // namespace

// Construction and destruction
cFilmpack::cFilmpack() : cQLOobj(1) {
    m_nKind = kFilmpackKind;
}

// Copies settings only. The camera, window, device context, memory block, pixmaps, backdrop name
// and request, render status, pen, raster and shared camera keep their initial values. Sharing the
// raster would have both destructors destroy it. A new setting must be added to this list by hand,
// or duplicates silently get its default.
cFilmpack::cFilmpack(const cFilmpack& o)
    : cQLOobj(o), m_nRenderMode(o.m_nRenderMode), m_bShowNormals(o.m_bShowNormals),
      m_bShowBackFaces(o.m_bShowBackFaces), m_bBounds(o.m_bBounds), m_nWidth(o.m_nWidth),
      m_nHeight(o.m_nHeight), m_fAspectX(o.m_fAspectX), m_fAspectY(o.m_fAspectY),
      m_nConversion1(o.m_nConversion1), m_bCropSized1(o.m_bCropSized1),
      m_nConversion2(o.m_nConversion2), m_bCropSized2(o.m_bCropSized2),
      m_background(o.m_background), m_penColour(o.m_penColour), m_nPenStyle(o.m_nPenStyle),
      m_nHitMode(o.m_nHitMode), m_fPickTolerance(o.m_fPickTolerance),
      m_nRenderOptions(o.m_nRenderOptions), m_bRayTrace(o.m_bRayTrace), m_nRayDepth(o.m_nRayDepth),
      m_fRayThreshold(o.m_fRayThreshold), m_bRowDelivery(o.m_bRowDelivery) {
    for (int i = 0; i < 4; ++i)
        m_crop[i] = o.m_crop[i];
}

cFilmpack::~cFilmpack() {
    ClearShapers();
    m_pen.DeleteObject();
    const SharedCameraHooks& shared = GetSharedCameraHooks();
    // The raster is detached before it is destroyed, so the shared camera is not left pointing at
    // it. The tests run in this order because the camera may be asked for its backdrop only once
    // it is known to be the current one. All of this precedes the release below, which gives the
    // camera up.
    if (m_pBackdropRaster) {
        // The shared camera shows the raster without owning it.
        if (m_pSolidCamera && shared.current && shared.current() == m_pSolidCamera &&
            rwlCameraGetBackdrop(m_pSolidCamera) == m_pBackdropRaster)
            rwlCameraSetBackdrop(m_pSolidCamera, nullptr);
        rwlDestroyRaster(m_pBackdropRaster);
    }
    // The release itself ignores a handle that is no longer the current camera.
    if (m_pSolidCamera && shared.release) shared.release(m_pSolidCamera);
    m_batch.Flush();
}

void cFilmpack::SetBackdropRaster(RwlRaster* raster) {
    // Setting the raster already held keeps it alive, and setting null destroys the held one and
    // leaves none.
    if (m_pBackdropRaster && m_pBackdropRaster != raster) rwlDestroyRaster(m_pBackdropRaster);
    m_pBackdropRaster = raster;
}

cQLOobj* cFilmpack::Duplicate() {
    try {
        // The unique_ptr frees the half-built copy if duplicating the camera throws. Once the
        // camera exists nothing more can throw, so it cannot leak even though the copy does not
        // own it.
        std::unique_ptr<cFilmpack> copy(new cFilmpack(*this));
        if (m_pCamera) {
            cQLOobj* camera = m_pCamera->Duplicate();
            if (!camera) ThrowException();
            copy->m_pCamera = static_cast<cCamera*>(camera);
        }
        return copy.release();
    } catch (const std::bad_alloc&) {
        // Running out of memory reaches the caller as the model's exception, the same way a camera
        // that cannot be copied does.
        ThrowException();
    }
}

// Properties
void* cFilmpack::GetPropertyAddress(int id, int size) {
    // The base class gets the first look. Later ids are sorted by the exact size they demand: 16
    // bytes, a pointer, or 4 bytes. A wrong size gives null even for a known id, so the width
    // answers to size 4 but not to 8.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_VIEW_CROP || id == PROPERTY_VIEW_BACKGROUND ||
        id == PROPERTY_VIEW_PEN_COLOUR) {
        if (size != 16) return nullptr;
        if (id == PROPERTY_VIEW_CROP) return m_crop;
        return id == PROPERTY_VIEW_BACKGROUND ? &m_background : &m_penColour;
    }
    if (id == PROPERTY_VIEW_CAMERA || id == PROPERTY_VIEW_OUTPUT1 || id == PROPERTY_VIEW_OUTPUT2 ||
        id == PROPERTY_VIEW_BACKGROUND_PIXMAP) {
        if (size != kPointer) return nullptr;
        switch (id) {
        case PROPERTY_VIEW_CAMERA:
            return &m_pCamera;
        case PROPERTY_VIEW_OUTPUT1:
            return &m_pOutput1;
        case PROPERTY_VIEW_OUTPUT2:
            return &m_pOutput2;
        default:
            return &m_pBackgroundPixmap;
        }
    }
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_VIEW_RENDER_MODE:
        return &m_nRenderMode;
    case PROPERTY_VIEW_SHOW_NORMALS:
        return &m_bShowNormals;
    case PROPERTY_VIEW_SHOW_BACK_FACES:
        return &m_bShowBackFaces;
    case PROPERTY_VIEW_BOUNDS_FLAG:
        return &m_bBounds;
    case PROPERTY_VIEW_WINDOW:
        return &m_hWnd;
    case PROPERTY_VIEW_DC:
        return &m_hDC;
    case PROPERTY_VIEW_MEMORY:
        return &m_hMemory;
    case PROPERTY_VIEW_WIDTH:
        return &m_nWidth;
    case PROPERTY_VIEW_HEIGHT:
        return &m_nHeight;
    case PROPERTY_VIEW_ASPECT_X:
        return &m_fAspectX;
    case PROPERTY_VIEW_ASPECT_Y:
        return &m_fAspectY;
    case PROPERTY_VIEW_OUTPUT1_CONVERSION:
        return &m_nConversion1;
    case PROPERTY_VIEW_OUTPUT1_CROP_SIZED:
        return &m_bCropSized1;
    case PROPERTY_VIEW_OUTPUT2_CONVERSION:
        return &m_nConversion2;
    case PROPERTY_VIEW_OUTPUT2_CROP_SIZED:
        return &m_bCropSized2;
    case PROPERTY_VIEW_PEN_STYLE:
        return &m_nPenStyle;
    case PROPERTY_VIEW_HIT_MODE:
        return &m_nHitMode;
    case PROPERTY_VIEW_PICK_TOLERANCE:
        return &m_fPickTolerance;
    case PROPERTY_VIEW_RENDER_OPTIONS:
        return &m_nRenderOptions;
    case PROPERTY_VIEW_RAY_TRACE:
        return &m_bRayTrace;
    case PROPERTY_VIEW_RAY_DEPTH:
        return &m_nRayDepth;
    case PROPERTY_VIEW_RAY_THRESHOLD:
        return &m_fRayThreshold;
    case PROPERTY_VIEW_BACKDROP_REQUEST:
        return &m_nBackdropBits;
    case PROPERTY_VIEW_RENDER_STATUS:
        return &m_nRenderStatus;
    default:
        return nullptr;
    }
}

int cFilmpack::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_VIEW_BACKDROP_FILE) return SetStringProperty(m_strBackdrop, data, size);
    // The request bits are stored first and then read back from the field. Bits 3 (load and
    // delete) set the flag, a later 1 clears it, and a refused call leaves it as it was.
    const int status = cQLOobj::SetProperty(id, data, size);
    // Only a request the host makes here may delete its file.
    if (status == kPropertyOk && id == PROPERTY_VIEW_BACKDROP_REQUEST)
        m_bHostDeleteRequest = (m_nBackdropBits & kBackdropDeleteFile) != 0;
    return status;
}

int cFilmpack::GetProperty(int id, void* buffer, int size) {
    if (id == PROPERTY_VIEW_BACKDROP_FILE) return GetStringProperty(m_strBackdrop, buffer, size);
    return cQLOobj::GetProperty(id, buffer, size);
}

int cFilmpack::GetPropertySize(int id) {
    // One more than the text length for the closing zero, so an empty name needs 1.
    if (id == PROPERTY_VIEW_BACKDROP_FILE) return m_strBackdrop.GetLength() + 1;
    return cQLOobj::GetPropertySize(id);
}

void cFilmpack::Update() {
    // The old pen goes before a new one is created in the same wrapper. A changed style or colour
    // shows only after this call, except that SelectOwnPen calls it when no pen exists yet.
    m_pen.DeleteObject();
    m_pen.CreatePen(m_nPenStyle, 1,
                    Vector3(m_penColour.r, m_penColour.g, m_penColour.b).ToColorRef());
}

// Archive image
void cFilmpack::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        // The version comes right after the base fields so that reading knows which tail follows.
        // The order here must match the reading below exactly. New fields belong at the end, with
        // kFilmpackVersion raised.
        ar << kFilmpackVersion << m_bRowDelivery << m_nRenderMode << m_nRenderOptions << m_bRayTrace
           << m_nRayDepth << m_bShowNormals << m_bShowBackFaces << m_penColour << m_nPenStyle
           << m_fAspectX << m_fAspectY;
        for (int32_t v : m_crop)
            ar << v;
        ar << m_background << m_nHitMode << m_fPickTolerance << m_nWidth << m_nHeight
           << m_bCropSized1 << m_bCropSized2 << m_bBounds << m_strBackdrop << m_nBackdropBits
           << m_fRayThreshold;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_bRowDelivery >> m_nRenderMode >> m_nRenderOptions >> m_bRayTrace >>
        m_nRayDepth >> m_bShowNormals >> m_bShowBackFaces >> m_penColour >> m_nPenStyle >>
        m_fAspectX >> m_fAspectY;
    for (int32_t& v : m_crop)
        ar >> v;
    ar >> m_background >> m_nHitMode >> m_fPickTolerance >> m_nWidth >> m_nHeight >>
        m_bCropSized1 >> m_bCropSized2 >> m_bBounds;
    // A request read from a stream never counts as the host's own.
    m_bHostDeleteRequest = 0;
    // Older images stop early: version 1 ends before the backdrop and version 2 before the ray
    // threshold. Fields not read keep their present value, which is 0.2 for the threshold of a new
    // view.
    if (version >= 2) ar >> m_strBackdrop >> m_nBackdropBits;
    if (version >= 3) ar >> m_fRayThreshold;
}

// VRML
void cFilmpack::OutputVRML(CStdioFile* file, int indent, cQLOobj*) {
    const char* const* k = VRMLKeywordTable;
    std::string line;
    WriteVRMLLine(file, indent, line, "%s %s %s %s\n", k[kKeyDef], k[kKeyBackgroundColor],
                  k[kKeyInfo], k[kKeyOpen]);
    // The colour goes out as quoted text with one decimal and without its fourth component, so
    // 255, 0, 0 becomes "255.0 0.0 0.0".
    WriteVRMLLine(file, indent + 1, line, "%s \"%.1f %.1f %.1f\" \n", k[kKeyString],
                  static_cast<double>(m_background.r), static_cast<double>(m_background.g),
                  static_cast<double>(m_background.b));
    WriteVRMLLine(file, indent, line, "%s\n\n", k[kKeyClose]);
}
