// The scene-state operations of the renderer base.
#include "renderer/core/SceneState.h"

#include <cstring>

#include "renderer/core/InstMarker.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Takes a reference on a counted record that may be absent.
void hold(void* record) {
    // A list slot may be empty, and takeObject is only reached for a real record. The cast relies
    // on the ObjectHeader standing at the start of the record.
    if (record != nullptr) takeObject(static_cast<ObjectHeader*>(record));
}

// A list from counted copies of the texts; the list takes the copies over.
ZvStatus makeList(const char* const* texts, int32_t count, const int16_t* groupStarts,
                  int32_t groupCount, ProcList** list) {
    *list = nullptr;
    // A count of 0 is accepted even with null texts: copies then stays null and the hook is asked
    // for an empty list.
    if (count < 0 || (count > 0 && texts == nullptr)) return RENDER_ERROR | NO_MEMORY;
    char** copies = nullptr;
    if (count > 0) {
        copies = static_cast<char**>(allocBytesAlt(sizeof(char*) * static_cast<size_t>(count)));
        if (copies == nullptr) return RENDER_ERROR | NO_MEMORY;
    }
    int32_t made = 0;
    // made counts finished copies only. With count 3 and texts[1] null the loop stops at made = 1,
    // the status becomes NO_MEMORY, and just copies[0] is freed below.
    for (; made < count; ++made) {
        if (texts[made] == nullptr) break;
        const size_t n = std::strlen(texts[made]) + 1;
        copies[made] = static_cast<char*>(allocBytes(n));
        if (copies[made] == nullptr) break;
        std::memcpy(copies[made], texts[made], n);
    }
    ZvStatus status = made == count ? 0 : NO_MEMORY;
    // The hook takes the copied texts over only on success, so after a failure they still belong
    // to this function.
    if (status == 0)
        status = shadingHooks().makeProcList(copies, count, groupStarts, groupCount, list);
    if (status != 0) {
        for (int32_t i = 0; i < made; ++i)
            freeBytes(copies[i]);
        *list = nullptr;
    }
    // Only the array of pointers goes here; after a success the texts live on in the list.
    freeBytes(copies);
    return status != 0 ? RENDER_ERROR | NO_MEMORY : 0;
}

// Puts a new list in a slot with one reference, giving the old one back.
void installList(ProcList*& slot, ProcList* list) {
    // The new list is held before the old one is released, so installing the list that is already
    // in the slot cannot drop its last reference.
    hold(list);
    releaseObject(reinterpret_cast<ObjectHeader*>(slot));
    slot = list;
}

// A list made from the texts in place of the slot's; a failure keeps the old one.
ZvStatus replaceList(ProcList*& slot, const char* const* texts, int32_t count,
                     const int16_t* groupStarts, int32_t groupCount) {
    ProcList* list = nullptr;
    const ZvStatus status = makeList(texts, count, groupStarts, groupCount, &list);
    if (status != 0) return status;
    installList(slot, list);
    return 0;
}

} // namespace

// The camera. Everything is worked out in locals first and stored only when
// all steps succeeded, so a refused camera changes nothing.
ZvStatus setCamera(Renderer* renderer, const Camera* camera) {
    float view[16];
    // With its own matrix the camera's eye, second and up vectors are not read for the view, and
    // CAMERA_PRE_MATRIX has no effect.
    if ((camera->flags & CAMERA_OWN_MATRIX) != 0) {
        std::memcpy(view, camera->matrix, sizeof view);
    } else {
        const int lookAt = (camera->flags & CAMERA_VIEW_DIRECTION) == 0 ? 1 : 0;
        const ZvStatus status = getVMatrix(view, camera->eye, camera->second, camera->up, lookAt);
        if (status != 0) return status;
        if ((camera->flags & CAMERA_PRE_MATRIX) != 0) matMultiply(camera->matrix, view, view);
    }
    float normal[16];
    adjunct(view, normal);
    // setViewBox works on a copy, so a failure halfway leaves the shared box alone. Without an
    // output spec the copy is written back unchanged.
    ViewBox box = *renderer->globals.viewBox;
    if (renderer->outputSpec != nullptr) {
        const ZvStatus status = setViewBox(&box, renderer->outputSpec, camera);
        if (status != 0) return status;
    }

    // The structure copy would overwrite the renderer's own object header with the caller's, so
    // the header is saved and put back.
    const ObjectHeader header = renderer->camera.header;
    renderer->camera = *camera;
    renderer->camera.header = header;
    std::memcpy(renderer->viewMatrix, view, sizeof view);
    std::memcpy(renderer->normalMatrix, normal, sizeof normal);
    *renderer->globals.viewBox = box;
    // The current instance's composite restarts from the view matrix, so a setMatrix made on it
    // before setCamera no longer counts. Its localMatrix and the matrices of its ancestors are not
    // touched.
    InstMarker* current = renderer->currentInstance;
    std::memcpy(current->matrix, view, sizeof view);
    std::memcpy(current->normalMatrix, normal, sizeof normal);
    return 0;
}

