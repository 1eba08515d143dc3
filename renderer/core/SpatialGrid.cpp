// The uniform grid: pools, items, the build with nested and crowded cells,
// and the DDA walk of a ray through the cells.
#include "renderer/core/SpatialGrid.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/system/ZbMemory.h"

// Sorts boxed items into the cells of a uniform grid and hands a ray the items of one cell after
// another, in the order the ray crosses them. Adding an item grows the grid box and sets
// needsBuild; gridStartRay then runs gridBuild, which sizes the cells from the item count and
// links the items in. gridStartRay must return 0 before gridNextCell is called, because it
// prepares the stepping state that gridNextCell advances. That state lives in the SpatialGrid
// itself, so a grid follows one ray at a time. Items and links come from two chunked pools, and a
// chunk is freed only with the whole pool.
struct GridChunk {
    GridChunk* next;
    int32_t used; // records handed out by the bump pointer
    // The records follow.
};

namespace {

// An axis thinner than kFlatExtent counts as flat, and gridBuild moves both of its faces outward
// by kFlatWiden, which makes it about 0.01 thick. Without this, a single axis-aligned polygon
// would give cells of zero size on that axis.
constexpr float kFlatExtent = 0.00001f;
constexpr float kFlatWiden = 0.005f;
constexpr float kMarginFactor = 0.02f;

// Pools.
void initPool(GridPool* pool, int32_t recordSize) {
    pool->chunks = nullptr;
    pool->recordSize = recordSize;
    pool->freeList = nullptr;
}

// Reuses a returned record first, then bumps through the newest chunk, and allocates another chunk
// when that one is used up. The record's bytes are not cleared: a reused one still holds old data
// and a fresh one whatever allocBytes left, so callers must set the fields they rely on. Null
// means out of memory, with the pool unchanged.
void* takeRecord(GridPool* pool) {
    if (pool->freeList != nullptr) {
        void* record = pool->freeList;
        pool->freeList = *static_cast<void**>(record);
        return record;
    }
    GridChunk* chunk = pool->chunks;
    if (chunk == nullptr || chunk->used == GRID_POOL_CHUNK) {
        const size_t bytes =
            sizeof(GridChunk) + static_cast<size_t>(pool->recordSize) * GRID_POOL_CHUNK;
        chunk = static_cast<GridChunk*>(allocBytes(bytes));
        if (chunk == nullptr) return nullptr;
        chunk->next = pool->chunks;
        chunk->used = 0;
        pool->chunks = chunk;
    }
    // The records start right behind the chunk header. With a record size of 16 and used at 3, the
    // caller gets the bytes at offset 48 and used becomes 4.
    auto* base = reinterpret_cast<unsigned char*>(chunk + 1);
    return base + static_cast<size_t>(pool->recordSize) * chunk->used++;
}

// The free list runs through the records themselves: the first pointer-sized bytes of a returned
// record are overwritten with the list's next pointer. GridLink and GridItem keep their own next
// field there, so a caller walking a list has to read next before giving the record back.
void giveRecord(GridPool* pool, void* record) {
    *static_cast<void**>(record) = pool->freeList;
    pool->freeList = record;
}

void freePool(GridPool* pool) {
    GridChunk* chunk = pool->chunks;
    while (chunk != nullptr) {
        GridChunk* next = chunk->next;
        freeBytes(chunk);
        chunk = next;
    }
    pool->chunks = nullptr;
    pool->freeList = nullptr;
}

// With first set, the box is copied instead of merged, because the old contents may be zeros that
// never came from an item. Merging with them would stretch the box to the origin.
void growBox(float* box, const float* by, bool first) {
    if (first) {
        std::memcpy(box, by, 6 * sizeof(float));
        return;
    }
    for (int a = 0; a < 3; ++a) {
        box[a] = by[a] < box[a] ? by[a] : box[a];
        box[3 + a] = by[3 + a] > box[3 + a] ? by[3 + a] : box[3 + a];
    }
}

int32_t axisIndex(const SpatialGrid* g, int a, float c) {
    // The comparisons are arranged so that the cast to integer stays in range: anything not above
    // 0, NaN included, gives 0, and large values stop at 32767 before the cell clamp. With box
    // minimum 0, cell size 2 and 3 cells, c = 5 gives 2.5 and so cell 2; c = 6, on the far face,
    // gives 3 and is clamped to 2.
    const float f = (c - g->box[a]) * g->inverseCellSize[a];
    int32_t i = f > 0.0f ? (f < 32767.0f ? static_cast<int32_t>(f) : 32767) : 0;
    if (i > g->n[a] - 1) i = g->n[a] - 1;
    return i;
}

int32_t cellNumber(const SpatialGrid* g, const int32_t* index) {
    return index[0] + index[1] * g->n[0] + index[2] * g->nxy;
}

// Links the item into the block of cells that its box, widened by the margin, overlaps. The margin
// keeps an item lying exactly on a cell boundary present on both sides despite rounding.
// gridCellOf clamps, so a box reaching past the grid ends up in the border cells. When a link
// cannot be had, the links already made stay and failed tells gridBuild to give up.
void linkIntoCells(SpatialGrid* g, GridItem* item, bool* failed) {
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = item->box[a] - g->margin[a];
        hi[a] = item->box[3 + a] + g->margin[a];
    }
    int32_t first[3], last[3];
    gridCellOf(g, lo, first);
    gridCellOf(g, hi, last);
    for (int32_t z = first[2]; z <= last[2]; ++z)
        for (int32_t y = first[1]; y <= last[1]; ++y)
            for (int32_t x = first[0]; x <= last[0]; ++x) {
                GridCell& cell = g->cells[x + y * g->n[0] + z * g->nxy];
                GridLink* link = gridTakeLink(g);
                if (link == nullptr) {
                    *failed = true;
                    return;
                }
                link->item = item;
                link->next = cell.links;
                cell.links = link;
                // The content box grows by the item's own box, not the widened one. It can
                // therefore reach past the cell until gridBuild clips it.
                growBox(cell.content, item->box, cell.count == 0);
                ++cell.count;
            }
}

