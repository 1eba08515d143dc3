// The renderer record: a counted record whose leading fields are the
// operations the application drives it through, followed by the application
// callbacks, the render globals that procedure and primitive code receive,
// the compositing procedures and the scene state. Each renderer type fills
// the operations with its own procedures on top of the common base that
// initRenderSupp installs.
#pragma once

#include <cstdint>

#include "renderer/core/Camera.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct BlockMgr;
struct InstMarker;
struct LibContext;
struct OutputDesc;
struct OutputSpec;
struct PolyList;
struct Prim;
struct Proc;
struct ProcList;
struct Renderer;
struct RTLL;
struct ShdrContext;
struct TableCache;
struct ViewBox;

// Renderer types.
constexpr int32_t RENDERER_LD = 0;
constexpr int32_t RENDERER_SCANLINE = 1;
constexpr int32_t RENDERER_DEPTH = 2;
constexpr int32_t RENDERER_RT = 4;
constexpr int32_t RENDERER_OB = 11;
constexpr int32_t RENDERER_OGL = 12;

// Renderer flag bits that this module reads (the types parse the rest).
constexpr int16_t RENDERER_FLAG_CULL = 0x4; // cull by bounds; rebuild light lists on setLights

// Number of the renderer's shading-state pools.
constexpr int32_t STATE_POOL_COUNT = 30;

// The operations, in record order. A box is six floats (minimum x, y, z, then
// maximum x, y, z) or null for "no bound".
using RenderOp = ZvStatus (*)(Renderer* renderer, void* argument);
using SetMatrixOp = ZvStatus (*)(Renderer* renderer, const float* matrix);
using SetGroupedDescsOp = ZvStatus (*)(Renderer* renderer, const char* const* texts, int32_t count,
                                       const int16_t* groupStarts, int32_t groupCount);
using SetDescsOp = ZvStatus (*)(Renderer* renderer, const char* const* texts, int32_t count);
using AddAppGeomOp = ZvStatus (*)(Renderer* renderer, void* appGeometry, const float* box);
using AddPolyListOp = ZvStatus (*)(Renderer* renderer, PolyList* list, const float* box);
using AddPrimOp = ZvStatus (*)(Renderer* renderer, Prim* prim, const float* box);
using AddMarkerOp = ZvStatus (*)(Renderer* renderer, void* appObject, const float* box);
using AttributesOp = ZvStatus (*)(Renderer* renderer);

// Application callbacks (traversal, geometry, attribute and light lists):
// 0 an item delivered, 1 nothing (more), -1 abort. They are dormant in this
// system; the arguments are the application object, an item and an output.
using AppCallback = int32_t (*)(void* appObject, void* item, void* output);

// Frame callbacks: told with the application's output record; line done also
// gets the row (from 1, counted from the top) and the total. A non-zero answer
// of frame start or line done ends the frame.
using FrameCallback = int32_t (*)(OutputSpec* output);
using LineDoneCallback = int32_t (*)(OutputSpec* output, int32_t line, int32_t total);
using AbortCheck = int32_t (*)(void* appObject);

// Lazy-object expansion and the note that an application primitive is freed.
using ExpandCallback = ZvStatus (*)(Renderer* renderer, void* appObject);
using ReleasedCallback = ZvStatus (*)(Prim* prim);

// Compositing of a front over a back sample into a result (may alias).
using CombineProc = void (*)(const float* front, const float* back, float* result);

// The block that procedure and primitive code receive as their globals.
struct RenderGlobals {
    float* cameraToWorld; // inverse view matrix of the projection record
    int32_t perspective;  // 1 when the camera's type is 2
    TableCache* frameCache;
    LibContext* libContext;
    ViewBox* viewBox;
    Prim* rootRayNode; // the root instance's bounding-box node while ray tracing
    int32_t reserved1;
    float* directionMatrix; // camera-space directions back to world directions
    ProcList* backgroundList;
    int32_t reserved2;
    Renderer* self;
};

struct Renderer {
    // The operation table; header.destroy is the finish operation.
    ObjectHeader header;
    RenderOp render;
    SetMatrixOp setMatrix;
    SetGroupedDescsOp setSurfaces;
    SetDescsOp setAtmosphere;
    SetDescsOp setBackground;
    SetGroupedDescsOp setLights;
    AddAppGeomOp addAppGeom;
    AddPolyListOp addPolyList;
    AddPrimOp addPrim;
    AddMarkerOp addMarker;
    AttributesOp pushAttributes;
    AttributesOp popAttributes;

    // Application callbacks.
    AppCallback reserved[3];
    void* appPointer; // handed to the application's callbacks
    AppCallback attrBegin, attrNext, attrEnd;
    AppCallback lightBegin, lightNext, lightEnd;
    AppCallback geomBegin, geomNextPoly, geomPolyInfo, geomNextVertex, geomFifth;
    AppCallback sceneRoot, sceneLeaf, sceneNextChild, sceneNodeBound, sceneNodeMatrix;
    ExpandCallback expand;
    ReleasedCallback released;

    RenderGlobals globals;

    // What the renderer types fill and read.
    int32_t rayTreeDepth;
    float pruningThreshold;
    // The ray-trace distance scales in the order inter-reflect, inter-refract,
    // inter-shadow, intra-reflect, intra-refract, intra-shadow (the renderer
    // type sets them; 1.0 each by default), and the texture map-filter scale.
    float rayTraceScales[6];
    float mapFilterScale;
    Prim* expandingMarker; // the geometry marker whose expansion runs, or null
    ShdrContext* shdrContext;
    OutputSpec* outputSpec; // given to createRenderer
    void* appObject;        // given to createRenderer; first argument of the callbacks
    int32_t reserved3;

    FrameCallback frameStart;
    LineDoneCallback lineDone;
    FrameCallback frameEnd;
    AbortCheck abortCheck;
    CombineProc combineLayers;
    CombineProc combineAlt;
    int32_t appValueA;
    int32_t appValueB;

    // Scene state.
    Camera camera;
    float viewMatrix[16];   // world to camera
    float normalMatrix[16]; // adjunct of the view matrix
    InstMarker* rootInstance;
    InstMarker* currentInstance;
    int16_t flags;
    RTLL* globalLights;
    TableCache* frameCache;  // made by renderFrame
    TableCache* callerCache; // merged into every frame cache
    ProcList* atmosphereList;
    Proc* atmosphereProc;
    Proc* errorProc; // fallback for failing procedures
    BlockMgr* currentPool;
    BlockMgr* statePools[STATE_POOL_COUNT];
    int32_t poolFirstCount;
    int32_t poolGrowCount;
    int32_t type;
    InstMarker* attachInstance; // where attachPrimToInst attaches
    BlockMgr* polyDataPool;     // per-frame data of polygon primitives

    // Type data.
    void* typeData;
    int32_t cropTop; // the crop window in sub-line and sub-column units
    int32_t cropHeight;
    int32_t cropLeft;
    int32_t cropWidth;
};

// The renderer of a globals block.
inline Renderer* globalsRenderer(const RenderGlobals* globals) {
    return globals != nullptr ? globals->self : nullptr;
}

// Accessors; each answers 0.
ZvStatus getLibContext(const Renderer* renderer, LibContext** context);
ZvStatus getRendererType(const Renderer* renderer, int32_t* type);
