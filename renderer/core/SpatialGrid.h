// The uniform spatial-subdivision grid: the private data of the
// spatial-subdivision primitive. It collects items (a primitive, an element
// number and a box), builds a uniform grid of cells over their common box at
// the first ray, lets crowded cells of a top grid become nested grids one
// level deep, and walks a ray through the cells in order with a 3-D DDA.
// It works in the grid's own (object) space.
//
// Invariants: after a build every item is linked into each cell its box
// (widened by the cell margins) touches, a cell's count equals its links and
// its content box holds the union of their boxes clipped to the cell; an
// item's mailbox is the id of the last ray that tested it and missed, so it
// is not tested again for that ray. Items and links come from the grid's own
// chunked pools and live as long as the grid. A whole primitive whose
// elements are still pending (only its box and count taken, so a grid that
// no ray reaches never makes them) gets its element items, in the order and
// place an immediate insertion would have given them, at the build.
#pragma once

#include <cstdint>

#include "renderer/core/PrimXform.h"
#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct LibContext;
struct Prim;

struct GridItem {
    GridItem* next; // the grid's item list (whole primitives and element items of a top grid)
    Prim* prim;
    int32_t element; // 0 for a whole primitive
    float box[6];
    union {
        int32_t mailbox;
        // A whole primitive inserted element by element is never linked into
        // a cell, so its slot holds how many of its element items are still
        // to be made (0: none).
        int32_t pending;
    };
};

struct GridLink {
    GridLink* next;
    GridItem* item;
};

constexpr int32_t GRID_CELL_CROWDED = 0x2;

struct GridCell {
    GridLink* links;
    int32_t flags;
    float content[6];
    int32_t count;
};

// A chunked pool of fixed records (200 a chunk) with a free list.
struct GridChunk;
struct GridPool {
    GridChunk* chunks; // newest first
    int32_t recordSize;
    void* freeList;
};

// Grid flag bits.
constexpr int32_t GRID_OWNS_POOLS = 0x1;
constexpr int32_t GRID_ELEMENTS_PENDING = 0x2; // some item's elements are not made yet
constexpr int32_t GRID_HAS_BOX = 0x100;
constexpr int32_t GRID_ORTHONORMAL = 0x20000000;

// The nesting rule and the crowding threshold.
constexpr int32_t GRID_NEST_THRESHOLD = 200;
constexpr int32_t GRID_CROWDED_THRESHOLD = 10;
constexpr int32_t GRID_POOL_CHUNK = 200;

struct SpatialGrid {
    ObjectHeader header;
    float cachedExtent; // largest camera-space extent; -1 until computed
    int32_t flags;
    GridItem* items; // newest first
    int32_t itemCount;
    float box[6];
    float extent[3];
    float margin[3]; // 0.02 x the cell size per axis
    PrimXform xform;
    float inverse[16];         // camera space back to grid space
    float inverseRotation[16]; // the same without translation
    GridPool linkPool;
    GridPool itemPool;
    int16_t step[3];
    Prim* owner;
    int16_t depth; // 0 top grid, 1 nested
    int16_t nesting;
    int16_t maxDepth;
    int32_t nestThreshold;
    GridLink* handedDown; // nested grids: the items of the parent's cell
    // The current segment: the part of the ray inside the current cell.
    float segEntry[3];
    float segExit[3];
    float exitDistance;
    float entryDistance; // where the ray enters the grid box
    int16_t n[3];
    int32_t nxy;
    float cellSize[3];
    float inverseCellSize[3];
    GridCell* cells;
    uint64_t* occupied; // one bit per cell with links, so the walk skips empty cells cheaply
    int32_t current;    // cell index, -1 before the first cell
    float origin[3];
    float direction[3];
    float maxDistance;
    float entry[3];
    float inverseDirection[3];
    float negOriginInverse[3];
    int32_t index[3];
    float nextCrossing[3];
    float crossingStep[3]; // distance along the ray across one cell per axis
    int32_t needsBuild;
    LibContext* context;
    float clipBox[6]; // nested grids: the parent cell's content box
    int32_t hasClipBox;
};

// A new uniform grid (type 1); 1 for another type, NO_MEMORY.
ZvStatus newSpatialSub(SpatialGrid** grid, int32_t type, LibContext* context);

// Frees the pools, the cells and the record (the destroy procedure).
ZvStatus freeSpatialSub(ObjectHeader* record);

// Grows the grid box, puts the item on the item list of a top grid (a
// nested grid keeps its items in its handed-down links) and counts it.
ZvStatus gridAddItem(SpatialGrid* grid, Prim* prim, int32_t element, const float* box,
                     GridItem** made);

// An item on the item list only (a whole primitive whose elements are
// inserted one by one); the box and the count stay.
ZvStatus gridListItem(SpatialGrid* grid, Prim* prim, const float* box, GridItem** made);

// A primitive whose class inserts element by element: listed as a whole
// primitive, with the grid box grown and the count raised by each element as
// immediate element items would have (elements numbered from 1 until the
// class's element bound first fails), but the items themselves are made by
// the build. 0 or NO_MEMORY.
ZvStatus gridAddElements(SpatialGrid* grid, Prim* prim, const float* box, GridItem** made);

// Makes the pending element items (done by the build); 0 or NO_MEMORY, after
// which nothing of the failing primitive's elements is kept.
ZvStatus gridMakePendingItems(SpatialGrid* grid);

// Starts a ray: 0, SPATIAL_SUBDIVIDE_RAY_ERROR when the grid holds no item
// or the ray misses its box, NO_MEMORY from the build. maxDistance 0 is
// unlimited.
ZvStatus gridStartRay(SpatialGrid* grid, const float* origin, const float* direction,
                      float maxDistance);

// The links of the next non-empty cell: 0; SPATIAL_SUBDIVIDE_TERMINATE_RAY when
// the ray leaves the grid or passes its maximum distance;
// SPATIAL_SUBDIVIDE_INTERSECT_FOUND when the candidate point (grid space)
// lies in the current cell.
ZvStatus gridNextCell(SpatialGrid* grid, GridLink** links, int32_t candidate,
                      const float* candidatePoint);

// The build alone (done by the first gridStartRay after the items changed).
ZvStatus gridBuild(SpatialGrid* grid);

// The cell of a point: per axis trunc((c - min) x inverse size) clamped.
int32_t gridCellOf(const SpatialGrid* grid, const float* point, int32_t* index);

// Woo's ray-box test: the entry distance of the ray into the box (0 when the
// origin is inside), or false when it misses.
bool gridRayBoxEntry(const float* box, const float* origin, const float* direction,
                     float* entryDistance, float* entryPoint);

// Takes a link from the grid's pool (null when out of memory).
GridLink* gridTakeLink(SpatialGrid* grid);