// The exact opposite of elementWise: an item goes into cells if it is a single element or if its
// class's elementsBegin answers non-zero. A primitive held element by element is left out, since
// its element items stand for it.
bool insertable(const GridItem* item) {
    return item->element != 0 || item->prim->primClass->elementsBegin(item->prim) != 0;
}

// A whole primitive held element by element (its slot counts pending items).
bool elementWise(const GridItem* item) {
    return item->element == 0 && item->prim->primClass->elementsBegin(item->prim) == 0;
}

void growGridBox(SpatialGrid* grid, const float* box) {
    growBox(grid->box, box, (grid->flags & GRID_HAS_BOX) == 0);
    grid->flags |= GRID_HAS_BOX;
}

// visit(element, box) for each element of the primitive in order, numbered
// from 1, until the class's element bound first fails; a bound that gives
// no box skips its element. A mesh's triangles are read directly, with the
// arithmetic of its element bound (a triangle whose indices fall outside
// its arrays fails). start is the bound handed to the first call.
template <typename Visit> ZvStatus forEachElementBox(Prim* prim, const Bound& start, Visit visit) {
    const PrimClass* c = prim->primClass;
    if (c->classId == PRIM_TRIMESH && c->elementBound == meshElementBound) {
        const auto* data = static_cast<const MeshData*>(prim->data);
        const size_t stride = static_cast<size_t>(data->floatsPerVertex);
        // Triangle t has its indices while 3t + 2 < indexCount.
        int32_t end = data->triangleCount;
        // The division rounds down to the last complete triangle: 8 indices allow 2 triangles,
        // since the third would need index 8 of a list that ends at 7.
        if (data->indices != nullptr && data->indexCount / 3 < end) end = data->indexCount / 3;
        // A vertex count that is not positive ends the loop here, because the unsigned cast below
        // would turn a negative count into a huge limit.
        if (data->vertexCount <= 0) end = 0;
        const auto vertices = static_cast<uint32_t>(data->vertexCount);
        // Four floats can be read at each position.
        [[maybe_unused]] const bool wide = stride >= 4;
        for (int32_t t = 0; t < end; ++t) {
            int32_t i[3];
            meshTriangle(data, t, i);
            // The unsigned comparison rejects negative indices as well as those that are too
            // large. The break ends the enumeration with status 0, just as a failing element bound
            // does in the general loop, so a bad triangle also hides the ones after it.
            if (static_cast<uint32_t>(i[0]) >= vertices ||
                static_cast<uint32_t>(i[1]) >= vertices || static_cast<uint32_t>(i[2]) >= vertices)
                break;
            const float* p0 = data->vertices + static_cast<size_t>(i[0]) * stride;
            const float* p1 = data->vertices + static_cast<size_t>(i[1]) * stride;
            const float* p2 = data->vertices + static_cast<size_t>(i[2]) * stride;
            // The first corner, then each later one that is beyond (the
            // vector minimum and maximum answer their first operand only
            // when it is beyond, as the comparisons do).
            float box[8];
#if defined(__SSE__)
            if (wide) {
                const __m128 a = _mm_loadu_ps(p0), b = _mm_loadu_ps(p1), c = _mm_loadu_ps(p2);
                // The minimum must be stored before the maximum. Each store writes four floats, so
                // this one also fills box[3] with the unused fourth lane, which the next store
                // replaces with the real x maximum. The second store runs on to box[6], which is
                // why the array has more than six floats.
                _mm_storeu_ps(box, _mm_min_ps(c, _mm_min_ps(b, a)));
                _mm_storeu_ps(box + 3, _mm_max_ps(c, _mm_max_ps(b, a)));
            } else
#endif
                for (int a = 0; a < 3; ++a) {
                    float lo = p0[a], hi = p0[a];
                    lo = p1[a] < lo ? p1[a] : lo;
                    hi = p1[a] > hi ? p1[a] : hi;
                    lo = p2[a] < lo ? p2[a] : lo;
                    hi = p2[a] > hi ? p2[a] : hi;
                    box[a] = lo;
                    box[3 + a] = hi;
                }
            const ZvStatus status = visit(t + 1, box);
            if (status != 0) return status;
        }
        return 0;
    }
    Bound bound = start;
    int32_t index = 0;
    for (;;) {
        int32_t next = 0;
        // The same Bound is passed to each call, so the class sees what its previous call left
        // there. It also chooses the next index, so element numbers may have gaps. A failure is
        // the normal end of the enumeration and is answered with 0; a status from visit is passed
        // on.
        if (c->elementBound(prim, index, &bound, &next) != 0) return 0;
        float box[6];
        if (boundToBox(&bound, box) == 0) {
            const ZvStatus status = visit(index + 1, box);
            if (status != 0) return status;
        }
        index = next;
    }
}

