// Initialisation and finish of the renderer base.
#include "renderer/core/RenderSupp.h"

#include <initializer_list>
#include <new>

#include "renderer/core/Combine.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SceneState.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/core/StatePools.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/NullFunc.h"
#include "renderer/system/TimingLog.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableCache.h"

namespace {

// Pool sizes.
constexpr int32_t kFirstBlocks = 20;
constexpr int32_t kMoreBlocks = 20;
constexpr int32_t kRayTreeDepth = 4;

// Until the polygon class registers the size of its per-frame record.
int32_t gPolyFrameSize = 64;

// The base finish as the record's destroy procedure.
ZvStatus freeRenderSuppRecord(ObjectHeader* record) {
    // The cast works because the header is the first member of Renderer.
    return freeRenderSupp(reinterpret_cast<Renderer*>(record));
}

// Fills the operation table and the callbacks so that they can be called before a renderer type or
// the application sets its own. frameStart, lineDone, frameEnd and abortCheck are not set here and
// stay null.
void installDefaults(Renderer* r) {
    r->header.destroy = freeRenderSuppRecord;
    r->render = nullFuncZero;
    r->setMatrix = setMatrix;
    r->setSurfaces = setSurfaces;
    r->setAtmosphere = setAtmosphere;
    r->setBackground = setBackground;
    r->setLights = setLights;
    r->addAppGeom = nullFuncStubbed;
    r->addPolyList = nullFuncStubbed;
    r->addPrim = nullFuncStubbed;
    r->addMarker = nullFuncStubbed;
    r->pushAttributes = pushAttributes;
    r->popAttributes = popAttributes;
    for (AppCallback& c : r->reserved)
        c = nullFuncOne;
    for (AppCallback* c : {&r->attrBegin, &r->attrNext, &r->attrEnd, &r->lightBegin, &r->lightNext,
                           &r->lightEnd, &r->geomBegin, &r->geomNextPoly, &r->geomPolyInfo,
                           &r->geomNextVertex, &r->geomFifth, &r->sceneRoot, &r->sceneLeaf,
                           &r->sceneNextChild, &r->sceneNodeBound, &r->sceneNodeMatrix})
        *c = nullFuncOne;
    r->expand = nullFuncZero;
    r->released = nullFuncOne;
    r->combineLayers = combineFilterScaled;
    r->combineAlt = combineFilterOver;
}

// The default camera, its view matrix, and an identity root.
void initDefaultView(Renderer* r) {
    // The camera must be reset first, since the flag test and getVMatrix read its fields.
    resetCamera(&r->camera);
    // A camera without CAMERA_VIEW_DIRECTION gives lookAt 1, one with the flag gives 0.
    const int lookAt = (r->camera.flags & CAMERA_VIEW_DIRECTION) == 0 ? 1 : 0;
    getVMatrix(r->camera.matrix, r->camera.eye, r->camera.second, r->camera.up, lookAt);
    for (int i = 0; i < 16; ++i)
        r->viewMatrix[i] = r->camera.matrix[i];
    // Derived from viewMatrix, so it has to follow the copy above.
    adjunct(r->viewMatrix, r->normalMatrix);
    matIdentity(r->rootInstance->matrix);
}

// Gives back one reference for each of the two pointers. When both name the root, as after
// initialisation, the two releases match the two references taken there.
void dropRoot(Renderer* r) {
    releaseObject(r->currentInstance != nullptr ? &r->currentInstance->header : nullptr);
    releaseObject(r->rootInstance != nullptr ? &r->rootInstance->header : nullptr);
    r->currentInstance = nullptr;
    r->rootInstance = nullptr;
}

// Fits releaseInstPrims to the callback form that ourTraverse expects.
ZvStatus releasePrimsOf(Renderer* /*renderer*/, InstMarker* node, void* /*user*/) {
    return releaseInstPrims(node);
}

} // namespace

