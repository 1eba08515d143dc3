// Polygon edges (PEN) and line edges (LEN): the 16.16 fixed-point edges that
// the scan makes from a polygon's projected vertices, the pools they come
// from, and their entry into the band of active edges when the scan reaches
// the line where they start.
//
// Invariants: an edge holds one reference on its primitive and one count of
// the primitive's active edges for as long as it exists; a PEN's two arrays
// hold n values each and follow the record inside its block; under
// PEN_END_POINTS they hold the upper and the lower end point, otherwise the
// values on the current line and their steps per line. A PEN's Y-sort
// element and tracker live in its record: the element is in the Y-sort
// list from the edge's making until its entry, the tracker in a band from
// its entry until the edge is freed.
#pragma once

#include <cstdint>

#include "renderer/scanline/Skeleton.h"
#include "renderer/scanline/YSort.h"
#include "renderer/system/ZvStatus.h"

struct OutputDesc;
struct Prim;
struct Renderer;
struct Skeleton;

// PEN flags.
constexpr int32_t PEN_NEW = 0x2;
constexpr int32_t PEN_ENDS = 0x4;
constexpr int32_t PEN_USED_RIGHT = 0x10;
constexpr int32_t PEN_BACK_FACING = 0x40;
constexpr int32_t PEN_SURFACE_ID = 0x80;
constexpr int32_t PEN_UPWARDS = 0x100;
constexpr int32_t PEN_END_POINTS = 0x200;
constexpr int32_t PEN_SHADOW_FACE = 0x8000;

// LEN flag.
constexpr int32_t LEN_ENDS = 0x4;

struct PEN {
    int32_t topY; // 16.16
    int32_t bottomY;
    int32_t replaceX;
    int16_t replaceFlag;
    Prim* prim;
    int32_t flags;
    int16_t n;
    int32_t layout;
    int32_t* values; // x, y, depth, then the attributes
    int32_t* second; // steps per line, or the lower end point
    YSortElement element;
    EdgeTracker tracker;
};

struct LEN {
    int32_t topY;
    int32_t bottomY;
    Prim* prim;
    int32_t flags;
    int32_t current[3]; // x, y, depth
    int32_t previous[3];
    int32_t step[3];
};

// The operations of one edge kind.
struct EdgeClass {
    int32_t kind; // 0 PEN, 1 LEN
    int32_t* (*bump)(Skeleton* skeleton, void* edge, int32_t* trackerFlags, int32_t* x);
    void (*free)(Skeleton* skeleton, void* edge);
    ZvStatus (*recons)(Renderer* renderer, OutputDesc* desc, EdgeTracker* tracker);
    bool trackerInEdge; // the tracker is part of the edge's record and goes with it
};

extern const EdgeClass PEN_CLASS;
extern const EdgeClass LEN_CLASS;

// Bytes of one PEN block with n values per vertex.
int32_t penBlockSize(int32_t n);

// What a polygon hands to its scan conversion for one frame.
struct PolyScanData {
    int32_t frameFlags;    // 0x1 culled or failed, 0x2 back-facing, 0x4 hidden from the camera
    const float* vertices; // count x floatsPerVertex, camera space
    int32_t count;
    int32_t floatsPerVertex;
    int32_t layout;                  // vertex layout word; 0x10 draws the outline
    float* depthGradients;           // two floats the depth renderer fills, or null
    const float* projectedPositions; // count x 3 projected positions, or null
};

// The vertex layout bit of outlines.
constexpr int32_t LAYOUT_OUTLINE = 0x10;

// The polygon class's scan operation: the edges of one polygon this frame,
// from its per-frame record (nothing without one).
ZvStatus polySLRender(Renderer* renderer, Prim* prim, void* argument);

// The same from the polygon's per-frame data.
ZvStatus polyScanRender(Renderer* renderer, Prim* prim, const PolyScanData& data);

// Makes the pool for n values per vertex current: BAD_NUM_VARS outside 3..32,
// NO_MEMORY when the pool cannot be made.
ZvStatus selectPENPool(Skeleton* skeleton, int32_t n);

// One edge from two projected vertices (floats), scheduled in the Y-sort list.
// Pool exhaustion and BAD_BUCKET go through the error reporter; the answer is
// its verdict (0 when forgiven).
ZvStatus newPEN(Skeleton* skeleton, const PEN* edgeTemplate, const float* first,
                const float* second);
ZvStatus newLEN(Skeleton* skeleton, const LEN* edgeTemplate, const float* first,
                const float* second);

// Fills an edge from two fixed-point points, in either order.
ZvStatus makePEN(Skeleton* skeleton, PEN* pen, const int32_t* p, const int32_t* q);
ZvStatus makeLEN(Skeleton* skeleton, LEN* len, int32_t* p, int32_t* q);

// The reached and release procedures of edge elements.
ZvStatus enterPEN(Renderer* renderer, void* pen);
ZvStatus enterLEN(Renderer* renderer, void* len);
void freePEN(Skeleton* skeleton, void* pen);
void freeLEN(Skeleton* skeleton, void* len);

// The n values between two end points at the line y (16.16): interpolated
// when they lie on different scan lines, with index 1 set to y; else a.
void valuesAtLine(const int32_t* a, const int32_t* b, int32_t n, int32_t y, int32_t* out);

// Moves an edge down one line; answers its current values.
int32_t* bumpPEN(Skeleton* skeleton, void* pen, int32_t* trackerFlags, int32_t* x);
int32_t* bumpLEN(Skeleton* skeleton, void* len, int32_t* trackerFlags, int32_t* x);
