// Cameras: each renders into an image of its own size.
#include "platform/rwl/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/rwl/raster.h"
#include "platform/rwl/test_support.h"

// Keeps a camera's settings and its own picture: a block of header words followed by 32-bit
// pixels, with a depth buffer beside it. The setters only store values, answering 1, or 0 when
// they refuse. makeCameraView works out the matrix, scales and clip rectangle from those values
// each time it is called, so a change counts from the next view on. rwlCameraClear resets the
// picture and draws the backdrop over the background, so viewport, background and backdrop
// settings must be in place before it.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "image pixels are stored as little-endian words");

namespace {
constexpr int32_t kLargestSide = 16384;
// At four bytes a pixel this is 2^28 bytes, so the image size with its header fits the signed
// 32-bit result of rwlCameraGetImageSize.
constexpr uint64_t kLargestPixelCount = uint64_t(1) << 26;

// The information header, byte by byte in little-endian order.
void writeDibHeader(RwlCameraRec& camera) {
    unsigned char header[40] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(camera.width));
    // A positive height marks the rows of a DIB as stored bottom-up.
    put32(8, static_cast<uint32_t>(camera.height));
    header[12] = 1;  // planes
    header[14] = 32; // bits per pixel
    put32(16, 0);    // uncompressed
    put32(20, static_cast<uint32_t>(camera.width) * static_cast<uint32_t>(camera.height) * 4);
    std::memcpy(camera.dib.data(), header, sizeof header);
}

uint32_t packColor(float r, float g, float b) {
    auto channel = [](float c) {
        c = std::min(std::max(c, 0.0f), 1.0f);
        // Adding a half rounds to nearest: 0.5 becomes 127.5, then 128.
        return static_cast<uint32_t>(c * 255.0f + 0.5f);
    };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The backdrop's pixels from its offset on, into its rectangle of the viewport.
void drawBackdrop(RwlCameraRec& camera, const rwl::CameraView& view) {
    const rwl::Image& image = camera.backdrop->image;
    const int32_t* vp = camera.viewport;
    const int32_t* rect = camera.backdropRect;
    // The rectangle is relative to the viewport and is cut to the view's clip, which lies inside
    // the image; that keeps the writes below in bounds. The sums use 64 bits because the settings
    // may be any 32-bit values.
    const int64_t x0 = std::max<int64_t>(int64_t(vp[0]) + rect[0], view.clip[0]);
    const int64_t y0 = std::max<int64_t>(int64_t(vp[1]) + rect[1], view.clip[1]);
    const int64_t x1 = std::min<int64_t>(int64_t(vp[0]) + rect[0] + rect[2], view.clip[2]);
    const int64_t y1 = std::min<int64_t>(int64_t(vp[1]) + rect[1] + rect[3], view.clip[3]);
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t sy = y - (int64_t(vp[1]) + rect[1]) + camera.backdropOffset[1];
        // Places the raster does not cover keep the background colour.
        if (sy < 0 || sy >= image.height) continue;
        uint32_t* dst = rwl::pixelRow(camera, static_cast<int32_t>(y));
        const uint32_t* src = image.pixels.data() + size_t(sy) * size_t(image.width);
        for (int64_t x = x0; x < x1; ++x) {
            // With viewport left 100, rectangle left 20 and offset 5, image column 120 shows
            // raster column 5.
            const int64_t sx = x - (int64_t(vp[0]) + rect[0]) + camera.backdropOffset[0];
            if (sx >= 0 && sx < image.width) dst[x] = src[sx];
        }
    }
}
// A camera with its image and depth buffer; std::bad_alloc when memory runs out.
RwlCamera* newCamera(int32_t width, int32_t height, int32_t flags) {
    // Held by a unique_ptr until the end, so the record is freed if a buffer cannot be allocated.
    auto camera = std::make_unique<RwlCameraRec>();
    camera->width = width;
    camera->height = height;
    camera->flags = flags;
    camera->viewport[0] = camera->viewport[1] = 0;
    camera->viewport[2] = width;
    camera->viewport[3] = height;
    camera->window[0] = 1.0f;
    // The window takes the image's proportions, so both scales agree: 640 by 480 gives 0.75, and
    // 320 / 1 equals 240 / 0.75.
    camera->window[1] = float(height) / float(width);
    const size_t pixels = size_t(width) * size_t(height);
    camera->dib.assign(rwl::kDibHeaderWords + pixels, 0);
    camera->depth.assign(pixels, 0.0f);
    // The header is copied into dib, so dib must have its size by now.
    writeDibHeader(*camera);
    return camera.release();
}

} // namespace

