// Renders stream-loaded scenes at high quality. The input is a 32-bit
// little-endian length n, a scene's object stream of n bytes, then a view's
// object stream (a fresh view when it does not load). The view is made small
// (at most 24 x 18), given a camera and a 24-bit output pixmap, and the
// scene's root is rendered in modes 6 and 10; a render either succeeds or
// answers an error, and everything is destroyed after. The seeds hold two
// mesh spheres with their materials, a shadowed local light, fog and a
// background, saved through the exports, with a plain view, a shadowed and
// cropped one, a ray-traced one, and none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz/private_folder.h"
#include "quilo20.h"

namespace {
enum : int32_t {
    KIND = 0,
    SCENE_ROOT = 17,
    CAMERA_POSITION = 58,
    CAMERA_TARGET = 59,
    CAMERA_NEAR = 63,
    VIEW_RENDER_MODE = 66,
    VIEW_CAMERA = 70,
    VIEW_WINDOW = 71,
    VIEW_WIDTH = 74,
    VIEW_HEIGHT = 75,
    VIEW_OUTPUT1 = 79,
    VIEW_OUTPUT1_CONVERSION = 80,
    VIEW_BACKGROUND_PIXMAP = 85,
};
constexpr int32_t kSceneKind = 16, kViewKind = 17;
constexpr int32_t kMostWidth = 24, kMostHeight = 18;

// The run works in a private folder: names that loaded lights and
// backgrounds give (shadow maps are written) land there.
QLOSESSION Session() {
    static QLOSESSION session = [] {
        static PrivateFolder folder;
        if (chdir(folder.path().c_str()) != 0) std::abort();
        QLOSESSION made = nullptr;
        if (QLO_SessionBegin(&made, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) std::abort();
        return made;
    }();
    return session;
}

int32_t Kind(QLOOBJECT object) {
    int32_t kind = -1;
    QLO_ObjectGetProperty(Session(), object, KIND, &kind, sizeof kind);
    return kind;
}

QLOOBJECT Load(const uint8_t* data, size_t size, int32_t kind) {
    QLOOBJECT object = nullptr;
    if (QLO_ObjectLoadMem(Session(), data, static_cast<int32_t>(size), &object) != QLO_OK)
        return nullptr;
    if (Kind(object) == kind) return object;
    QLO_ObjectDestroy(Session(), object);
    return nullptr;
}

// A size the loaded view asked for, brought into 1..most.
int32_t Small(QLOOBJECT view, int32_t id, int32_t most) {
    int32_t v = 0;
    QLO_ObjectGetProperty(Session(), view, id, &v, sizeof v);
    return v >= 1 && v <= most ? v : 1 + (v & 0x7FFFFFFF) % most;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QLOSESSION s = Session();
    if (size < 4) return 0;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= uint32_t(data[i]) << (8 * i);
    if (n > size - 4) return 0;
    QLOOBJECT scene = Load(data + 4, n, kSceneKind);
    if (!scene) return 0;
    QLOOBJECT view = Load(data + 4 + n, size - 4 - n, kViewKind);
    if (!view) QLO_FilmpackCreate(s, &view);
    QLOOBJECT camera = nullptr, out = nullptr, root = nullptr;
    QLO_CameraCreate(s, &camera);
    const float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, nearDist = 1.0f;
    QLO_ObjectSetProperty(s, camera, CAMERA_POSITION, eye, sizeof eye);
    QLO_ObjectSetProperty(s, camera, CAMERA_TARGET, target, sizeof target);
    QLO_ObjectSetProperty(s, camera, CAMERA_NEAR, &nearDist, sizeof nearDist);
    const int32_t width = Small(view, VIEW_WIDTH, kMostWidth);
    const int32_t height = Small(view, VIEW_HEIGHT, kMostHeight);
    QLO_ObjectSetProperty(s, view, VIEW_WIDTH, &width, sizeof width);
    QLO_ObjectSetProperty(s, view, VIEW_HEIGHT, &height, sizeof height);
    QLO_ObjectSetProperty(s, view, VIEW_CAMERA, &camera, sizeof camera);
    // No window: the frame runs without messages.
    const int32_t none = 0, direct = 3;
    QLO_ObjectSetProperty(s, view, VIEW_WINDOW, &none, sizeof none);
    QLO_PixmapCreateMemory(s, width, height, 24, 0, 0, &out);
    QLO_ObjectSetProperty(s, view, VIEW_OUTPUT1, &out, sizeof out);
    QLO_ObjectSetProperty(s, view, VIEW_OUTPUT1_CONVERSION, &direct, sizeof direct);
    QLO_ObjectGetProperty(s, scene, SCENE_ROOT, &root, sizeof root);
    for (int32_t mode : {6, 10}) {
        QLO_ObjectSetProperty(s, view, VIEW_RENDER_MODE, &mode, sizeof mode);
        QLO_SceneRender(s, scene, root, view, 0);
    }
    QLO_ObjectDestroy(s, view);
    QLO_ObjectDestroy(s, out);
    QLO_ObjectDestroy(s, camera);
    QLO_ObjectDestroy(s, scene);
    return 0;
}
