// The camera's image shown through device contexts of the Win32 layer.
#include "platform/rwl/camera.h"
#include "platform/rwl/test_support.h"
#include "platform/win32/win32_gdi.h"

namespace {
// The image's information header, as the transfer calls take it.
BITMAPINFO imageInfo(const RwlCameraRec& camera) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = camera.width;
    info.bmiHeader.biHeight = camera.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = DWORD(camera.width) * DWORD(camera.height) * 4;
    return info;
}

const uint32_t* imageBits(const RwlCameraRec& camera) {
    return camera.dib.data() + rwl::kDibHeaderWords;
}
} // namespace

namespace rwl {
void releaseImageDC(RwlCameraRec& camera) {
    if (!camera.imageDC) return;
    SelectObject(camera.imageDC, camera.imagePrevious);
    DeleteObject(camera.imageBitmap);
    DeleteDC(camera.imageDC);
    camera.imageDC = 0;
    camera.imageBitmap = 0;
    camera.imagePrevious = 0;
}
} // namespace rwl

extern "C" {

// A memory DC of the camera's size, refreshed with the image at every call.
HDC rwlCameraGetImageDC(RwlCamera* camera) {
    rwl::logCall("rwlCameraGetImageDC()");
    if (!camera) return 0;
    if (!camera->imageDC) {
        const HDC dc = CreateCompatibleDC(0);
        const HBITMAP bitmap = dc ? CreateCompatibleBitmap(dc, camera->width, camera->height) : 0;
        if (!bitmap) {
            if (dc) DeleteDC(dc);
            return 0;
        }
        camera->imageDC = dc;
        camera->imageBitmap = bitmap;
        camera->imagePrevious = SelectObject(dc, bitmap);
    }
    const BITMAPINFO info = imageInfo(*camera);
    SetDIBitsToDevice(camera->imageDC, 0, 0, DWORD(camera->width), DWORD(camera->height), 0, 0, 0,
                      UINT(camera->height), imageBits(*camera), &info, DIB_RGB_COLORS);
    return camera->imageDC;
}

// The viewport's part of the image (cut to the image) lands with the
// viewport's top left at (0, 0).
int rwlCameraShowImage(RwlCamera* camera, HDC dc) {
    rwl::logCall("rwlCameraShowImage()");
    if (!camera || !dc) return 0;
    const rwl::CameraView view = rwl::makeCameraView(*camera);
    const int32_t* clip = view.clip;
    if (clip[0] >= clip[2] || clip[1] >= clip[3]) return 1;
    const BITMAPINFO info = imageInfo(*camera);
    // In a bottom-up bitmap the source rectangle is named by its lower-left corner.
    const int lines = SetDIBitsToDevice(
        dc, clip[0] - camera->viewport[0], clip[1] - camera->viewport[1], DWORD(clip[2] - clip[0]),
        DWORD(clip[3] - clip[1]), clip[0], camera->height - clip[3], 0, UINT(camera->height),
        imageBits(*camera), &info, DIB_RGB_COLORS);
    return lines > 0 ? 1 : 0;
}

} // extern "C"
