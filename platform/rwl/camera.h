// Cameras: placement, projection, and the image they render into.
// Defined in camera.cpp and image_output.cpp.
#pragma once

#include <memory>
#include <vector>

#include "platform/rwl/matrix.h"

namespace rwl {
class RenderPool;
}

// The image is one block of 32-bit words: the 40-byte information header
// (ten words), then the rows from the bottom row up, so the block is the
// packed device-independent bitmap itself.
struct RwlCameraRec {
    int32_t width;
    int32_t height;
    int32_t flags;
    rwl::Vec3 position{0.0f, 0.0f, 0.0f};
    rwl::Vec3 direction{0.0f, 0.0f, 1.0f};
    rwl::Vec3 up{0.0f, 1.0f, 0.0f};
    int32_t viewport[4];     // left, top, width, height
    float window[2];         // half width and half height at distance 1
    uint32_t background = 0; // 0x00RRGGBB
    RwlRaster* backdrop = nullptr;
    int32_t backdropOffset[2] = {0, 0};
    int32_t backdropRect[4] = {0, 0, 0, 0};
    bool updating = false;
    HWND updateWindow = 0; // the window of the update in progress, 0 for memory
    HDC imageDC = 0;       // a memory DC holding a copy of the image, made on demand
    HBITMAP imageBitmap = 0;
    HGDIOBJ imagePrevious = 0;
    std::vector<uint32_t> dib;             // header words, then pixels
    std::vector<float> depth;              // 1 / distance per pixel, rows from the top; 0 is empty
    int32_t renderThreads = 0;             // threads that render: 0 the machine's cores
    std::shared_ptr<rwl::RenderPool> pool; // made at the first render that uses it
    // With the setting 0, renders go to the pool while it measures faster than
    // the render's own thread alone: the best milliseconds of recent renders
    // each way (0 until measured), whether each way has rendered yet, and the
    // renders so far.
    float pooledMillis = 0.0f;
    float aloneMillis = 0.0f;
    bool pooledSeen = false;
    bool aloneSeen = false;
    uint32_t renders = 0;
};

namespace rwl {
constexpr size_t kDibHeaderWords = 10;
constexpr float kNearDistance = 1e-3f;

// Pixel (x, y) of row y counted from the top.
inline uint32_t* pixelRow(RwlCameraRec& camera, int32_t y) {
    return camera.dib.data() + kDibHeaderWords +
           size_t(camera.height - 1 - y) * size_t(camera.width);
}

// What renders and picks need of a camera: camera space has the eye at the
// origin looking along +z with +x to the right and +y up.
struct CameraView {
    Mat4 view;     // world to camera space
    float centerX; // image position of the viewport's centre
    float centerY;
    float scaleX; // pixels per unit of x / z
    float scaleY;
    float windowX; // view window half extents
    float windowY;
    int32_t clip[4]; // viewport clipped to the image: x0, y0, x1, y1 (exclusive)
};
CameraView makeCameraView(const RwlCameraRec& camera);
// Gives back the device context made over the camera's image, if any.
void releaseImageDC(RwlCameraRec& camera);
} // namespace rwl