// A cell of a top grid that holds too many items becomes a grid of its own,
// standing in the cell as one item.
ZvStatus nestCell(SpatialGrid* g, GridCell* cell) {
    SpatialGrid* nested = nullptr;
    ZvStatus status = newSpatialSub(&nested, 1, g->context);
    if (status != 0) return status;
    nested->xform = g->xform;
    std::memcpy(nested->inverse, g->inverse, sizeof(nested->inverse));
    std::memcpy(nested->inverseRotation, g->inverseRotation, sizeof(nested->inverseRotation));
    nested->flags |= g->flags & GRID_ORTHONORMAL;
    // The depth has to be set before items are added. gridAddItem makes an item record for a grid
    // of depth 0, but at depth 1 with no made pointer it just grows the box and counts, and the
    // nested grid shares the parent's items through its handed-down links.
    nested->depth = static_cast<int16_t>(g->depth + 1);
    // gridBuild has already clipped the content to the cell, so the nested grid covers just this
    // cell's share of its items, however far their boxes reach into neighbouring cells.
    std::memcpy(nested->clipBox, cell->content, sizeof(nested->clipBox));
    nested->hasClipBox = 1;
    Prim* prim = nullptr;
    status = createPrim(g->context, &prim, nested, PRIM_GRID);
    if (status != 0) {
        freeSpatialSub(&nested->header);
        return status;
    }
    // Once the primitive exists it holds the nested grid as its data, so the failure paths below
    // release the primitive instead of the grid.
    nested->owner = prim;
    for (GridLink* link = cell->links; link != nullptr; link = link->next) {
        GridLink* down = gridTakeLink(nested);
        status = down != nullptr ? gridAddItem(nested, link->item->prim, link->item->element,
                                               link->item->box, nullptr)
                                 : NO_MEMORY;
        if (status != 0) {
            freePrim(prim);
            return status;
        }
        down->item = link->item;
        down->next = nested->handedDown;
        nested->handedDown = down;
    }
    GridItem* item = nullptr;
    // Passing &item makes the parent create a real item record that the cell can link to. The call
    // also raises the item count and sets needsBuild on the parent; the count is put back below
    // and the flag is cleared when gridBuild ends.
    status = gridAddItem(g, prim, 0, cell->content, &item);
    GridLink* link = status == 0 ? gridTakeLink(g) : nullptr;
    if (link == nullptr) {
        freePrim(prim);
        return NO_MEMORY;
    }
    --g->itemCount; // the stand-in is not one of the items the cells were sized for
    takeObject(&prim->header);
    prim->flags |= PRIM_RENDERER_MADE | PRIM_EXPANDED | PRIM_PREPARED;
    if (g->owner != nullptr && g->owner->instance != nullptr) {
        takeObject(&g->owner->instance->header);
        prim->instance = g->owner->instance;
    }
    // The old links are returned only after the replacement link has been obtained. The items they
    // pointed to stay in the parent's item pool, where the nested grid goes on using them, so the
    // nested grid must not outlive its parent.
    while (cell->links != nullptr) {
        GridLink* next = cell->links->next;
        giveRecord(&g->linkPool, cell->links);
        cell->links = next;
    }
    link->item = item;
    link->next = nullptr;
    cell->links = link;
    cell->count = 1;
    cell->flags = 0;
    return 0;
}

