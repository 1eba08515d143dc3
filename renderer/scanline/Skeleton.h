// The frame skeleton: the per-frame state of the scan (the internal raster's
// view port, the Y-sort list, the active and the new edge band, the record
// pools, the projection inverse, the output descriptor and the scratch state
// of the later stages), and the scan loop that runs it from the top line of
// the raster to the bottom one.
//
// Invariants: the trackers of a band stay in ascending x; the ended-tracker
// list holds only edges that end on the current line; every record taken
// from the skeleton's pools during a frame is back in its pool when the
// frame ends, a failed frame included.
#pragma once

#include <cstdint>

#include "renderer/core/Renderer.h"
#include "renderer/scanline/Output.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct BlockMgr;
struct Camera;
struct ClipInfo;
struct EdgeClass;
struct LibContext;
struct OutputSpec;
struct Proc;
struct Prim;
struct ProcList;
struct ShadingBatch;
struct Renderer;
struct Table;
struct ViewBox;
struct YSortElement;
struct YSortList;

// Skeleton flag bits beyond the renderer's own.
constexpr int16_t SKELETON_DEPTH_PASS = 0x800;   // no run building
constexpr int16_t SKELETON_STORE_DEPTH = 0x1000; // keep the depth map in the frame cache

// The renderer flag that turns on ray tracing.
constexpr int16_t RENDERER_FLAG_RAY_TRACE = 0x10;

// OutputSpec flag bit: scan the whole crop window's lines but report every row.
constexpr int16_t OUTPUT_CROP_ALL_ROWS = 0x20;

// Number of PEN pools: one for each count of 3 to 32 values per vertex.
constexpr int32_t PEN_POOL_COUNT = 30;
constexpr int32_t PEN_MIN_VALUES = 3;
constexpr int32_t PEN_MAX_VALUES = 32;

// The raster in 16.16: x0, y0 at the bottom left, x1 = W << 16, y1 = H << 16.
struct ViewPort {
    ObjectHeader header; // destroy = freeObject
    int32_t x0, y0, x1, y1;
    int32_t lineStep;    // 0x10000
    int32_t inverseStep; // 0x10000
    int32_t xStep;
    int32_t xInverseStep;
};

// Tracker flag: the edge ends on this line.
constexpr int32_t TRACKER_ENDS = 0x1;

// An edge in a band: a PEN or a LEN and its x on the current line.
struct EdgeTracker {
    EdgeTracker* next;
    EdgeTracker* previous;
    const EdgeClass* edgeClass;
    int32_t flags;
    int32_t x; // 16.16
    void* edge;
    int32_t primId; // a PEN's primitive's id as it entered, 0 without one
};

// A tracker with its sort key, the sign-flipped x.
struct TrackerKey {
    uint32_t key;
    EdgeTracker* tracker;
};

struct Band {
    ObjectHeader header; // destroy = freeObject
    EdgeTracker* first;
    EdgeTracker* last;
};

// The shading stage's run arrays (three of 32 runs each).
constexpr int32_t SHADE_RUN_COUNT = 32;

struct Skeleton {
    ObjectHeader header; // destroy = destroySkeleton
    ViewPort* viewPort;
    YSortList* ySort;
    Band* active;
    Band* fresh;
    int32_t newTrackers;
    TrackerKey* sortArray; // 2 x sortCapacity: the new trackers, then sort scratch
    int32_t sortCapacity;
    int32_t line;  // current scan line l
    int32_t lineY; // its y in 16.16
    Renderer* renderer;
    ProcList* atmosphereList;
    Proc** atmosphereSlot;
    int16_t flags;
    ClipInfo* clipInfo;
    OutputDesc* output;
    void* appObject;
    OutputSpec* outputSpec;
    LibContext* libContext;

    // Shading stage and run builders.
    ShadedRun* shadeRuns[3]; // accumulated, merge target, freshly shaded
    ShadingBatch* batch;
    int32_t batchCount;
    RunBuilderState runState;
    int32_t emittedX; // 16.16 x up to which the current line has runs

    // Visible-span resolution.
    Span* spanStack;
    int32_t currentX;
    int32_t nextEventX;
    int32_t recompute;

    char* depthMapName;
    Table* depthMap;

    Proc* gouraudR;
    Proc* flat;
    Proc* gouraudRT;
    Proc* errorProc;

    // Pools.
    BlockMgr* trackerPool;
    BlockMgr* spanPool;
    BlockMgr* elementPool;
    BlockMgr* penPool; // the pool of the primitive being converted
    BlockMgr* penPools[PEN_POOL_COUNT];
    int32_t penFirstCount;
    int32_t penGrowCount;
    BlockMgr* lenPool;

    EdgeTracker penTemplate;

    // Trackers of polygon edges that end on the current line (entering or
    // stepped to their lower end), linked through next outside any band:
    // they start no span and are partners of none, so without the adaptive
    // modes' surface-id search nothing looks at them; they go when the next
    // line starts, as they would from a band.
    EdgeTracker* endedTrackers;

    // Primitives for the ray tracer alone, waiting for their release.
    YSortElement* pending;
    int32_t pendingCount;

    void* aaaState;
    float aaaContrastTolerance;
    int32_t aaaActive; // the adaptive sampler works on this frame

    int32_t nextPositiveId;
    int32_t nextNegativeId;
    Span* finished;

    // Deferred primitives: the one whose expansion runs, and the last
    // primitive id, which a primitive that asks for it takes over.
    Prim* expanding;
    int32_t lastPrimId;
};

// The type data of both renderer types that scan begins with their skeleton.
struct ScanTypeData {
    Skeleton* skeleton;
};

// The skeleton of a scanning renderer, or null. Inline: every edge and span
// operation starts from it.
inline Skeleton* rendererSkeleton(const Renderer* renderer) {
    if (renderer == nullptr || renderer->typeData == nullptr) return nullptr;
    return static_cast<const ScanTypeData*>(renderer->typeData)->skeleton;
}

// The skeleton of a frame: NO_MEMORY with *skeleton null and nothing kept.
ZvStatus initRender(Skeleton** skeleton, OutputDesc* desc, LibContext* context, int32_t flags,
                    const ViewBox* viewBox, const Camera* camera, OutputSpec* outSpec);

// The record with its bands, view port, Y-sort list and procedures; null when
// anything fails.
Skeleton* newSkeleton(LibContext* context, const Camera* camera, OutputDesc* desc,
                      OutputSpec* outSpec, int32_t flags);

// Runs one frame: the callbacks, the bucket, scan and run steps of every line.
ZvStatus aascan(Renderer* renderer);

// Releases what the skeleton refers to; destroySkeleton runs it, then frees
// the pools and the record.
void cleanSkeleton(Skeleton* skeleton);
ZvStatus destroySkeleton(ObjectHeader* record);

// Bands.
Band* newBand();
void addToBand(Skeleton* skeleton, Band* band, EdgeTracker* tracker);
void bumpBand(Band* band, Skeleton* skeleton);
void mergeBands(Band* active, Band* fresh);
// The same for new trackers held in an array in ascending x: each goes
// before the first active tracker of its x or more.
void mergeSortedIntoBand(Band* active, const TrackerKey* sorted, int32_t count);
EdgeTracker* removeFromBand(Skeleton* skeleton, Band* band, EdgeTracker* tracker);
// Frees the trackers kept outside the bands and their edges.
void freeEndedTrackers(Skeleton* skeleton);
void clearBand(Skeleton* skeleton, Band* band);

// The output row of scan line l in a mode (0 when the line is above the first row).
int32_t outputRowOfLine(int32_t mode, int32_t height, int32_t line);