namespace rwl {
// World to camera space from the position, view direction and up vector.
// The world is right-handed: looking along +z with up +y, world +x lies to
// the left of the image, so camera space (+x to the right) mirrors it.
CameraView makeCameraView(const RwlCameraRec& camera) {
    Vec3 forward = normalized(camera.direction);
    // A direction without length falls back to +z, so the view always has an axis to look along.
    if (dot(forward, forward) == 0.0f) forward = {0.0f, 0.0f, 1.0f};
    Vec3 right = normalized(cross(forward, camera.up));
    if (dot(right, right) == 0.0f) // up along the view: any perpendicular will do
        right =
            normalized(cross(forward, std::fabs(forward.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
    // Recomputed from the other two axes, so the stored up vector may lean towards the view
    // without skewing the picture.
    const Vec3 up = cross(right, forward);
    const Vec3 e = camera.position;
    CameraView v{};
    float* m = v.view.m;
    // Each of the first three columns holds one camera axis, for points multiplied as row vectors.
    m[0] = right.x, m[1] = up.x, m[2] = forward.x, m[3] = 0.0f;
    m[4] = right.y, m[5] = up.y, m[6] = forward.y, m[7] = 0.0f;
    m[8] = right.z, m[9] = up.z, m[10] = forward.z, m[11] = 0.0f;
    // Moves the camera to the origin. Seen from (0, 0, -5) along +z, m[14] is 5, so the world
    // origin lies at depth 5.
    m[12] = -dot(e, right), m[13] = -dot(e, up), m[14] = -dot(e, forward), m[15] = 1.0f;
    const int32_t* vp = camera.viewport;
    // A half-size that is not positive becomes 1, which keeps the divisions below from dividing by
    // zero.
    v.windowX = camera.window[0] > 0.0f ? camera.window[0] : 1.0f;
    v.windowY = camera.window[1] > 0.0f ? camera.window[1] : 1.0f;
    v.centerX = float(vp[0]) + float(vp[2]) * 0.5f;
    v.centerY = float(vp[1]) + float(vp[3]) * 0.5f;
    v.scaleX = float(vp[2]) * 0.5f / v.windowX;
    v.scaleY = float(vp[3]) * 0.5f / v.windowY;
    // The viewport may hang over the image's edges, and clip is the part inside it, right and
    // bottom exclusive. A viewport wholly outside leaves an empty range, which loops over it must
    // accept. The far edges are added in 64 bits so that a large left plus width cannot overflow.
    v.clip[0] = std::max<int32_t>(vp[0], 0);
    v.clip[1] = std::max<int32_t>(vp[1], 0);
    v.clip[2] = static_cast<int32_t>(std::min<int64_t>(int64_t(vp[0]) + vp[2], camera.width));
    v.clip[3] = static_cast<int32_t>(std::min<int64_t>(int64_t(vp[1]) + vp[3], camera.height));
    return v;
}
} // namespace rwl

extern "C" {

// Creation and destruction
RwlCamera* rwlCreateCamera(int32_t width, int32_t height, int32_t flags) {
    rwl::logCallArgs("rwlCreateCamera", width, height, flags);
    // The sides are checked before newCamera divides by the width and sizes its buffers.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide ||
        uint64_t(width) * uint64_t(height) > kLargestPixelCount ||
        rwl::shouldFail("rwlCreateCamera"))
        return nullptr;
    try {
        return newCamera(width, height, flags);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void rwlDestroyCamera(RwlCamera* camera) {
    rwl::logCall("rwlDestroyCamera()");
    // Null is accepted and does nothing more. The image's DC is released while the record still
    // exists; the record is freed on return.
    std::unique_ptr<RwlCameraRec> owned(camera);
    if (owned) rwl::releaseImageDC(*owned);
}

// Placement and projection
int rwlCameraSetPosition(RwlCamera* camera, float x, float y, float z) {
    // Logged before the null check, as in the other setters, so refused calls show up in the log
    // too.
    rwl::logCallArgs("rwlCameraSetPosition", x, y, z);
    if (!camera) return 0;
    camera->position = {x, y, z};
    return 1;
}

int rwlCameraSetViewDirection(RwlCamera* camera, float x, float y, float z) {
    rwl::logCallArgs("rwlCameraSetViewDirection", x, y, z);
    if (!camera) return 0;
    // Stored at whatever length it has; makeCameraView normalises it.
    camera->direction = {x, y, z};
    return 1;
}

int rwlCameraSetUp(RwlCamera* camera, float x, float y, float z) {
    rwl::logCallArgs("rwlCameraSetUp", x, y, z);
    if (!camera) return 0;
    camera->up = {x, y, z};
    return 1;
}

int rwlCameraSetViewport(RwlCamera* camera, int32_t left, int32_t top, int32_t width,
                         int32_t height) {
    rwl::logCallArgs("rwlCameraSetViewport", left, top, width, height);
    // Only the size is checked: left and top may be negative or past the image, since
    // makeCameraView clips.
    if (!camera || width <= 0 || height <= 0) return 0;
    camera->viewport[0] = left;
    camera->viewport[1] = top;
    camera->viewport[2] = width;
    camera->viewport[3] = height;
    return 1;
}

int rwlCameraSetViewWindow(RwlCamera* camera, float halfWidth, float halfHeight) {
    rwl::logCallArgs("rwlCameraSetViewWindow", halfWidth, halfHeight);
    // Written as negated comparisons so that NaN is refused as well.
    if (!camera || !(halfWidth > 0.0f) || !(halfHeight > 0.0f)) return 0;
    camera->window[0] = halfWidth;
    camera->window[1] = halfHeight;
    return 1;
}

int rwlCameraSetRenderThreads(RwlCamera* camera, int32_t count) {
    rwl::logCallArgs("rwlCameraSetRenderThreads", count);
    // Zero is a valid setting and means the machine's cores.
    if (!camera || count < 0) return 0;
    camera->renderThreads = count;
    return 1;
}

int rwlCameraSetBackground(RwlCamera* camera, float red, float green, float blue) {
    rwl::logCallArgs("rwlCameraSetBackground", red, green, blue);
    if (!camera) return 0;
    camera->background = packColor(red, green, blue);
    return 1;
}

// Backdrop
int rwlCameraSetBackdrop(RwlCamera* camera, RwlRaster* raster) {
    rwl::logCallArgs("rwlCameraSetBackdrop", raster ? "raster" : "0");
    if (!camera) return 0;
    // Only the pointer is kept, and rwlCameraClear reads pixels through it, so the raster must
    // live for as long as it is set. Null removes the backdrop.
    camera->backdrop = raster;
    return 1;
}

RwlRaster* rwlCameraGetBackdrop(RwlCamera* camera) {
    rwl::logCall("rwlCameraGetBackdrop()");
    return camera ? camera->backdrop : nullptr;
}

int rwlCameraSetBackdropOffset(RwlCamera* camera, int32_t x, int32_t y) {
    rwl::logCallArgs("rwlCameraSetBackdropOffset", x, y);
    if (!camera) return 0;
    // The raster pixel shown at the rectangle's top left corner; negative values push the raster
    // right and down.
    camera->backdropOffset[0] = x;
    camera->backdropOffset[1] = y;
    return 1;
}

int rwlCameraPlaceBackdrop(RwlCamera* camera, int32_t x, int32_t y, int32_t width, int32_t height) {
    rwl::logCallArgs("rwlCameraPlaceBackdrop", x, y, width, height);
    // A zero width or height is allowed and draws nothing.
    if (!camera || width < 0 || height < 0) return 0;
    camera->backdropRect[0] = x;
    camera->backdropRect[1] = y;
    camera->backdropRect[2] = width;
    camera->backdropRect[3] = height;
    return 1;
}

// Updates
int rwlCameraBeginUpdate(RwlCamera* camera, HWND window) {
    rwl::logCallArgs("rwlCameraBeginUpdate", window ? "window" : "0");
    if (!camera || rwl::shouldFail("rwlCameraBeginUpdate")) return 0;
    camera->updating = true;
    camera->updateWindow = window;
    return 1;
}

int rwlCameraClear(RwlCamera* camera) {
    rwl::logCall("rwlCameraClear()");
    if (!camera) return 0;
    // Covers the whole image, not just the viewport, but starts after the header words, which must
    // survive. The backdrop has to come after this fill or it would be painted over.
    std::fill(camera->dib.begin() + rwl::kDibHeaderWords, camera->dib.end(), camera->background);
    std::fill(camera->depth.begin(), camera->depth.end(), 0.0f);
    if (camera->backdrop) drawBackdrop(*camera, rwl::makeCameraView(*camera));
    return 1;
}

int rwlCameraEndUpdate(RwlCamera* camera) {
    rwl::logCall("rwlCameraEndUpdate()");
    if (!camera) return 0;
    // updateWindow keeps its value; only the flag is reset.
    camera->updating = false;
    return 1;
}

// The image
const void* rwlCameraGetImage(RwlCamera* camera) {
    rwl::logCall("rwlCameraGetImage()");
    // Points at the header with the pixels after it. The memory belongs to the camera and is gone
    // once the camera is destroyed.
    return camera ? camera->dib.data() : nullptr;
}

int32_t rwlCameraGetImageSize(RwlCamera* camera) {
    rwl::logCall("rwlCameraGetImageSize()");
    // Counted in bytes, header included.
    return camera ? static_cast<int32_t>(camera->dib.size() * 4) : 0;
}

} // extern "C"
