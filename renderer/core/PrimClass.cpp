// The built-in class templates, the per-context class tables and user classes.
#include "renderer/core/PrimClass.h"

#include <cstring>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/InstPrimData.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/LibContextHooks.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/Vertex.h"
#include "renderer/system/NullFunc.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Slot codes of the class tables, slots 1 to 26: 'o' the class's own
// operation (STUBBED_OUT until its module fills the template), 'Z' answers 0,
// '1' answers 1, 'D' the default from the bound, '6' a stub answering
// STUBBED_OUT, '-' none, '.' a data slot.
constexpr const char* kBuiltInSlots[BUILT_IN_PRIM_CLASSES] = {
    "ooo-ZZZoooZo6o6oooo11...oo", // polygon
    "ooooZZZoooZ--o-oooD11...Z-", // sphere
    "-oZoZZZoooZ----ooDD11...Z-", // lazy object
    "ooooZZZoooZ----oooooo...Z-", // triangle mesh
    "ooZoooZoooZ----ooDD11...Z-", // spatial-subdivision grid
    "oZZZoZZooZZ----ooDD11...Z-", // bounding-box node
    "-ZZoZZZooZZ----ZZDD11...Z-", // old interface
    "-oZoZZZooZZ----oZDD11...Z-", // geometry marker
    "-oZooZZooZZ----oZDD11...Z-", // list
};
// Template of a user class, in which code i fills slot i + 1. createData answers 1, while
// intersect, the scan, OpenGL and line slots and depthPlane start null. Of those null slots only
// intersect can be supplied through PrimClassOps, so callers must expect null in the others.
constexpr const char* kUserSlots = "-ZZZZZZ1ZZZ----ZZDD11...Z-";

// R and A are deduced from the slot's own pointer type, so each stub is instantiated with exactly
// the signature its callers use.
template <typename R, typename... A> void setSlot(R (*&slot)(A...), char code) {
    switch (code) {
    case 'Z':
        slot = nullFuncZero<R, A...>;
        break;
    case '1':
        slot = nullFuncOne<R, A...>;
        break;
    // Both codes install the same stub; the tables keep them apart only to show which slots a
    // class module is meant to fill.
    case 'o':
    case '6':
        slot = nullFuncStubbed<R, A...>;
        break;
    // '-', '.' and also 'D' end up null here; classFromCodes replaces the null of a 'D'
    // afterwards.
    default:
        slot = nullptr;
        break;
    }
}

// The string must hold 26 codes, since indexes up to 25 are read without a length check. Value
// initialisation leaves libContext, owner and next null.
PrimClass classFromCodes(int16_t classId, const char* codes) {
    PrimClass c{};
    c.classId = classId;
    setSlot(c.intersect, codes[0]);
    setSlot(c.bound, codes[1]);
    setSlot(c.surfaceAttrs, codes[2]);
    setSlot(c.expand, codes[3]);
    setSlot(c.addChild, codes[4]);
    setSlot(c.forEachChild, codes[5]);
    setSlot(c.reserved, codes[6]);
    setSlot(c.createData, codes[7]);
    setSlot(c.freeData, codes[8]);
    setSlot(c.freeFrameData, codes[9]);
    setSlot(c.released, codes[10]);
    setSlot(c.scanRender, codes[11]);
    setSlot(c.oglRender, codes[12]);
    setSlot(c.scanPrepare, codes[13]);
    setSlot(c.lineDraw, codes[14]);
    setSlot(c.print, codes[15]);
    setSlot(c.prepare, codes[16]);
    setSlot(c.yMax, codes[17]);
    setSlot(c.yMaxView, codes[18]);
    // The two defaults have different signatures, so the generic setSlot could not assign them;
    // this must follow the setSlot calls, which would overwrite it with null.
    if (codes[17] == 'D') c.yMax = defaultYMax;
    if (codes[18] == 'D') c.yMaxView = defaultYMaxView;
    setSlot(c.elementsBegin, codes[19]);
    setSlot(c.elementBound, codes[20]);
    // Indexes 21 to 23 are skipped because those slots are the data pointers libContext, owner and
    // next.
    setSlot(c.freeScanData, codes[24]);
    setSlot(c.depthPlane, codes[25]);
    return c;
}

