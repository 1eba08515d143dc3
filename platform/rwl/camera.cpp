// Cameras: each renders into an image of its own size.
#include "platform/rwl/rwl20.h"
#include "platform/rwl/test_support.h"

#include <string>

struct RwlCameraRec {
    int32_t width;
    int32_t height;
};

extern "C" {

RwlCamera* rwlCreateCamera(int32_t width, int32_t height, int32_t flags) {
    rwl::logCall("rwlCreateCamera(" + std::to_string(width) + "," + std::to_string(height) + "," +
                 std::to_string(flags) + ")");
    if (width <= 0 || height <= 0 || rwl::shouldFail("rwlCreateCamera"))
        return nullptr;
    return new RwlCameraRec{width, height};
}

void rwlDestroyCamera(RwlCamera* camera) {
    rwl::logCall("rwlDestroyCamera()");
    delete camera;
}

} // extern "C"