// Clips a cell's content box to the cell; answers how many sides were cut.
int clipToCell(const SpatialGrid* g, int32_t x, int32_t y, int32_t z, float* content) {
    const int32_t index[3] = {x, y, z};
    int clipped = 0;
    for (int a = 0; a < 3; ++a) {
        const float lo = g->box[a] + static_cast<float>(index[a]) * g->cellSize[a];
        const float hi = lo + g->cellSize[a];
        if (content[a] < lo) {
            content[a] = lo;
            ++clipped;
        }
        if (content[3 + a] > hi) {
            content[3 + a] = hi;
            ++clipped;
        }
    }
    return clipped;
}

} // namespace

// Creation and release.
ZvStatus newSpatialSub(SpatialGrid** grid, int32_t type, LibContext* context) {
    *grid = nullptr;
    if (type != 1) return 1;
    void* memory = allocBytes(sizeof(SpatialGrid));
    if (memory == nullptr) return NO_MEMORY;
    auto* g = new (memory) SpatialGrid{};
    g->header.destroy = freeSpatialSub;
    g->cachedExtent = -1.0f;
    g->flags = GRID_OWNS_POOLS;
    initPool(&g->linkPool, sizeof(GridLink));
    initPool(&g->itemPool, sizeof(GridItem));
    identityPrimXform(&g->xform);
    // The transform has just been set to identity, and an identity matrix is its own inverse, so
    // copying the forward matrix is enough for both inverses.
    std::memcpy(g->inverse, g->xform.pointMatrix, sizeof(g->inverse));
    std::memcpy(g->inverseRotation, g->xform.pointMatrix, sizeof(g->inverseRotation));
    g->nesting = 1;
    g->maxDepth = 1;
    g->nestThreshold = GRID_NEST_THRESHOLD;
    g->current = -1;
    g->needsBuild = 1;
    g->context = context;
    *grid = g;
    return 0;
}

ZvStatus freeSpatialSub(ObjectHeader* record) {
    // The cast back from the header relies on header being the first member of SpatialGrid.
    auto* g = reinterpret_cast<SpatialGrid*>(record);
    if (g == nullptr) return 0;
    freePool(&g->linkPool);
    freePool(&g->itemPool);
    freeBytes(g->cells);
    freeBytes(g->occupied);
    freeBytes(g);
    return 0;
}

GridLink* gridTakeLink(SpatialGrid* grid) {
    return static_cast<GridLink*>(takeRecord(&grid->linkPool));
}

// Items.
ZvStatus gridAddItem(SpatialGrid* grid, Prim* prim, int32_t element, const float* box,
                     GridItem** made) {
    GridItem* item = nullptr;
    // A nested grid asked for no item gets no record, only the larger box and count. A top grid
    // needs the record in any case, because its build walks the item list.
    if (grid->depth == 0 || made != nullptr) {
        item = static_cast<GridItem*>(takeRecord(&grid->itemPool));
        if (item == nullptr) return NO_MEMORY;
        *item = GridItem{};
        item->prim = prim;
        item->element = element;
        std::memcpy(item->box, box, sizeof(item->box));
        item->next = grid->items;
        grid->items = item;
    }
    growGridBox(grid, box);
    ++grid->itemCount;
    grid->needsBuild = 1;
    if (made != nullptr) *made = item;
    return 0;
}

ZvStatus gridAddElements(SpatialGrid* grid, Prim* prim, const float* box, GridItem** made) {
    GridItem* whole = nullptr;
    const ZvStatus status = gridListItem(grid, prim, box, &whole);
    if (status != 0) return status;
    Bound start{};
    boxToBound(box, &start);
    int32_t count = 0;
    float* grown = grid->box;
    // The has-box flag is read once before the loop and set once after it, so the first element
    // replaces an unset box and later ones merge into it. If the class yields no element, box and
    // flag stay as they were.
    bool first = (grid->flags & GRID_HAS_BOX) == 0;
    forEachElementBox(prim, start, [&](int32_t, const float* element) -> ZvStatus {
        growBox(grown, element, first);
        first = false;
        ++count;
        return 0;
    });
    if (count > 0) grid->flags |= GRID_HAS_BOX;
    // The whole primitive itself is not counted, just its elements. A grid with 5 items that
    // receives a primitive of 12 elements has an itemCount of 17 and pending 12, so the cells are
    // sized as if the element items already existed.
    whole->pending = count;
    grid->itemCount += count;
    if (count > 0) grid->flags |= GRID_ELEMENTS_PENDING;
    if (made != nullptr) *made = whole;
    return 0;
}

