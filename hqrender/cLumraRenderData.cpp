/*
 * Gathers what the passes share: it checks the view's sizes and outputs, creates the library
 * context and table cache, then fills the camera block, row buffers and output descriptor. The
 * order matters, since the descriptor's 16-bit fields rely on the earlier check and its row
 * pointer on the allocated buffer. While a pass runs, callbacks can park one exception here, and
 * the pass takes it back once the renderer is gone.
 */
#include "hqrender/cLumraRenderData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/cQLOException.h"
#include "hqrender/SceneWalk.h"
#include "image/cPixmap.h"
#include "image/cZEB_Exception.h"
#include "platform/classlib/CException.h"
#include "renderer/core/LibContext.h"
#include "renderer/table/TableCache.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

IMPLEMENT_DYNAMIC(cLumraRenderData, CObject)

namespace {
constexpr int32_t kMostPixels = 32767; // the descriptor's 16-bit fields

bool FitsInt16(int64_t v) {
    return v >= -32768 && v <= 32767;
}

// Whether the rectangle (left, top, right, bottom) differs from the image,
// worked in 64 bits for any rectangle a host sets.
bool Crops(const int32_t* r, int32_t width, int32_t height) {
    // The extents alone are compared, not the position: on a 640 x 480 image, (0, 0, 640, 480) and
    // (10, 0, 650, 480) both count as uncropped.
    return int64_t(r[2]) - r[0] != width || int64_t(r[3]) - r[1] != height;
}

// Render modes 6 and 7 (and any other value) give the first entry.
constexpr OutputModeEntry kOutputModes[] = {
    {1, 1}, // 6, 7 and any other
    {2, 2}, // 8
    {3, 2}, // 9
    {4, 3}, // 10
    {5, 3}, // 11
};
} // namespace

OutputModeEntry OutputModeOf(int32_t renderMode) {
    // Modes 8 to 11 map to entries 1 to 4, so mode 10 gives output mode 4 with 3 subsamples.
    return renderMode >= 8 && renderMode <= 11 ? kOutputModes[renderMode - 7] : kOutputModes[0];
}

void cLumraRenderData::ContextRelease::operator()(LibContext* context) const {
    destroyLibContext(context);
}

void cLumraRenderData::CacheRelease::operator()(TableCache* cache) const {
    // The cache is declared after the context, so it is destroyed while the context still exists.
    destroyTableCache(cache);
}

cLumraRenderData::cLumraRenderData(cFilmpack* v, cScene* s) : view(v), scene(s) {
    // Runs before anything is created, so an unsuitable view is refused without library work.
    CheckOutputs();
    LibContext* madeContext = nullptr;
    ZvStatus status = createLibContext(&madeContext, nullptr);
    // Ownership is taken before the status is looked at, so a context handed back along with an
    // error is still released.
    context.reset(madeContext);
    if (status != 0 || !madeContext) throw new cZEB_Exception(status);
    TableCache* madeCache = nullptr;
    status = newTableCache(&madeCache);
    cache.reset(madeCache);
    if (status != 0 || !madeCache) throw new cZEB_Exception(status);
    // Without a camera the pointer stays null, and that null is what createRenderer receives.
    if (view->GetCamera()) FillCamera();
    try {
        rowBuffer.assign(static_cast<size_t>(view->GetWidth()) * 4 + 1, 0);
        if (const cPixmap* back = view->GetBackgroundPixmap())
            backgroundRow.assign(static_cast<size_t>(back->GetSize().width) * 4, 0);
    } catch (const std::bad_alloc&) {
        // Turns the standard exception into the class library's own, which callers receive by
        // pointer.
        CMemoryException::Throw();
    }
    // Must follow the assign, which allocates the storage, and precede the first row, as the
    // descriptor refers to this member.
    rowPointer = rowBuffer.data();
    FillOutput();
    view->GetBackground().ToBytes(backgroundPixel);
    const CString& path = scene->GetSearchPath();
    if (!path.IsEmpty()) {
        status = setSearchPath(&context->table, path.GetString());
        if (status != 0) throw new cZEB_Exception(status);
    }
}

cLumraRenderData::~cLumraRenderData() {
    // An exception nobody took is still owned here.
    if (m_pKept) m_pKept->Delete();
}

void cLumraRenderData::FillCamera() {
    const cCamera* source = view->GetCamera();
    Camera& c = cameraBlock;
    c = Camera{};
    Matrix4 identity;
    identity.SetIdentity();
    // The pre-matrix flag is set below, so the matrix must hold a valid transform; identity leaves
    // the view unchanged.
    std::memcpy(c.matrix, identity.m, sizeof c.matrix);
    c.type = CAMERA_PERSPECTIVE;
    c.flags = CAMERA_PRE_MATRIX;
    Vector3 direction, up;
    source->GetViewAxes(direction, up);
    copyVector3(c.eye, source->GetPosition());
    copyVector3(c.second, source->GetTarget());
    // The property is 12 bytes, three floats. When it has no address, the vector keeps its value
    // from the reset above.
    if (const auto* third = static_cast<const float*>(
            const_cast<cCamera*>(source)->GetPropertyAddress(PROPERTY_CAMERA_VECTOR, 12)))
        std::memcpy(c.third, third, sizeof c.third);
    copyVector3(c.up, up);
    c.fov = source->GetFieldOfView();
    c.nearDist = source->GetNear();
    // The far plane reaches the far side of the root group's box in world
    // space; an empty box stands for the origin alone.
    BoundingBox seen;
    seen.min = seen.max = Vector3(0.0f);
    if (const cGroup* root = scene->GetRootGroup())
        if (!root->GetContentBox().IsEmpty())
            root->GetContentBox().Transform(root->GetMatrix(), seen);
    c.farDist = view->ComputeFarPlane(seen);
    // Set last, once the block is filled; a null pointer means there is no camera.
    camera = &cameraBlock;
}

