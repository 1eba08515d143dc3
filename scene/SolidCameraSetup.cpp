// Setting up the shared real-time camera for one view.
#include "scene/SolidCameraSetup.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "image/cPixmap.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"

namespace {
constexpr int32_t kBackdropReadOption = 18;
constexpr double kPi = 3.14159265358979323846;

// The engine's x axis runs opposite to the library's.
void Mirrored(const Vector3& v, float& x, float& y, float& z) {
    x = -v.x;
    y = v.y;
    z = v.z;
}

// Centres the view's raster with the size the engine reports for it.
void CentreRaster(RwlCamera* camera, const cFilmpack& view) {
    RwlRaster* raster = view.GetBackdropRaster();
    CentreSolidBackdrop(camera, static_cast<uint32_t>(rwlRasterGetWidth(raster)),
                        static_cast<uint32_t>(rwlRasterGetHeight(raster)),
                        static_cast<uint32_t>(view.GetWidth()),
                        static_cast<uint32_t>(view.GetHeight()));
}

// Replaces the view's raster by the one its backdrop file holds.
void LoadBackdrop(RwlCamera* camera, cFilmpack& view) {
    if (RwlRaster* previous = view.GetBackdropRaster()) {
        if (rwlCameraGetBackdrop(camera) == previous) rwlCameraSetBackdrop(camera, nullptr);
        view.SetBackdropRaster(nullptr);
    }
    const std::string file = view.GetBackdropFile().GetString();
    if (file.empty()) return;
    RwlRaster* raster = rwlReadRaster(file.c_str(), kBackdropReadOption);
    view.SetBackdropRaster(raster);
    rwlCameraSetBackdrop(camera, raster);
    if (!raster) return; // a file the engine cannot read leaves the view without a backdrop
    // The size the image has as a file, read without its pixels.
    PixmapSize size;
    {
        auto pixmap = std::make_unique<cPixmap>(file.c_str(), 0);
        size = pixmap->GetSize();
    }
    CentreSolidBackdrop(camera, static_cast<uint32_t>(size.width),
                        static_cast<uint32_t>(size.height), static_cast<uint32_t>(view.GetWidth()),
                        static_cast<uint32_t>(view.GetHeight()));
    if (view.MayDeleteBackdropFile()) std::remove(file.c_str());
}
} // namespace

void PlaceSolidCamera(RwlCamera* camera, const cFilmpack& view) {
    const cCamera& eye = *view.GetCamera();
    float x, y, z;
    Mirrored(eye.GetPosition(), x, y, z);
    rwlCameraSetPosition(camera, x, y, z);
    Vector3 direction, up;
    eye.GetViewAxes(direction, up);
    Mirrored(direction, x, y, z);
    rwlCameraSetViewDirection(camera, x, y, z);
    Mirrored(up, x, y, z);
    rwlCameraSetUp(camera, x, y, z);
    const int32_t width = view.GetWidth(), height = view.GetHeight();
    rwlCameraSetViewport(camera, view.GetCrop()[0], view.GetCrop()[1], width, height);
    const auto t = static_cast<float>(std::tan(double(eye.GetFieldOfView()) / 2.0 * kPi / 180.0));
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (height > width)
        rwlCameraSetViewWindow(camera, t, t * h / w);
    else
        rwlCameraSetViewWindow(camera, t * w / h, t);
}

void CentreSolidBackdrop(RwlCamera* camera, uint32_t width, uint32_t height, uint32_t viewportWidth,
                         uint32_t viewportHeight) {
    int32_t offset[2], rect[4];
    const uint32_t image[2] = {width, height}, viewport[2] = {viewportWidth, viewportHeight};
    for (int i = 0; i < 2; ++i) {
        if (viewport[i] < image[i]) {
            offset[i] = static_cast<int32_t>((image[i] - viewport[i]) / 2);
            rect[i] = 0;
            rect[2 + i] = static_cast<int32_t>(viewport[i]);
        } else {
            offset[i] = 0;
            rect[i] = static_cast<int32_t>((viewport[i] - image[i]) / 2);
            rect[2 + i] = static_cast<int32_t>(image[i]);
        }
    }
    rwlCameraSetBackdropOffset(camera, offset[0], offset[1]);
    rwlCameraPlaceBackdrop(camera, rect[0], rect[1], rect[2], rect[3]);
}

void UpdateSolidBackdrop(RwlCamera* camera, cFilmpack& view) {
    int32_t bits = view.GetBackdropRequest();
    if (bits & kBackdropLoad) {
        LoadBackdrop(camera, view);
        bits = 0;
    }
    if (rwlCameraGetBackdrop(camera) != view.GetBackdropRaster()) {
        // Another view used the camera last: its backdrop and placement go,
        // this view's come back.
        rwlCameraSetBackdrop(camera, view.GetBackdropRaster());
        bits = (bits & kBackdropCentre) | (view.GetBackdropRaster() ? kBackdropCentre : 0);
    }
    if (bits & kBackdropCentre) {
        if (view.GetBackdropRaster()) CentreRaster(camera, view);
        bits = 0;
    }
    view.SetBackdropRequest(bits);
}