ZvStatus gridMakePendingItems(SpatialGrid* grid) {
    if ((grid->flags & GRID_ELEMENTS_PENDING) == 0) return 0;
    GridItem** link = &grid->items;
    while (*link != nullptr) {
        GridItem* whole = *link;
        // elementWise must be tested first: for other items the same slot is the mailbox, and a
        // ray id there would be misread as a pending count.
        if (!elementWise(whole) || whole->pending == 0) {
            link = &whole->next;
            continue;
        }
        // Each element goes in just before the whole primitive, so the list
        // reads as immediate insertion (newest first) would have left it.
        int32_t made = 0;
        // The enumeration starts from the same box that gridAddElements passed, so that both
        // passes begin from the same bound.
        Bound start{};
        boxToBound(whole->box, &start);
        const ZvStatus status =
            forEachElementBox(whole->prim, start, [&](int32_t element, const float* box) {
                auto* item = static_cast<GridItem*>(takeRecord(&grid->itemPool));
                if (item == nullptr) return NO_MEMORY;
                *item = GridItem{};
                item->prim = whole->prim;
                item->element = element;
                std::memcpy(item->box, box, sizeof(item->box));
                // link keeps pointing at the same slot while elements are pushed in, so three
                // elements leave the order 3, 2, 1, whole. On failure, popping from that slot
                // until the whole primitive is back removes exactly those items.
                item->next = *link;
                *link = item;
                ++made;
                return ZvStatus{0};
            });
        if (status != 0) {
            while (*link != whole) {
                GridItem* gone = *link;
                *link = gone->next;
                giveRecord(&grid->itemPool, gone);
            }
            return status;
        }
        // The count from the first pass is replaced by the number actually made: with pending 12
        // and 10 made, itemCount falls by 2. Setting pending to 0 lets a retry after a later
        // failure skip the primitives already done.
        grid->itemCount += made - whole->pending;
        whole->pending = 0;
        link = &whole->next;
    }
    grid->flags &= ~GRID_ELEMENTS_PENDING;
    return 0;
}

ZvStatus gridListItem(SpatialGrid* grid, Prim* prim, const float* box, GridItem** made) {
    auto* item = static_cast<GridItem*>(takeRecord(&grid->itemPool));
    if (item == nullptr) return NO_MEMORY;
    *item = GridItem{};
    item->prim = prim;
    std::memcpy(item->box, box, sizeof(item->box));
    item->next = grid->items;
    grid->items = item;
    grid->needsBuild = 1;
    if (made != nullptr) *made = item;
    return 0;
}

int32_t gridCellOf(const SpatialGrid* grid, const float* point, int32_t* index) {
    for (int a = 0; a < 3; ++a)
        index[a] = axisIndex(grid, a, point[a]);
    return cellNumber(grid, index);
}