void cLumraRenderData::FillOutput() {
    output = OutputSpec{};
    const int32_t width = view->GetWidth(), height = view->GetHeight();
    // CheckOutputs has held both sizes to 1..32767, so the narrowing loses nothing.
    output.width = static_cast<int16_t>(width);
    output.height = static_cast<int16_t>(height);
    output.pixelAspectX = view->GetAspectX();
    output.pixelAspectY = view->GetAspectY();
    const OutputModeEntry mode = OutputModeOf(view->GetRenderMode());
    output.outputMode = mode.outputMode;
    output.edgeSubsamples = mode.edgeSubsamples;
    output.outputFlags = 0;
    // The descriptor gets the address of the pointer, not of the buffer, so this object must stay
    // where it is; copying is deleted.
    output.rowBuffer = &rowPointer;
    output.appData = this;
    const int32_t* r = view->GetCrop();
    // A crop of (100, 50, 300, 250) becomes origin 100, 50 and size 200 x 200. Without a crop
    // these fields keep their initial values and the flag stays clear.
    if (Crops(r, width, height)) {
        output.outputFlags |= OUTPUT_CROP;
        output.cropX = static_cast<int16_t>(r[0]);
        output.cropY = static_cast<int16_t>(r[1]);
        output.cropWidth = static_cast<int16_t>(r[2] - r[0]);
        output.cropHeight = static_cast<int16_t>(r[3] - r[1]);
    }
}

int32_t cLumraRenderData::FirstRow() const {
    return (output.outputFlags & OUTPUT_CROP) ? output.cropY : 0;
}

int32_t cLumraRenderData::RowCount() const {
    return (output.outputFlags & OUTPUT_CROP) ? output.cropHeight : output.height;
}

void cLumraRenderData::CheckOutputs() const {
    const int32_t width = view->GetWidth(), height = view->GetHeight();
    if (width < 1 || width > kMostPixels || height < 1 || height > kMostPixels) ThrowException();
    const int32_t* r = view->GetCrop();
    const bool crop = Crops(r, width, height);
    // A crop must fit the descriptor's 16-bit fields as it is.
    if (crop && !(FitsInt16(r[0]) && FitsInt16(r[1]) && FitsInt16(int64_t(r[2]) - r[0]) &&
                  FitsInt16(int64_t(r[3]) - r[1])))
        ThrowException();
    // A crop whose bottom lies above its top counts as no rows rather than a negative number.
    const int64_t rows = crop ? std::max<int64_t>(0, int64_t(r[3]) - r[1]) : height;
    const int64_t firstRow = crop ? r[1] : 0;
    for (int slot = 0; slot < 2; ++slot) {
        const cPixmap* out = view->GetOutput(slot);
        if (!out) continue;
        out->CheckConversion(view->GetOutputConversion(slot));
        const PixmapSize size = out->GetSize();
        const bool cropSized = view->GetOutputCropSized(slot) != 0;
        // A crop-sized output starts at the crop's left edge and stores the first delivered row as
        // its row 0; a full-sized one keeps image coordinates.
        const int64_t x0 = cropSized ? r[0] : 0;
        const int64_t startRow = cropSized ? 0 : firstRow;
        // The output's width must fit in the image from x0. With an image 640 wide and a crop
        // starting at 100, a crop-sized output 500 wide passes (600) and one 600 wide is refused
        // (700).
        if (x0 < 0 || x0 + size.width > width) ThrowException();
        // For crop rows 50 to 250, a full-sized output needs at least 250 rows and a crop-sized
        // one 200.
        if (startRow < 0 || startRow + rows > size.height) ThrowException();
    }
}

// Kept exceptions
CException* MemoryExceptionForKeeping() {
    return CMemoryException::Instance();
}

CException* ModelExceptionForKeeping() {
    CException* e = new (std::nothrow) cQLOException;
    // Falls back to the memory exception when the model's exception cannot be allocated, so a
    // callback has something to keep.
    return e ? e : CMemoryException::Instance();
}

void cLumraRenderData::Keep(CException* e) {
    // The first exception wins. The identity test keeps a second arrival of the same object from
    // deleting the one being held.
    if (!m_pKept)
        m_pKept = e;
    else if (e != m_pKept)
        e->Delete();
}

CException* cLumraRenderData::TakeKept() {
    CException* e = m_pKept;
    // Clearing the member passes ownership to the caller, so the destructor will not delete it as
    // well.
    m_pKept = nullptr;
    return e;
}
