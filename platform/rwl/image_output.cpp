// The camera's image shown through device contexts of the Win32 layer.
#include "platform/rwl/camera.h"
#include "platform/rwl/test_support.h"

namespace rwl {
void releaseImageDC(RwlCameraRec& camera) { camera.imageDC = 0; }
} // namespace rwl

extern "C" {

HDC rwlCameraGetImageDC(RwlCamera* camera) {
    rwl::logCall("rwlCameraGetImageDC()");
    if (!camera)
        return 0;
    return camera->imageDC;
}

int rwlCameraShowImage(RwlCamera* camera, HDC dc) {
    rwl::logCall("rwlCameraShowImage()");
    if (!camera || !dc)
        return 0;
    return 0;
}

} // extern "C"
