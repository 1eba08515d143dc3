// Primitive instances: creation, release, activation and frame clean-up.
#include "renderer/core/Prim.h"

#include <cstdint>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/system/ZbMemory.h"

namespace {

void releaseInstance(Prim* prim) {
    if (prim->instance != nullptr) releaseObject(&prim->instance->header);
    prim->instance = nullptr;
}

void releaseShader(Prim* prim) {
    releaseObject(reinterpret_cast<ObjectHeader*>(prim->shader));
    prim->shader = nullptr;
    prim->needs = 0;
}

// Scan data of a prepared primitive goes before its prepared bit does.
void freePreparedScanData(Renderer* renderer, Prim* prim) {
    if ((prim->flags & PRIM_PREPARED) != 0 && prim->primClass->freeScanData != nullptr)
        prim->primClass->freeScanData(renderer, prim);
}

// The deferred entry that still holds a grid, or null.
InstPrimEntry* heldGridEntry(Prim* prim) {
    if (prim->primClass->classId != PRIM_GRID || prim->instance == nullptr) return nullptr;
    for (InstPrimEntry* e = prim->instance->deferred; e != nullptr; e = e->next)
        if (e->prim == prim && e->mark == 0) return e;
    return nullptr;
}

// A withdrawn grid's children give up their instance references; the node
// gives them back before the grid goes for good.
ZvStatus dropChildInstance(Renderer* /*renderer*/, Prim* child) {
    if (child->instance != nullptr) releaseObject(&child->instance->header);
    return 0;
}

// The children of a released primitive lose everything they hold through it.
ZvStatus clearChildRefs(Renderer* renderer, Prim* child) {
    freePreparedScanData(renderer, child);
    child->primClass->freeFrameData(renderer, child);
    releaseInstance(child);
    releaseShader(child);
    if (child->linkB != nullptr && child->linkB != &child->header) releaseObject(child->linkB);
    child->linkB = nullptr;
    child->linkA = nullptr;
    child->flags &= PRIM_FRAME_KEEP;
    return 0;
}

} // namespace

// Creation and private data.
namespace {

// Room for private data starts here, 16-aligned like every counted block.
constexpr size_t kRoomOffset = (sizeof(Prim) + 15) / 16 * 16;

void* roomOf(Prim* prim) {
    return reinterpret_cast<unsigned char*>(prim) + kRoomOffset;
}

// True when the private data is the room of the record's own block.
bool dataInRecord(Prim* prim) {
    return countedSize(prim) > sizeof(Prim) && prim->data == roomOf(prim);
}

ZvStatus makePrim(LibContext* context, Prim** prim, size_t roomBytes, void* data, int32_t classId) {
    *prim = nullptr;
    PrimClass* primClass = findPrimClass(context, classId);
    if (primClass == nullptr) return PRIM_UNKNOWN_TYPE;
    if (roomBytes > SIZE_MAX - kRoomOffset) return NO_MEMORY;
    void* memory = allocBytes(roomBytes > 0 ? kRoomOffset + roomBytes : sizeof(Prim));
    if (memory == nullptr) return NO_MEMORY;
    auto* p = new (memory) Prim{};
    p->header.refCount = 0;
    p->header.destroy = releasePrim;
    p->primClass = primClass;
    p->data = roomBytes > 0 ? roomOf(p) : data;
    p->flags = classId == PRIM_GRID ? PRIM_IS_GRID : 0;
    p->primId = takePrimId(context);
    primClass->libContext = context;
    *prim = p;
    return 0;
}

} // namespace

int32_t takePrimId(LibContext* context) {
    return context->nextPrimId++;
}

ZvStatus createPrim(LibContext* context, Prim** prim, void* data, int32_t classId) {
    return makePrim(context, prim, 0, data, classId);
}

ZvStatus createPrimWithRoom(LibContext* context, Prim** prim, size_t dataBytes, int32_t classId) {
    return makePrim(context, prim, dataBytes, nullptr, classId);
}

ZvStatus createPrimData(LibContext* context, int32_t classId, void* argument, void** data) {
    PrimClass* primClass = findPrimClass(context, classId);
    if (primClass == nullptr) return PRIM_UNKNOWN_TYPE;
    return primClass->createData(context, argument, data);
}

ZvStatus freePrimData(LibContext* context, int32_t classId, void* data) {
    PrimClass* primClass = findPrimClass(context, classId);
    if (primClass == nullptr) return PRIM_UNKNOWN_TYPE;
    return primClass->freeData(context, data);
}