// The process-wide templates; made on first use, so the class modules can
// fill them from their own load-time registration in any order.
struct Templates {
    PrimClass classes[BUILT_IN_PRIM_CLASSES];
    Templates() {
        for (int16_t id = 0; id < BUILT_IN_PRIM_CLASSES; ++id)
            classes[id] = classFromCodes(id, kBuiltInSlots[id]);
        // The old-interface and marker data records are made by the instance
        // adders; their classes free them.
        classes[PRIM_OLD_INTERFACE].freeData = freeOldIfaceData;
        classes[PRIM_MARKER].freeData = freeMarkerData;
    }
};

// A function-local static is constructed on the first call, so a module that registers during
// static initialisation finds it ready whatever the order of the translation units.
Templates& templates() {
    static Templates t;
    return t;
}

// The context's class tables are filled when a context is made.
[[maybe_unused]] const bool kRegistered = [] {
    LibContextHooks hooks{};
    hooks.copyPrimClasses = copyPrimClasses;
    hooks.freePrimClasses = freePrimClasses;
    hooks.freeUserClasses = freeUserClasses;
    setLibContextHooks(hooks);
    return true;
}();

} // namespace

// Templates and lookup.
PrimClass* builtInPrimClass(int16_t classId) {
    // Writes through the returned pointer reach only contexts whose tables are copied later;
    // existing tables keep their old operations.
    if (classId < 0 || classId >= BUILT_IN_PRIM_CLASSES) return nullptr;
    return &templates().classes[classId];
}

PrimClass* findPrimClass(LibContext* context, int32_t classId) {
    // The upper limit moves with the user class count: with two user classes, ids 0 to 10 pass and
    // 11 answers null.
    if (classId < 0 || classId >= BUILT_IN_PRIM_CLASSES + context->userClassCount) return nullptr;
    if (classId < BUILT_IN_PRIM_CLASSES) {
        return context->primClasses != nullptr ? &context->primClasses[classId] : nullptr;
    }
    // User classes are searched by id rather than by position, because the newest stands first in
    // the list.
    for (PrimClass* c = context->userClasses; c != nullptr; c = c->next)
        if (c->classId == classId) return c;
    return nullptr;
}

// Only classes present at the time of the call are touched; a user class registered later has a
// null owner until the next call.
ZvStatus setPrimClassOwner(LibContext* context, Renderer* renderer) {
    if (context->primClasses != nullptr)
        for (int i = 0; i < BUILT_IN_PRIM_CLASSES; ++i)
            context->primClasses[i].owner = renderer;
    for (PrimClass* c = context->userClasses; c != nullptr; c = c->next)
        c->owner = renderer;
    return 0;
}

// The per-context tables.
ZvStatus copyPrimClasses(LibContext* context) {
    void* memory = allocBytes(sizeof(PrimClass) * BUILT_IN_PRIM_CLASSES);
    if (memory == nullptr) return NO_MEMORY;
    auto* table = static_cast<PrimClass*>(memory);
    for (int i = 0; i < BUILT_IN_PRIM_CLASSES; ++i) {
        // The allocation is raw memory, so each record is copy-constructed in place. PrimClass is
        // trivially destructible, which is why freePrimClasses can release the block without
        // running destructors.
        new (&table[i]) PrimClass(templates().classes[i]);
        table[i].libContext = context;
    }
    context->primClasses = table;
    return 0;
}

ZvStatus freePrimClasses(LibContext* context) {
    freeBytes(context->primClasses);
    // With the pointer cleared, findPrimClass answers null for built-in ids instead of an address
    // inside the freed table.
    context->primClasses = nullptr;
    return 0;
}

