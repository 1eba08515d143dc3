// Callback setters of the renderer record.
#include "renderer/core/RendererCallbacks.h"

#include <cstring>

#include "renderer/core/LibContext.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/system/NullFunc.h"

// Callbacks that the bridge sets.
ZvStatus setFrameCallbacks(Renderer* renderer, FrameCallback frameStart, LineDoneCallback lineDone,
                           FrameCallback frameEnd) {
    // Stored as given, so a null replaces an earlier callback.
    renderer->frameStart = frameStart;
    renderer->lineDone = lineDone;
    renderer->frameEnd = frameEnd;
    return 0;
}

// Replaces both compositing defaults of initRenderSupp at once. Neither argument is tested, so a
// null does not bring the default back.
ZvStatus setCombineProcs(Renderer* renderer, CombineProc layers, CombineProc alt) {
    renderer->combineLayers = layers;
    renderer->combineAlt = alt;
    return 0;
}

// A null argument keeps the callback already set. A new released callback is also copied into the
// primitive classes, which carry their own pointer to it.
ZvStatus setExpandCallbacks(Renderer* renderer, ExpandCallback expand, ReleasedCallback released) {
    if (expand != nullptr) renderer->expand = expand;
    if (released == nullptr) return 0;
    renderer->released = released;
    // The classes belong to the library context, not to this renderer, so the last callback set
    // applies to every renderer that shares the context. Classes added to the list afterwards are
    // not reached by this call.
    LibContext* context = renderer->globals.libContext;
    if (context == nullptr) return 0;
    if (context->primClasses != nullptr)
        for (int i = 0; i < BUILT_IN_PRIM_CLASSES; ++i)
            context->primClasses[i].released = released;
    for (PrimClass* c = context->userClasses; c != nullptr; c = c->next)
        c->released = released;
    return 0;
}

// Overwrites the first four floats of the error procedure's private data, so color must point to
// at least four floats. Answers 1 when there is no error procedure or it has no private data.
ZvStatus errorColor(Renderer* renderer, const float* color) {
    if (renderer->errorProc == nullptr) return 1;
    void* data = shadingHooks().procPrivateData(renderer->errorProc);
    if (data == nullptr) return 1;
    std::memcpy(data, color, 4 * sizeof(float));
    return 0;
}

// Dormant setters.
ZvStatus setAbortCheck(Renderer* renderer, AbortCheck check) {
    renderer->abortCheck = check;
    return 0;
}

ZvStatus setAppValueA(Renderer* renderer, int32_t value) {
    renderer->appValueA = value;
    return 0;
}

ZvStatus setAppValueB(Renderer* renderer, int32_t value) {
    renderer->appValueB = value;
    return 0;
}

ZvStatus setSceneCallbacks(Renderer* renderer, AppCallback root, AppCallback leaf,
                           AppCallback nextChild, AppCallback nodeBound, AppCallback nodeMatrix) {
    // All five are required. The test comes before the first store, so a refused call leaves the
    // former set whole.
    if (root == nullptr || leaf == nullptr || nextChild == nullptr || nodeBound == nullptr ||
        nodeMatrix == nullptr)
        return CALLBACK_MISSING;
    renderer->sceneRoot = root;
    renderer->sceneLeaf = leaf;
    renderer->sceneNextChild = nextChild;
    renderer->sceneNodeBound = nodeBound;
    renderer->sceneNodeMatrix = nodeMatrix;
    return 0;
}

ZvStatus setLightCallbacks(Renderer* renderer, AppCallback begin, AppCallback next,
                           AppCallback end) {
    if (begin == nullptr || next == nullptr) return CALLBACK_MISSING;
    renderer->lightBegin = begin;
    renderer->lightNext = next;
    // The end callback is optional; nullFuncZero takes its place so that lightEnd is not left
    // null.
    renderer->lightEnd = end != nullptr ? end : AppCallback(nullFuncZero);
    return 0;
}

// Follows the rule of setLightCallbacks: begin and next are required, end may be null, and a
// refused call changes nothing.
ZvStatus setAttrCallbacks(Renderer* renderer, AppCallback begin, AppCallback next,
                          AppCallback end) {
    if (begin == nullptr || next == nullptr) return CALLBACK_MISSING;
    renderer->attrBegin = begin;
    renderer->attrNext = next;
    renderer->attrEnd = end != nullptr ? end : AppCallback(nullFuncZero);
    return 0;
}

ZvStatus setGeomCallbacks(Renderer* renderer, AppCallback begin, AppCallback nextPoly,
                          AppCallback polyInfo, AppCallback nextVertex, AppCallback fifth) {
    // Only fifth may be null; it is left out of this test and gets nullFuncZero below.
    if (begin == nullptr || nextPoly == nullptr || polyInfo == nullptr || nextVertex == nullptr)
        return CALLBACK_MISSING;
    renderer->geomBegin = begin;
    renderer->geomNextPoly = nextPoly;
    renderer->geomPolyInfo = polyInfo;
    renderer->geomNextVertex = nextVertex;
    renderer->geomFifth = fifth != nullptr ? fifth : AppCallback(nullFuncZero);
    return 0;
}
