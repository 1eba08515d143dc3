// The session and engine exports.
#include <memory>

#include "api/EngineState.h"
#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/SharedCamera.h"
#include "api/VersionMessage.h"
#include "api/cSession.h"
#include "quilo20.h"

extern "C" {

// The version check comes before the frame: a mismatch shows the message,
// answers -1 and touches nothing else.
int32_t QLO_SessionBegin(QLOSESSION* session, int32_t version, int32_t, int32_t deviceSelector) {
    if (version != QLO_INTERFACE_VERSION) {
        ShowVersionMismatch();
        return QLO_ERR_VERSION;
    }
    return ExportFrame([&] {
        auto made = std::make_unique<cSession>(deviceSelector);
        *session = ToHandle(made.release()); // the host's from now on
    });
}

int32_t QLO_SessionFinish(QLOSESSION session) {
    return ExportFrame([&] { delete FromHandle<cSession>(session); });
}

int32_t QLO_GetDeviceCapabilities(QLOSESSION, void* buffer) {
    return ExportFrame([&] { CopyDeviceCapabilities(buffer); });
}

int32_t QLO_CameraDestroySolid(QLOSESSION) {
    return ExportFrame([] { DestroySharedCamera(); });
}

} // extern "C"