// The build.
ZvStatus gridBuild(SpatialGrid* g) {
    if (g->depth == 0) {
        const ZvStatus status = gridMakePendingItems(g);
        if (status != 0) return status;
    }
    g->nesting = 1;
    g->maxDepth = 1;
    g->nestThreshold = GRID_NEST_THRESHOLD;
    if (g->hasClipBox != 0)
        for (int a = 0; a < 3; ++a) {
            if (g->box[a] < g->clipBox[a]) g->box[a] = g->clipBox[a];
            if (g->box[3 + a] > g->clipBox[3 + a]) g->box[3 + a] = g->clipBox[3 + a];
        }
    for (int a = 0; a < 3; ++a) {
        // The extents are taken after the clipping, so the cells of a nested grid divide the
        // parent cell's content and not the full boxes of its items.
        g->extent[a] = g->box[3 + a] - g->box[a];
        if (g->extent[a] < kFlatExtent) {
            g->box[a] -= kFlatWiden;
            g->box[3 + a] += kFlatWiden;
            g->extent[a] = g->box[3 + a] - g->box[a];
        }
    }
    // The cell count: (item count)^(1/3) cells along the longest axis.
    const double root = std::pow(static_cast<double>(g->itemCount), 1.0 / 3.0);
    const float longest = std::fmax(g->extent[0], std::fmax(g->extent[1], g->extent[2]));
    for (int a = 0; a < 3; ++a) {
        // The added 1 guarantees at least one cell on a short axis. For 500 items the root is
        // about 7.94; extents of 10, 5 and 1 give 8.94, 4.97 and 1.79, so 8 x 4 x 1 cells with
        // sizes 1.25, 1.25 and 1.
        const double cells = root * g->extent[a] / longest + 1.0;
        g->n[a] = static_cast<int16_t>(cells < 32767.0 ? cells : 32767.0);
        if (g->n[a] < 1) g->n[a] = 1;
        g->cellSize[a] = g->extent[a] / g->n[a];
        g->margin[a] = kMarginFactor * g->cellSize[a];
        g->inverseCellSize[a] = g->cellSize[a] != 0.0f ? 1.0f / g->cellSize[a] : 0.0f;
    }
    g->nxy = g->n[0] * g->n[1];
    const size_t count = static_cast<size_t>(g->nxy) * static_cast<size_t>(g->n[2]);
    freeBytes(g->cells);
    g->cells = static_cast<GridCell*>(allocBytes(sizeof(GridCell) * count));
    if (g->cells == nullptr) return NO_MEMORY;
    // Zeroed cells have a count of 0, which is how linkIntoCells knows that the first item must
    // set the content box.
    std::memset(g->cells, 0, sizeof(GridCell) * count);

    bool failed = false;
    if (g->depth > 0) {
        while (g->handedDown != nullptr && !failed) {
            GridLink* link = g->handedDown;
            // The next pointer is saved before the link goes back to the pool. Since it is
            // returned after its item is linked, later items can reuse it as a cell link.
            g->handedDown = link->next;
            linkIntoCells(g, link->item, &failed);
            giveRecord(&g->linkPool, link);
        }
    } else {
        for (GridItem* item = g->items; item != nullptr && !failed; item = item->next)
            if (insertable(item)) linkIntoCells(g, item, &failed);
    }
    if (failed) return NO_MEMORY;

    const size_t words = (count + 63) / 64;
    freeBytes(g->occupied);
    g->occupied = static_cast<uint64_t*>(allocBytes(sizeof(uint64_t) * words));
    if (g->occupied == nullptr) return NO_MEMORY;
    std::memset(g->occupied, 0, sizeof(uint64_t) * words);
    for (int32_t z = 0; z < g->n[2]; ++z)
        for (int32_t y = 0; y < g->n[1]; ++y)
            for (int32_t x = 0; x < g->n[0]; ++x) {
                const int32_t number = x + y * g->n[0] + z * g->nxy;
                GridCell& cell = g->cells[number];
                if (cell.count == 0) continue;
                // Cell 130 is bit 2 of word 2, as 130 / 64 is 2 with remainder 2. gridNextCell
                // reads the bits the same way.
                g->occupied[number >> 6] |= uint64_t(1) << (number & 63);
                const int clipped = clipToCell(g, x, y, z, cell.content);
                // With maxDepth at 1, only a top grid, at depth 0, passes the depth test, so
                // nesting stops after one level. A cell of a nested grid with more than 200 items
                // goes to the crowded test instead.
                if (g->nesting != 0 && cell.count > g->nestThreshold && g->depth < g->maxDepth) {
                    const ZvStatus status = nestCell(g, &cell);
                    if (status != 0) return status;
                } else if (cell.count > GRID_CROWDED_THRESHOLD && clipped < 6) {
                    cell.flags |= GRID_CELL_CROWDED;
                }
            }
    g->needsBuild = 0;
    return 0;
}

// Woo's ray-box test.
bool gridRayBoxEntry(const float* box, const float* o, const float* d, float* entryDistance,
                     float* entryPoint) {
    bool inside = true;
    // The value -1 marks an axis that offers no entry plane: the origin is already between its
    // faces, or the ray runs parallel to them.
    float candidate[3] = {-1.0f, -1.0f, -1.0f};
    float face[3] = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < 3; ++a) {
        if (o[a] < box[a]) {
            inside = false;
            face[a] = box[a];
            if (d[a] != 0.0f) candidate[a] = (box[a] - o[a]) / d[a];
        } else if (o[a] > box[3 + a]) {
            inside = false;
            face[a] = box[3 + a];
            if (d[a] != 0.0f) candidate[a] = (box[3 + a] - o[a]) / d[a];
        }
    }
    if (inside) {
        *entryDistance = 0.0f;
        for (int a = 0; a < 3; ++a)
            entryPoint[a] = o[a];
        return true;
    }
    // The entry plane is the farthest candidate, since the ray is inside the box only after
    // passing all of them. For the box 0..1, origin (-1, 0.5, -3) and direction (1, 0, 2), the
    // candidates are 1, none and 1.5; z wins, and at 1.5 the point is (0.5, 0.5, 0), a hit.
    int plane = 0;
    for (int a = 1; a < 3; ++a)
        if (candidate[a] > candidate[plane]) plane = a;
    // A plane behind the origin (or none) is a miss.
    if (!(candidate[plane] >= 0.0f)) return false;
    const float t = candidate[plane];
    for (int a = 0; a < 3; ++a) {
        if (a == plane) {
            // The coordinate is taken from the face instead of being computed, so rounding cannot
            // put the entry point slightly outside the box.
            entryPoint[a] = face[a];
            continue;
        }
        entryPoint[a] = o[a] + t * d[a];
        if (entryPoint[a] < box[a] || entryPoint[a] > box[3 + a]) return false;
    }
    *entryDistance = t;
    return true;
}