// The current instance's matrix.
ZvStatus setMatrix(Renderer* renderer, const float* matrix) {
    InstMarker* current = renderer->currentInstance;
    // The local matrix holds the last matrix only, while the composite accumulates. After a camera
    // view V, setMatrix(A) and then setMatrix(B) leave B in localMatrix and B x A x V in matrix.
    std::memcpy(current->localMatrix, matrix, sizeof current->localMatrix);
    matMultiply(matrix, current->matrix, current->matrix);
    adjunct(current->matrix, current->normalMatrix);
    return 0;
}

// Description lists.
ZvStatus setSurfaces(Renderer* renderer, const char* const* texts, int32_t count,
                     const int16_t* groupStarts, int32_t groupCount) {
    return replaceList(renderer->currentInstance->surfaceList, texts, count, groupStarts,
                       groupCount);
}

ZvStatus setAtmosphere(Renderer* renderer, const char* const* texts, int32_t count) {
    // The procedure is cleared only once the new list is in place, so a failure keeps the old list
    // together with its procedure.
    const ZvStatus status = replaceList(renderer->atmosphereList, texts, count, nullptr, 0);
    if (status != 0) return status;
    renderer->atmosphereProc = nullptr;
    return 0;
}

ZvStatus setBackground(Renderer* renderer, const char* const* texts, int32_t count) {
    return replaceList(renderer->globals.backgroundList, texts, count, nullptr, 0);
}

ZvStatus setLights(Renderer* renderer, const char* const* texts, int32_t count,
                   const int16_t* groupStarts, int32_t groupCount) {
    const ZvStatus status =
        replaceList(renderer->currentInstance->lightDescs, texts, count, groupStarts, groupCount);
    if (status != 0) return status;
    // With the cull flag the render-time light list is set up at once from the new descriptions.
    // If that fails, the new descriptions stay installed although an error is answered.
    if ((renderer->flags & RENDERER_FLAG_CULL) != 0) {
        const ZvStatus built = shadingHooks().setupInstRTLL(renderer, renderer->currentInstance);
        // ZV_ABORT is passed on without RENDER_ERROR, so a caller can compare for it directly.
        if (built != 0) return built == ZV_ABORT ? built : built | RENDER_ERROR;
    }
    return 0;
}

// The instance stack. The current pointer always holds one reference; the
// parent's child list holds another.
ZvStatus pushAttributes(Renderer* renderer) {
    InstMarker* parent = renderer->currentInstance;
    InstMarker* child = newInstMarker(renderer);
    if (child == nullptr) return RENDER_ERROR | NO_MEMORY;
    // The child shares the parent's lists by reference. A later setSurfaces on the child swaps
    // only the child's slot, and the parent still holds the old list. lightDescs and localMatrix
    // are not inherited here.
    child->surfaceList = parent->surfaceList;
    hold(child->surfaceList);
    child->lightList = parent->lightList;
    hold(child->lightList);
    std::memcpy(child->matrix, parent->matrix, sizeof child->matrix);
    std::memcpy(child->normalMatrix, parent->normalMatrix, sizeof child->normalMatrix);
    child->flags = INST_EMPTY;
    child->parent = parent;
    // New children go to the front: pushing A and then B under one parent gives the order B, A.
    child->nextSibling = parent->firstChild;
    parent->firstChild = child;
    // One reference is for the parent's child list and one for currentInstance. The child's parent
    // pointer takes none.
    takeObject(&child->header);
    takeObject(&child->header);
    renderer->currentInstance = child;
    // currentInstance has moved to the child, so its reference on the parent is given back.
    releaseObject(&parent->header);
    return 0;
}

ZvStatus popAttributes(Renderer* renderer) {
    InstMarker* child = renderer->currentInstance;
    if (child->parent == nullptr) return 0;
    // The parent is taken before the child is released, so it stays valid through the switch. The
    // popped child lives on through the parent's child list.
    takeObject(&child->parent->header);
    renderer->currentInstance = child->parent;
    releaseObject(&child->header);
    return 0;
}
