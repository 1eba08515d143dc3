// The shared screen camera and its reference count.
#include "api/SharedCamera.h"

#include <algorithm>
#include <vector>

#include "core/cQLOException.h"
#include "platform/classlib/TryScope.h"
#include "platform/win32/win32_user.h"
#include "scene/SharedCameraHooks.h"

namespace {
// A camera that DestroySharedCamera took away while views still held it:
// its address, and how many of those views have not given it back.
struct RetiredCamera {
    RwlCamera* camera;
    int holders;
};

// One for the process, empty at load.
struct SharedCameraState {
    RwlCamera* camera = nullptr;
    int references = 0;
    // A new camera must not reuse the address of a retired one, or an old
    // view's release could not be told from a current one.
    std::vector<RetiredCamera> retired;
};
SharedCameraState g_shared;

bool isRetired(const RwlCamera* camera) {
    return std::any_of(g_shared.retired.begin(), g_shared.retired.end(),
                       [&](const RetiredCamera& r) { return r.camera == camera; });
}

// Creates a camera at the screen size whose address no old view still holds.
RwlCamera* createScreenCamera() {
    std::vector<RwlCamera*> rejected;
    RwlCamera* camera = nullptr;
    auto dropRejected = [&]() noexcept {
        for (RwlCamera* r : rejected)
            rwlDestroyCamera(r);
    };
    TryWithCleanup(
        [&] {
            while (true) {
                camera = rwlCreateCamera(GetSystemMetrics(SM_CXSCREEN),
                                         GetSystemMetrics(SM_CYSCREEN), 0);
                if (!camera || !isRetired(camera)) break;
                rejected.push_back(camera); // kept alive, so the next one lands elsewhere
            }
        },
        dropRejected);
    dropRejected();
    return camera;
}
} // namespace

// A failed creation leaves the count and the handle as they were, so the
// next render tries again.
RwlCamera* AcquireSharedCamera() {
    const int before = g_shared.references++;
    TryWithCleanup(
        [&] {
            if (before != 0) return;
            RwlCamera* camera = createScreenCamera();
            if (!camera) ThrowException();
            g_shared.camera = camera;
        },
        [&]() noexcept { g_shared.references = before; });
    return g_shared.camera;
}

void ReleaseSharedCamera(RwlCamera* camera) {
    if (!camera) return;
    if (camera == g_shared.camera) {
        if (--g_shared.references <= 0) {
            rwlDestroyCamera(g_shared.camera);
            g_shared.camera = nullptr;
            g_shared.references = 0;
        }
        return;
    }
    // An old view gives back a reference to a camera that is already gone.
    auto r = std::find_if(g_shared.retired.begin(), g_shared.retired.end(),
                          [&](const RetiredCamera& e) { return e.camera == camera; });
    if (r != g_shared.retired.end() && --r->holders <= 0) g_shared.retired.erase(r);
}

void DestroySharedCamera() {
    if (!g_shared.camera) return;
    rwlDestroyCamera(g_shared.camera);
    if (g_shared.references > 0) g_shared.retired.push_back({g_shared.camera, g_shared.references});
    g_shared.camera = nullptr;
    g_shared.references = 0;
}

RwlCamera* SharedCameraHandle() {
    return g_shared.camera;
}

int SharedCameraReferences() {
    return g_shared.references;
}

namespace {
// Views take their reference through the scene's hook at their first
// real-time render and give it back through it when they go.
const bool g_viewHooksRegistered = [] {
    SetSharedCameraHooks({&ReleaseSharedCamera, &SharedCameraHandle, &AcquireSharedCamera});
    return true;
}();
} // namespace