// Rays.
ZvStatus gridStartRay(SpatialGrid* g, const float* origin, const float* direction,
                      float maxDistance) {
    // The build comes before the box test because it may widen flat axes or clip the box. An empty
    // grid is turned away first, so no cells are made for it.
    if (g->needsBuild != 0) {
        if (g->itemCount == 0 && g->handedDown == nullptr) return SPATIAL_SUBDIVIDE_RAY_ERROR;
        const ZvStatus status = gridBuild(g);
        if (status != 0) return status;
    }
    if (g->itemCount == 0) return SPATIAL_SUBDIVIDE_RAY_ERROR;
    g->maxDistance = maxDistance != 0.0f ? maxDistance : FLT_MAX;
    for (int a = 0; a < 3; ++a) {
        g->origin[a] = origin[a];
        g->direction[a] = direction[a];
        const float d = direction[a];
        g->step[a] = static_cast<int16_t>(d < 0.0f ? -1 : (d > 0.0f ? 1 : 0));
        if (d != 0.0f) {
            g->inverseDirection[a] = 1.0f / d;
            // The distance to a plane then takes one multiplication and one addition: plane x
            // inverse + this value equals (plane - origin) / direction. With origin 1, direction 2
            // and plane 5, that is 5 x 0.5 - 0.5 = 2.
            g->negOriginInverse[a] = -origin[a] * g->inverseDirection[a];
        } else {
            g->inverseDirection[a] = FLT_MAX;
            g->negOriginInverse[a] = FLT_MAX;
        }
    }
    float entryDistance = 0.0f;
    if (!gridRayBoxEntry(g->box, origin, direction, &entryDistance, g->entry))
        return SPATIAL_SUBDIVIDE_RAY_ERROR;
    g->entryDistance = entryDistance;
    gridCellOf(g, g->entry, g->index);
    float exit = FLT_MAX;
    for (int a = 0; a < 3; ++a) {
        if (g->step[a] == 0) {
            g->nextCrossing[a] = FLT_MAX;
            g->crossingStep[a] = 0.0f;
            continue;
        }
        // A ray moving up leaves through the cell's upper face, which is the lower face of the
        // next index; one moving down leaves through its own lower face. For index 2, cell size
        // 1.25 and box minimum 0, the planes are 3.75 and 2.5.
        const int32_t boundary = g->step[a] > 0 ? g->index[a] + 1 : g->index[a];
        const float plane = static_cast<float>(boundary) * g->cellSize[a] + g->box[a];
        g->nextCrossing[a] = plane * g->inverseDirection[a] + g->negOriginInverse[a];
        g->crossingStep[a] = std::fabs(g->cellSize[a] * g->inverseDirection[a]);
        if (g->nextCrossing[a] < exit) exit = g->nextCrossing[a];
    }
    g->exitDistance = exit;
    g->current = -1;
    return 0;
}

namespace {

// The segment of the current cell: the ray between the distances at which
// it enters and leaves the cell, widened by the margins.
void setSegment(SpatialGrid* g, float entered) {
    const float exit = g->exitDistance < g->maxDistance ? g->exitDistance : g->maxDistance;
    for (int a = 0; a < 3; ++a) {
        // The margin takes the sign of the step, so the start moves back and the end moves forward
        // along the ray. An axis the ray does not move on gets no margin.
        const float m = static_cast<float>(g->step[a]) * g->margin[a];
        g->segEntry[a] = g->origin[a] + entered * g->direction[a] - m;
        g->segExit[a] =
            (exit < FLT_MAX ? g->origin[a] + exit * g->direction[a] : g->segEntry[a]) + m;
    }
}

} // namespace