// Initialisation, step by step; each failure undoes the steps before it.
ZvStatus initRenderSupp(LibContext* context, Renderer* renderer, TableCache* callerCache) {
    setPrimClassOwner(context, renderer);
    // The placement new below resets the whole record, so the header is saved and put back around
    // it. Other fields that the caller filled before this call are lost. Of the header,
    // installDefaults then replaces the destroy procedure.
    const ObjectHeader header = renderer->header;
    new (renderer) Renderer{};
    renderer->header = header;
    installDefaults(renderer);
    renderer->callerCache = callerCache;
    // globalsRenderer finds the renderer through this pointer when code holds only the globals.
    renderer->globals.self = renderer;
    renderer->rayTreeDepth = kRayTreeDepth;
    renderer->pruningThreshold = 0.0f;
    for (float& scale : renderer->rayTraceScales)
        scale = 1.0f;

    void* box = allocBytes(sizeof(ViewBox));
    if (box == nullptr) return NO_MEMORY;
    // allocBytes gives raw memory, so the view box is constructed in place; it is later given back
    // with freeBytes.
    renderer->globals.viewBox = new (box) ViewBox{};

    InstMarker* root = newInstMarker(renderer);
    if (root == nullptr) {
        freeBytes(renderer->globals.viewBox);
        renderer->globals.viewBox = nullptr;
        return NO_MEMORY;
    }
    root->flags = INST_EMPTY;
    // One reference is for rootInstance and one for currentInstance, so each pointer can be
    // released on its own.
    takeObject(&root->header);
    takeObject(&root->header);
    renderer->rootInstance = root;
    renderer->currentInstance = root;
    // Needs rootInstance to be set, because it writes the root's matrix.
    initDefaultView(renderer);
    initStatePools(renderer, kFirstBlocks, kMoreBlocks);

    // The block size is read once here. A later setPolyFrameSize changes only the pools of
    // renderers initialised after it.
    renderer->polyDataPool = newBlockMgr(gPolyFrameSize, kFirstBlocks, kMoreBlocks);
    if (renderer->polyDataPool == nullptr) {
        freeBytes(renderer->globals.viewBox);
        renderer->globals.viewBox = nullptr;
        dropRoot(renderer);
        return NO_MEMORY;
    }

    // The error procedure comes set up and taken once, with its no-atmosphere
    // bit, from the procedure module.
    const ZvStatus status =
        shadingHooks().makeErrorProc(context, &renderer->globals, &renderer->errorProc);
    if (status != 0) {
        freeBlockMgr(renderer->polyDataPool);
        renderer->polyDataPool = nullptr;
        freeBytes(renderer->globals.viewBox);
        renderer->globals.viewBox = nullptr;
        dropRoot(renderer);
        return status;
    }
    return 0;
}

// The finish of the base.
ZvStatus freeRenderSupp(Renderer* renderer) {
    // The same cache is also reachable through globals, so both pointers are cleared. callerCache
    // is not destroyed here.
    destroyTableCache(renderer->frameCache);
    renderer->frameCache = nullptr;
    renderer->globals.frameCache = nullptr;
    logTimer("Table Cache");
    releaseObject(reinterpret_cast<ObjectHeader*>(renderer->atmosphereList));
    releaseObject(reinterpret_cast<ObjectHeader*>(renderer->globals.backgroundList));
    releaseObject(reinterpret_cast<ObjectHeader*>(renderer->errorProc));
    renderer->atmosphereList = nullptr;
    // Cleared without a release, because atmosphereNeeds stores this procedure without taking a
    // reference; only the list's reference is given back.
    renderer->atmosphereProc = nullptr;
    renderer->globals.backgroundList = nullptr;
    renderer->errorProc = nullptr;
    freeBytes(renderer->globals.viewBox);
    renderer->globals.viewBox = nullptr;
    freeStatePools(renderer);
    freeBlockMgr(renderer->polyDataPool);
    renderer->polyDataPool = nullptr;
    return 0;
}

// The traversal has to run before dropRoot, which clears the root pointer it starts from. Its
// status is not used, so the instances and global lights are released whatever it answers.
ZvStatus releaseRendererScene(Renderer* renderer) {
    if (renderer->rootInstance != nullptr)
        ourTraverse(renderer, renderer->rootInstance, releasePrimsOf, nullptr);
    dropRoot(renderer);
    releaseObject(reinterpret_cast<ObjectHeader*>(renderer->globalLights));
    renderer->globalLights = nullptr;
    return 0;
}

// The scene is released while the renderer's pools still exist, and the record is freed last
// because both earlier steps read it.
ZvStatus finishBaseRenderer(ObjectHeader* record) {
    auto* renderer = reinterpret_cast<Renderer*>(record);
    releaseRendererScene(renderer);
    freeRenderSupp(renderer);
    freeBytes(renderer);
    return 0;
}

// The polygon-data block size.
void setPolyFrameSize(int32_t bytes) {
    // Zero or a negative size is ignored: with the initial 64, a call with 0 leaves 64.
    if (bytes > 0) gPolyFrameSize = bytes;
}

int32_t polyFrameSize() {
    return gPolyFrameSize;
}