ZvStatus freeUserClasses(LibContext* context) {
    PrimClass* c = context->userClasses;
    while (c != nullptr) {
        // The link is read before its record is freed, as it lies inside that record.
        PrimClass* next = c->next;
        freeBytes(c);
        c = next;
    }
    context->userClasses = nullptr;
    // Resetting the count together with the list makes the next registered class start again at id
    // 9.
    context->userClassCount = 0;
    return 0;
}

// User classes.
ZvStatus registerUserClass(LibContext* context, const PrimClassOps* ops, int16_t* classId) {
    if (ops == nullptr) return PRIMITIVE_ERROR | INFO_MISSING;
    void* memory = allocBytes(sizeof(PrimClass));
    if (memory == nullptr) return PRIMITIVE_ERROR | NO_MEMORY;
    auto* c = new (memory) PrimClass(classFromCodes(0, kUserSlots));
    auto place = [](auto& slot, auto given) {
        if (given != nullptr) slot = given;
    };
    place(c->intersect, ops->intersect);
    place(c->bound, ops->bound);
    place(c->surfaceAttrs, ops->surfaceAttrs);
    place(c->expand, ops->expand);
    place(c->addChild, ops->addChild);
    place(c->forEachChild, ops->forEachChild);
    place(c->createData, ops->createData);
    place(c->freeData, ops->freeData);
    place(c->freeFrameData, ops->freeFrameData);
    place(c->print, ops->print);
    place(c->prepare, ops->prepare);
    place(c->yMax, ops->yMax);
    place(c->yMaxView, ops->yMaxView);
    place(c->elementsBegin, ops->elementsBegin);
    place(c->elementBound, ops->elementBound);
    place(c->freeScanData, ops->freeScanData);
    // PrimClassOps has no released entry, so the class takes over whatever the context's polygon
    // class currently holds, including a callback installed there earlier.
    if (context->primClasses != nullptr) c->released = context->primClasses[PRIM_POLYGON].released;
    // The id uses the count before it is incremented below: the first class gets 9 + 0 = 9, the
    // second 9 + 1 = 10.
    c->classId = static_cast<int16_t>(BUILT_IN_PRIM_CLASSES + context->userClassCount);
    c->libContext = context;
    c->next = context->userClasses;
    context->userClasses = c;
    ++context->userClassCount;
    if (classId != nullptr) *classId = c->classId;
    return 0;
}

// The defaults from the bound.
ZvStatus defaultYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y) {
    Bound bound{};
    // This calls the class's own bound slot, so a class that keeps this default needs a non-null
    // bound. A non-zero status is passed on and y stays unwritten.
    const ZvStatus status = prim->primClass->bound(prim, BOUND_BOX, &bound);
    if (status != 0) return status;
    return boxYMax(viewBox, matrices, &bound, y);
}

ZvStatus defaultYMaxView(Renderer* renderer, Prim* prim, const ViewBox* viewBox,
                         const float* matrices, float* y, int32_t* viewClass) {
    // For other renderer types the answer 1 comes before the bound is computed, leaving y and
    // viewClass unwritten.
    if (renderer->type != RENDERER_SCANLINE && renderer->type != RENDERER_DEPTH) return 1;
    Bound bound{};
    const ZvStatus status = prim->primClass->bound(prim, BOUND_BOX, &bound);
    if (status != 0) return status;
    // Without an output record the line count passed on is 0.
    const int16_t lines = renderer->outputSpec != nullptr ? renderer->outputSpec->height : 0;
    return boxYMaxView(viewBox, lines, matrices, &bound, y, viewClass);
}

// Matrix pairs.
void xformPairPoint(const float* pair, const float* point, float* result) {
    xformPoint(pair, point, result);
}

void xformPairNormal(const float* pair, const float* normal, float* result) {
    // A 4 x 4 matrix takes 16 floats, so the second one starts at pair + 16 and the caller must
    // supply 32 consecutive floats.
    xformNormal(pair + 16, normal, result);
}