ZvStatus gridNextCell(SpatialGrid* g, GridLink** links, int32_t candidate,
                      const float* candidatePoint) {
    *links = nullptr;
    if (g->current >= 0) {
        // A hit may lie beyond the current cell, since an item is linked into several cells, and a
        // later cell could still hold a nearer one. It is therefore final only when its point
        // falls in the current cell. The box test is needed because gridCellOf clamps, which would
        // place an outside point in a border cell.
        if (candidate != 0) {
            bool inside = true;
            for (int a = 0; a < 3; ++a)
                if (candidatePoint[a] < g->box[a] || candidatePoint[a] > g->box[3 + a])
                    inside = false;
            int32_t index[3];
            if (inside && gridCellOf(g, candidatePoint, index) == g->current)
                return SPATIAL_SUBDIVIDE_INTERSECT_FOUND;
        }
    } else {
        g->current = cellNumber(g, g->index);
        setSegment(g, g->entryDistance);
        GridCell& cell = g->cells[g->current];
        // The entry cell is handed out without stepping. If it is empty, control falls through to
        // the walk, which looks for the first occupied cell.
        if (cell.links != nullptr) {
            *links = cell.links;
            return 0;
        }
    }
    // Advance: every axis whose crossing is the nearest steps (on ties
    // several together, through an edge or a corner). The walk runs on
    // scalars and steps the axes without a branch each: the axis of a ray
    // changes from cell to cell in no pattern a predictor could learn.
    float nx = g->nextCrossing[0], ny = g->nextCrossing[1], nz = g->nextCrossing[2];
    int32_t ix = g->index[0], iy = g->index[1], iz = g->index[2];
    const int32_t sx = g->step[0], sy = g->step[1], sz = g->step[2];
    // The first index outside the grid in the direction of travel. An axis with step 0 gets -1,
    // which its index never reaches, because its crossing stays at FLT_MAX and it is never chosen
    // to step.
    const int32_t ex = sx > 0 ? g->n[0] : -1;
    const int32_t ey = sy > 0 ? g->n[1] : -1;
    const int32_t ez = sz > 0 ? g->n[2] : -1;
    const int32_t strideY = sy * g->n[0];
    const int32_t strideZ = sz * g->nxy;
    const float dx = g->crossingStep[0], dy = g->crossingStep[1], dz = g->crossingStep[2];
    const float maxDistance = g->maxDistance;
    const uint64_t* occupied = g->occupied;
    int32_t number = g->current;
    ZvStatus answer = SPATIAL_SUBDIVIDE_TERMINATE_RAY;
    for (;;) {
        const float nearer = nx < ny ? nx : ny;
        const float entered = nearer < nz ? nearer : nz;
        if (entered == FLT_MAX || entered > maxDistance) break;
        // Exact comparison is right here, since entered is a copy of one of the three values. With
        // crossings 2, 2 and 5, both x and y step and the ray moves to the diagonal neighbour.
        const bool stepX = nx == entered;
        const bool stepY = ny == entered;
        const bool stepZ = nz == entered;
        ix += stepX ? sx : 0;
        iy += stepY ? sy : 0;
        iz += stepZ ? sz : 0;
        number += (stepX ? sx : 0) + (stepY ? strideY : 0) + (stepZ ? strideZ : 0);
        nx += stepX ? dx : 0.0f;
        ny += stepY ? dy : 0.0f;
        nz += stepZ ? dz : 0.0f;
        // This must come before the bitmap lookup: once an index has left the grid, number may
        // name a cell in another row or lie past the array.
        if ((ix == ex) | (iy == ey) | (iz == ez)) break;
        if ((occupied[number >> 6] & (uint64_t(1) << (number & 63))) == 0) continue;
        // The crossings have already been advanced, so the smallest one is now the distance at
        // which the ray leaves this new cell.
        const float leave = nx < ny ? nx : ny;
        g->exitDistance = leave < nz ? leave : nz;
        g->current = number;
        g->nextCrossing[0] = nx;
        g->nextCrossing[1] = ny;
        g->nextCrossing[2] = nz;
        g->index[0] = ix;
        g->index[1] = iy;
        g->index[2] = iz;
        setSegment(g, entered);
        *links = g->cells[number].links;
        return 0;
    }
    // When the walk ends, the crossings and indices are stored but current still names the last
    // cell handed out.
    g->nextCrossing[0] = nx;
    g->nextCrossing[1] = ny;
    g->nextCrossing[2] = nz;
    g->index[0] = ix;
    g->index[1] = iy;
    g->index[2] = iz;
    return answer;
}
