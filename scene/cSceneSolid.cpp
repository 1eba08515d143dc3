// Scenes in real time: the world and its mirrored root node, render modes 4
// and 5 through the shared screen camera, and picking through the engine.
#include <algorithm>
#include <cstring>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CException.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_memory.h"
#include "scene/PackedDIBSize.h"
#include "scene/SharedCameraHooks.h"
#include "scene/SolidCameraSetup.h"
#include "scene/SolidNode.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"
#include "scene/cScene.h"

namespace {
constexpr int kModeIntoMemory = 5;

// The view's shared camera, taken at its first real-time render. A handle
// that is no longer the shared camera (destroyed while the view held it) is
// given back and replaced, so a render never draws through a camera that is gone.
RwlCamera* TakeSharedCamera(cFilmpack& view) {
    const SharedCameraHooks& shared = GetSharedCameraHooks();
    if (!shared.acquire) CNotSupportedException::Throw();
    RwlCamera* held = view.GetSolidCamera();
    if (held && shared.current && shared.current() == held) return held;
    if (held) {
        if (shared.release) shared.release(held);
        view.SetSolidCamera(nullptr);
    }
    RwlCamera* camera = shared.acquire();
    view.SetSolidCamera(camera);
    return camera;
}

// The view's camera when it still is the shared one; null otherwise.
RwlCamera* HeldSharedCamera(const cFilmpack& view) {
    RwlCamera* held = view.GetSolidCamera();
    const SharedCameraHooks& shared = GetSharedCameraHooks();
    if (!held || !shared.current || shared.current() != held) return nullptr;
    return held;
}

// The camera's image as a packed bitmap in a new movable block, left in the
// view for the host. The view's previous block is the host's and stays as
// it is; a block that cannot be had leaves the view without one.
void HandOverPackedImage(RwlCamera* camera, cFilmpack& view) {
    const void* image = rwlCameraGetImage(camera);
    const int32_t available = rwlCameraGetImageSize(camera);
    const size_t size = PackedDIBSize(image, available > 0 ? size_t(available) : 0);
    view.SetMemoryBlock(0);
    if (size == 0) ThrowException();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) ThrowException();
    std::memcpy(GlobalLock(block), image, size);
    GlobalUnlock(block);
    view.SetMemoryBlock(block);
}

// The camera's image copied into the view's device context.
void CopyImageIntoView(RwlCamera* camera, const cFilmpack& view) {
    const HDC image = rwlCameraGetImageDC(camera);
    if (!image) ThrowException();
    BitBlt(view.GetDC(), 0, 0, view.GetWidth(), view.GetHeight(), image, view.GetCrop()[0],
           view.GetCrop()[1], SRCCOPY);
}

// Whether the group lies inside a group that a composite part built for itself.
bool InsideAPart(const cGroup* group) {
    while (group->GetParent())
        group = group->GetParent();
    return group->GetOwner() != nullptr;
}

// The group the host made that holds the node: a group that a composite part
// built inside itself answers for the group that holds the part, whose node
// lies further up.
cGroup* HostGroupOf(RwlNode* node) {
    cGroup* first = nullptr;
    for (; node; node = rwlNodeGetParent(node)) {
        auto* group = static_cast<cGroup*>(rwlNodeGetOwner(node));
        if (!group) continue;
        if (!InsideAPart(group)) return group;
        if (!first) first = group;
    }
    return first;
}
} // namespace

void cScene::EnsureSolidWorld() {
    if (m_pSolidWorld) return;
    RwlWorld* world = rwlCreateWorld();
    if (!world) ThrowException();
    RwlNode* root = CreateSolidNode(0, 0);
    RwlMatrix* mirror = root ? rwlCreateMatrix() : nullptr;
    // Without its mirror the root would show the scene flipped: refused as a whole.
    if (!mirror || !rwlWorldAddNode(world, root)) {
        if (mirror) rwlDestroyMatrix(mirror);
        if (root) rwlDestroyNode(root);
        rwlDestroyWorld(world);
        ThrowException();
    }
    rwlMatrixSetElement(mirror, 0, 0, -1.0f);
    rwlNodeApplyMatrix(root, mirror, RWL_MATRIX_COMBINE);
    rwlDestroyMatrix(mirror);
    m_pSolidWorld = world;
    m_pSolidRoot = root;
}

void cScene::ReleaseSolidWorld() {
    if (!m_pSolidWorld) return;
    rwlWorldRemoveNode(m_pSolidWorld, m_pSolidRoot);
    rwlDestroyNode(m_pSolidRoot);
    rwlDestroyWorld(m_pSolidWorld);
    m_pSolidRoot = nullptr;
    m_pSolidWorld = nullptr;
}

void cScene::RenderSolid(cGroup* group, cFilmpack* view, int) {
    if (!view->GetDC() || !view->GetWindow() || !view->GetCamera()) ThrowException();
    RwlCamera* camera = TakeSharedCamera(*view);
    const ColorRGBA& background = view->GetBackground();
    rwlCameraSetBackground(camera, background.r, background.g, background.b);
    PlaceSolidCamera(camera, *view);
    UpdateSolidBackdrop(camera, *view);
    EnsureSolidWorld();
    try {
        group->BuildSolid(m_pSolidRoot, this, 1, nullptr);
    } catch (...) {
        group->ReleaseSolid();
        throw;
    }
    const bool intoMemory = view->GetRenderMode() == kModeIntoMemory;
    rwlCameraBeginUpdate(camera, intoMemory ? 0 : view->GetWindow());
    rwlCameraClear(camera);
    const int drawn = rwlWorldRender(m_pSolidWorld, camera);
    rwlCameraEndUpdate(camera);
    if (!drawn) ThrowException(); // the engine ran out of memory part-way
    if (!intoMemory) {
        rwlCameraShowImage(camera, view->GetDC());
        return;
    }
    int32_t isPacked = 0;
    rwlGetDeviceInfo(RWL_INFO_IMAGE_IS_DIB, &isPacked, 4);
    if (isPacked)
        HandOverPackedImage(camera, *view);
    else
        CopyImageIntoView(camera, *view);
}

void cScene::PickSolid(cFilmpack* view, const POINT& point, cQLOobarray* list) {
    RwlCamera* camera = HeldSharedCamera(*view);
    if (!m_pSolidWorld || !camera || !view->GetCamera()) return;
    PlaceSolidCamera(camera, *view);
    int32_t hit = 0;
    RwlNode* node = nullptr;
    rwlWorldPick(m_pSolidWorld, camera, static_cast<int32_t>(point.x - view->GetCrop()[0]),
                 static_cast<int32_t>(point.y - view->GetCrop()[1]), &hit, &node);
    if (!hit) return;
    if (cGroup* group = HostGroupOf(node)) list->Add(&group);
}