ZvStatus freePrim(Prim* prim) {
    if (!dataInRecord(prim))
        freePrimData(prim->primClass->libContext, prim->primClass->classId, prim->data);
    freeBytes(prim);
    return 0;
}

// Release: a grid that its node still holds on the deferred list withdraws
// there and is freed with the node; everything else lets go of what it holds
// and is freed or handed back to the application.
ZvStatus releasePrim(ObjectHeader* record) {
    auto* prim = reinterpret_cast<Prim*>(record);
    Renderer* owner = prim->primClass->owner;
    if (InstPrimEntry* entry = heldGridEntry(prim)) {
        // The node is held while its grid withdraws: the children's and the
        // grid's own references may be its last, and the node must find the
        // entry marked when it goes. Once the hold is given back the grid may
        // be gone with the node, so nothing of it is touched after.
        InstMarker* node = prim->instance;
        takeObject(&node->header);
        takeObject(&prim->header);
        entry->mark = 1;
        prim->primClass->forEachChild(owner, prim, dropChildInstance);
        releaseInstance(prim);
        releaseObject(&node->header);
        return 0;
    }
    // A class whose scan data and frame data go by one operation (the
    // polygon's) has nothing left for a second call once the first ran.
    const PrimClass* c = prim->primClass;
    const bool freedOnce = (prim->flags & PRIM_PREPARED) != 0 && c->freeScanData != nullptr &&
                           c->freeScanData == c->freeFrameData;
    freePreparedScanData(owner, prim);
    if (!freedOnce) c->freeFrameData(owner, prim);
    releaseInstance(prim);
    releaseShader(prim);
    if (prim->linkA != nullptr && prim->linkA != prim && (prim->flags & PRIM_LINK_A_UNCOUNTED) == 0)
        releaseObject(&prim->linkA->header);
    if (prim->linkB != nullptr && prim->linkB != &prim->header) releaseObject(prim->linkB);
    prim->linkA = nullptr;
    prim->linkB = nullptr;
    const ZvStatus status = prim->primClass->forEachChild(owner, prim, clearChildRefs);
    const int32_t oldFlags = prim->flags;
    prim->flags &= PRIM_RELEASE_KEEP;
    if ((oldFlags & PRIM_RENDERER_MADE) != 0) {
        freePrim(prim);
    } else {
        prim->primClass->released(prim);
    }
    return status;
}

// Activation.
ZvStatus activatePrim(Renderer* renderer, Prim* prim, void* argument) {
    if ((prim->flags & PRIM_PREPARED) != 0) return PRIM_MULTIPLE_CALLS_TO_ACTIVATE;
    const ZvStatus status = prim->primClass->prepare(renderer, prim, argument);
    if (status == 0) prim->flags |= PRIM_PREPARED;
    return status;
}

ZvStatus deactivatePrim(Renderer* renderer, Prim* prim) {
    if ((prim->flags & PRIM_PREPARED) == 0) return 0;
    const ZvStatus status = prim->primClass->freeScanData(renderer, prim);
    if (status == 0) prim->flags &= ~PRIM_PREPARED;
    return status;
}

// Attachment: an earlier instance is given back, so re-attaching leaves no
// reference behind.
ZvStatus attachPrimToInst(Renderer* renderer, Prim* prim) {
    InstMarker* node = renderer->attachInstance;
    if (node != nullptr) takeObject(&node->header);
    releaseInstance(prim);
    prim->instance = node;
    return prim->primClass->forEachChild(renderer, prim, attachPrimToInst);
}

// Frame clean-up.
ZvStatus clearPrimFrame(Renderer* renderer, Prim* prim) {
    freePreparedScanData(renderer, prim);
    if (prim->frameData != nullptr) prim->primClass->freeFrameData(renderer, prim);
    releaseShader(prim);
    prim->flags &= PRIM_FRAME_KEEP;
    return prim->primClass->forEachChild(renderer, prim, clearPrimFrame);
}

// Boxes and accessors.
ZvStatus getPrimBox(Prim* prim, int32_t kind, float* box) {
    if (kind != BOUND_BOX) return UNKNOWN_BOUND_TYPE;
    Bound bound{};
    const ZvStatus status = prim->primClass->bound(prim, BOUND_BOX, &bound);
    if (status != 0) return status;
    return boundToBox(&bound, box);
}

ZvStatus getPrimClassId(const Prim* prim, int32_t* classId) {
    *classId = prim->primClass->classId;
    return 0;
}
