// The spatial-subdivision primitive: preparation, the ray walk with
// mailboxes and early exit, children, expansion and bounds.
#include "renderer/core/GridPrim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "renderer/core/Bound.h"
#include "renderer/core/InstMarker.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SpatialGrid.h"
#include "renderer/core/UpdateFF.h"
#include "renderer/core/Vertex.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbVector.h"

namespace {

// Registers the grid's class operations and walks rays through its cells. Adding children fills
// the item list; gridPrepare then activates the whole children and stores the inverse transform
// with which startInGrid brings a ray into grid space. A walk pulls one cell at a time from
// gridNextCell and tests the cell's linked items against the box of the ray's segment there. The
// current cell, segment and step live in the grid, and the mailboxes in its items, so a walk must
// end before another starts on the same grid.
constexpr float kOrthonormal = 0.00001f;

SpatialGrid* gridOf(const Prim* prim) {
    return static_cast<SpatialGrid*>(prim->data);
}

// The handler's answer decides what follows: 0 forgives the failure, and callers that look at the
// answer return any other value. A null renderer reports without a context.
ZvStatus report(Renderer* renderer, ZvStatus status) {
    LibContext* context = renderer != nullptr ? renderer->globals.libContext : nullptr;
    return errorHandler(status, context, nullptr);
}

// Looks at the rows of the upper 3x3 part: each squared length must be within the tolerance of 1,
// and each row's dot product with the next within it of 0. A uniform scale of 1.001 gives a
// squared length of about 1.002 and fails.
bool orthonormal(const float* m) {
    for (int r = 0; r < 3; ++r) {
        const float* a = m + 4 * r;
        const float self = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] - 1.0f;
        if (self < -kOrthonormal || self > kOrthonormal) return false;
        // The remainder pairs the last row with the first, so the three rows are compared in all
        // three pairs.
        const float* b = m + 4 * ((r + 1) % 3);
        const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        if (dot < -kOrthonormal || dot > kOrthonormal) return false;
    }
    return true;
}

// Prepares a primitive that the ray reached before the scan did. A failure
// is reported; the primitive is then skipped (false).
bool prepareOnDemand(Renderer* renderer, Prim* prim) {
    if ((prim->flags & PRIM_PREPARED) != 0) return true;
    PrimXform xform;
    primXformOf(prim, &xform);
    const ZvStatus status = prim->primClass->prepare(renderer, prim, &xform);
    if (status != 0) {
        if (!isTerminate(status)) report(renderer, status | RENDER_ERROR);
        return false;
    }
    // Set only on success, so a child whose preparation failed is tried again when one of its
    // items is next reached.
    prim->flags |= PRIM_PREPARED;
    return true;
}

// The box of the segment between two points, and the overlap of an item box
// with it.
void segmentBox(const float* a, const float* b, float* lo, float* hi) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = a[k] < b[k] ? a[k] : b[k];
        hi[k] = a[k] < b[k] ? b[k] : a[k];
    }
}

// An item box holds its three minima, then its three maxima. The comparisons are strict, so boxes
// that merely touch overlap, and a flat triangle lying exactly on the segment's box is still
// tested.
bool overlaps(const float* box, const float* lo, const float* hi) {
    return !(box[3] < lo[0] || box[0] > hi[0] || box[4] < lo[1] || box[1] > hi[1] ||
             box[5] < lo[2] || box[2] > hi[2]);
}

// The best hit so far: either a hit record, or a mesh triangle found by the
// direct test, whose record is made only when the walk ends.
struct Best {
    // During the walk at most one of record and mesh is set. A record here is owned by the walk
    // and must be given back when it is replaced or the walk fails.
    HitRecord* record = nullptr;
    Prim* mesh = nullptr;
    int32_t triangle = -1;
    MeshTriangleHit hit{};
    float distance = 0.0f; // 0: none
    const float* point() const { return record != nullptr ? record->point : hit.point; }
};

// The constant exists for its initialiser, which fills in the class entry during static
// initialisation; its value is not read.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_GRID);
    c->intersect = gridIntersect;
    c->bound = gridBound;
    c->expand = gridExpand;
    c->addChild = gridAddChild;
    c->forEachChild = forEachSSChild;
    c->createData = newGridData;
    c->freeData = freeGridData;
    // Nothing to free per frame: gridPrepare keeps its results in the SpatialGrid itself.
    c->freeFrameData = [](Renderer*, Prim*) -> ZvStatus { return 0; };
    c->print = gridPrint;
    c->prepare = gridPrepare;
    return true;
}();

} // namespace

// Private data.
ZvStatus newGridData(LibContext* context, void* type, void** data) {
    *data = nullptr;
    SpatialGrid* grid = nullptr;
    const int32_t kind = type != nullptr ? *static_cast<const int32_t*>(type) : 1;
    const ZvStatus status = newSpatialSub(&grid, kind, context);
    if (status != 0) return status;
    *data = grid;
    return 0;
}

ZvStatus freeGridData(LibContext* /*context*/, void* data) {
    auto* grid = static_cast<SpatialGrid*>(data);
    if (grid == nullptr) return 0;
    // Only whole-primitive items are released, since gridAddChild takes one reference per child
    // however many elements it has. A mesh of 500 triangles is released once, not 501 times. This
    // comes before freeSpatialSub, while the list can still be walked.
    for (GridItem* item = grid->items; item != nullptr; item = item->next)
        if (item->element == 0) releaseObject(&item->prim->header);
    return freeSpatialSub(&grid->header);
}

ZvStatus gridPrint(Prim* /*prim*/) {
    std::printf("SS Object\n");
    return 0;
}

ZvStatus gridBound(Prim* prim, int32_t kind, Bound* bound) {
    // The values are left unwritten for a sphere; the status tells the caller not to use them.
    if (kind == BOUND_SPHERE) {
        bound->kind = BOUND_SPHERE;
        return NOT_SUPPORTED;
    }
    if (kind != BOUND_BOX && kind != BOUND_NATURAL) return UNKNOWN_BOUND_TYPE;
    // A natural bound is answered with the box as well. It is in the grid's own space, which is
    // why gridIntersect transforms it before measuring it.
    bound->kind = BOUND_BOX;
    std::memcpy(bound->values, gridOf(prim)->box, sizeof(bound->values));
    return 0;
}

// Children: element by element where the class allows it.
ZvStatus gridAddChild(Renderer* /*renderer*/, Prim* prim, Prim* child) {
    SpatialGrid* grid = gridOf(prim);
    // Taken before anything can fail, so every failing path below has to release it. On success it
    // belongs to the child's whole-primitive item, until freeGridData or a forgiven failure in
    // gridPrepare drops it.
    takeObject(&child->header);
    Bound bound{};
    float box[6];
    ZvStatus status = child->primClass->bound(child, BOUND_BOX, &bound);
    if (status == 0) status = boundToBox(&bound, box);
    if (status != 0) {
        releaseObject(&child->header);
        return status;
    }
    // A non-zero answer means the class cannot be inserted by element, so the child becomes a
    // single item numbered 0.
    if (child->primClass->elementsBegin(child) != 0) {
        status = gridAddItem(grid, child, 0, box, nullptr);
        if (status != 0) releaseObject(&child->header);
        return status;
    }
    status = gridAddElements(grid, child, box, nullptr);
    if (status != 0) releaseObject(&child->header);
    return status;
}

ZvStatus forEachSSChild(Renderer* renderer, Prim* prim, ZvStatus (*proc)(Renderer*, Prim*)) {
    SpatialGrid* grid = gridOf(prim);
    if (grid == nullptr) return 0;
    for (GridItem* item = grid->items; item != nullptr; item = item->next) {
        // Element items share their primitive with a whole item, so passing over them calls the
        // procedure once per child rather than once per triangle.
        if (item->element != 0) continue;
        Prim* child = item->prim;
        const bool nested = child->primClass->classId == PRIM_GRID;
        if (nested) {
            const ZvStatus status = child->primClass->forEachChild(renderer, child, proc);
            if (status != 0) return status;
        }
        // Nested grids have had their own children visited by now and are passed on after them.
        // When depth is above 0 they are the only children passed on; plain ones are left out. The
        // first non-zero status ends the whole traversal.
        if (grid->depth > 0 && !nested) continue;
        const ZvStatus status = proc(renderer, child);
        if (status != 0) return status;
    }
    return 0;
}

ZvStatus gridExpand(Renderer* renderer, Prim* prim) {
    for (GridItem* item = gridOf(prim)->items; item != nullptr; item = item->next) {
        Prim* child = item->prim;
        // Children not prepared yet are not handed to the renderer, and neither are nested grids.
        // The remaining whole children go in with the box kept on their item.
        if (item->element != 0 || (child->flags & PRIM_PREPARED) == 0 ||
            child->primClass->classId == PRIM_GRID)
            continue;
        const ZvStatus status = renderer->addPrim(renderer, child, item->box);
        if (status == 0) continue;
        if (isTerminate(status)) return status;
        const ZvStatus answer = report(renderer, status | RENDER_ERROR);
        if (answer != 0) return answer;
    }
    return 0;
}

// Preparation: the grid waits on its instance's deferred list, its whole
// primitives are prepared with its transform, and it keeps the inverse.
ZvStatus gridPrepare(Renderer* renderer, Prim* prim, void* argument) {
    SpatialGrid* grid = gridOf(prim);
    const auto* xform = static_cast<const PrimXform*>(argument);
    // A forgiven failure here leaves the grid off the deferred list, but its preparation still
    // goes on.
    ZvStatus status = instDeferGrid(renderer, prim);
    if (status != 0) {
        if (isTerminate(status)) return status;
        const ZvStatus answer = report(renderer, status | RENDER_ERROR);
        if (answer != 0) return answer;
    }
    // Copied first because the children are activated with the grid's own copy; the argument may
    // be a local of the caller, as it is in prepareOnDemand.
    grid->xform = *xform;
    // Walking by the address of the link lets an item be cut out the same way at the head and in
    // the middle. After a removal the link already leads to the next item, so it is not advanced.
    GridItem** link = &grid->items;
    while (*link != nullptr) {
        GridItem* item = *link;
        if (item->element != 0 || (item->prim->flags & PRIM_PREPARED) != 0) {
            link = &item->next;
            continue;
        }
        status = activatePrim(renderer, item->prim, &grid->xform);
        if (status == 0) {
            item->prim->flags |= PRIM_EXPANDED;
            link = &item->next;
            continue;
        }
        if (isTerminate(status)) return status;
        const ZvStatus answer = report(renderer, status | RENDER_ERROR);
        if (answer != 0) return answer;
        // Forgiven: the primitive leaves the grid. Elements not made yet
        // leave with it; ones already linked stay but are skipped as
        // unprepared.
        *link = item->next;
        // Asked before the release below, which may destroy the primitive. An answer of 0 means
        // the child goes in by element, so the elements it still had to come are taken off the
        // count.
        if (item->prim->primClass->elementsBegin(item->prim) == 0) grid->itemCount -= item->pending;
        releaseObject(&item->prim->header);
        grid->needsBuild = 1;
    }
    // A matrix without an inverse falls back to the identity, so rays are then walked
    // untransformed.
    if (matInvert(grid->xform.pointMatrix, grid->inverse) != 0) matIdentity(grid->inverse);
    std::memcpy(grid->inverseRotation, grid->inverse, sizeof(grid->inverse));
    // Elements 12 to 14 are the translation, which applies to points but must not shift a
    // direction.
    grid->inverseRotation[12] = grid->inverseRotation[13] = grid->inverseRotation[14] = 0.0f;
    grid->inverseRotation[15] = 1.0f;
    if (orthonormal(grid->inverseRotation)) {
        grid->flags |= GRID_ORTHONORMAL;
    } else {
        grid->flags &= ~GRID_ORTHONORMAL;
    }
    grid->owner = prim;
    return 0;
}

namespace {

// The ray in the grid's space, started on its cells: 0,
// SPATIAL_SUBDIVIDE_RAY_ERROR when it misses them, or the build's failure.
ZvStatus startInGrid(SpatialGrid* grid, const RayRecord* ray, float* origin, float* direction) {
    xformPoint(grid->inverse, ray->origin, origin);
    vecXform3(grid->inverseRotation, ray->direction, direction);
    // Only a matrix found orthonormal keeps the direction's length. In a grid scaled by 2 the
    // inverse turns a unit direction into one of length 0.5, which has to be made unit again.
    if ((grid->flags & GRID_ORTHONORMAL) == 0) vecNormalize(direction, direction);
    return gridStartRay(grid, origin, direction, 0.0f);
}

// The box of the current cell's segment, or false for a crowded cell whose
// contents the ray misses.
bool cellSegment(const SpatialGrid* grid, const float* origin, const float* direction, float* lo,
                 float* hi) {
    const GridCell& cell = grid->cells[grid->current];
    // A crowded cell has a box around its contents that can be tighter than the cell. Only the yes
    // or no of the test is used; on false, lo and hi stay unset and the caller must move to the
    // next cell.
    if ((cell.flags & GRID_CELL_CROWDED) != 0) {
        float entryDistance = 0.0f;
        float entryPoint[3];
        if (!gridRayBoxEntry(cell.content, origin, direction, &entryDistance, entryPoint))
            return false;
    }
    segmentBox(grid->segEntry, grid->segExit, lo, hi);
    return true;
}

// The walk of gridIntersect for one mesh's triangles alone, ending at the
// first that the ray hits.
ZvStatus meshAnyHitWalk(Prim* gridPrim, const Prim* mesh, const MeshData* data,
                        const MeshFrame* frame, const RayRecord* ray, float minimumScale,
                        int32_t* found) {
    SpatialGrid* grid = gridOf(gridPrim);
    float origin[3], direction[3];
    ZvStatus status = startInGrid(grid, ray, origin, direction);
    if (status == SPATIAL_SUBDIVIDE_RAY_ERROR) return 0;
    if (status != 0) return status;
    const int32_t rayId = ray->rayId;
    for (;;) {
        GridLink* links = nullptr;
        // No candidate point is passed, since this walk returns at its first hit and has no best
        // hit to compare.
        status = gridNextCell(grid, &links, 0, nullptr);
        if (status != 0) return status == SPATIAL_SUBDIVIDE_TERMINATE_RAY ? 0 : status;
        float segLo[3], segHi[3];
        if (!cellSegment(grid, origin, direction, segLo, segHi)) continue;
        for (GridLink* link = links; link != nullptr; link = link->next) {
            GridItem* item = link->item;
            // Other meshes' elements, the most of the links, are passed over
            // on their number and primitive alone.
            const bool ours = item->element != 0;
            // Two kinds of item pass: elements of the wanted mesh, and whole nested grids, which
            // may hold that mesh further down.
            if (ours ? item->prim != mesh : item->prim->primClass->classId != PRIM_GRID) continue;
            if (item->mailbox == rayId) continue;
            // An item outside this segment is not marked in its mailbox, because a later cell's
            // segment may still meet it.
            if (!overlaps(item->box, segLo, segHi)) continue;
            if (ours) {
                MeshTriangleHit h;
                if (meshTriangleHit(data, frame, item->element - 1, ray, minimumScale, 0.0f, &h)) {
                    *found = 1;
                    return 0;
                }
            } else {
                // The nested grid gets the untransformed ray and applies its own inverse. Its walk
                // state is its own, so this walk can resume where it stopped.
                status = meshAnyHitWalk(item->prim, mesh, data, frame, ray, minimumScale, found);
                if (status != 0 || *found != 0) return status;
            }
            // Reached only after a miss. The mailboxes are shared with gridIntersect, so an item
            // marked here is passed over there too for the same ray number.
            item->mailbox = rayId;
        }
    }
}

} // namespace

ZvStatus gridMeshAnyHit(Prim* gridPrim, Prim* mesh, const RayRecord* ray, float minimumScale,
                        int32_t* found, bool* handled) {
    *found = 0;
    *handled = false;
    // The class tests come first, so that planes are only asked for on a real mesh. Once they are
    // built, the mesh's frame data can be used below.
    if (gridPrim->primClass->classId != PRIM_GRID || (gridPrim->flags & PRIM_PREPARED) == 0 ||
        mesh->primClass->classId != PRIM_TRIMESH || meshEnsurePlanes(mesh) != 0)
        return 0;
    *handled = true;
    return meshAnyHitWalk(gridPrim, mesh, static_cast<const MeshData*>(mesh->data),
                          static_cast<const MeshFrame*>(mesh->frameData), ray, minimumScale, found);
}

// The ray walk.
ZvStatus gridIntersect(RenderGlobals* globals, Prim* prim, void* /*container*/, RayRecord* ray,
                       float /*minimumScale*/, float /*nearest*/, int32_t kind, HitRecord** hit,
                       int32_t* found) {
    *found = 0;
    SpatialGrid* grid = gridOf(prim);
    Renderer* renderer = rendererOf(globals, prim);
    float origin[3], direction[3];
    ZvStatus status = startInGrid(grid, ray, origin, direction);
    // Missing the grid is an ordinary outcome: success, with nothing found.
    if (status == SPATIAL_SUBDIVIDE_RAY_ERROR) return 0;
    if (status != 0) return status;

    // A negative extent means it has not been worked out yet. It is measured once, on the box
    // carried through the point matrix, and kept for later rays.
    if (grid->cachedExtent < 0.0f) {
        Bound box{};
        box.kind = BOUND_BOX;
        std::memcpy(box.values, grid->box, sizeof(box.values));
        transformBound(grid->xform.pointMatrix, &box);
        boundMaxExtent(&box, &grid->cachedExtent);
    }
    const Prim* originPrim = ray->originPrim;
    float intra = 1.0f;
    float inter = 1.0f;
    status = rayKindFactor(renderer, originPrim == nullptr, true, kind, &intra);
    if (status == 0) status = rayKindFactor(renderer, originPrim == nullptr, false, kind, &inter);
    if (status != 0) return status;
    // The factors are relative to the grid's size: a factor of 0.001 in a grid 50 across gives a
    // scale of 0.05.
    intra *= grid->cachedExtent;
    inter *= grid->cachedExtent;
    const bool shadow = (kind & RAY_SHADOW) != 0;
    const int32_t rayId = ray->rayId;
    LibContext* context = prim->primClass->libContext;

    Best best;
    bool candidate = false;
    float candidatePoint[3] = {0.0f, 0.0f, 0.0f};
    for (;;) {
        GridLink* links = nullptr;
        // A hit found in one cell may lie in a later one, because an item can span several cells,
        // and something nearer may come before it. So the walk does not stop at a hit but passes
        // the point on, and gridNextCell decides when to end.
        status = gridNextCell(grid, &links, candidate ? 1 : 0, candidatePoint);
        if (status == SPATIAL_SUBDIVIDE_TERMINATE_RAY ||
            status == SPATIAL_SUBDIVIDE_INTERSECT_FOUND)
            break;
        if (status != 0) break;
        float segLo[3], segHi[3];
        if (!cellSegment(grid, origin, direction, segLo, segHi)) continue;
        GridCell& cell = grid->cells[grid->current];
        GridLink* found_link = nullptr;
        GridLink* found_before = nullptr;
        GridLink* before = nullptr;
        for (GridLink* link = links; link != nullptr; before = link, link = link->next) {
            GridItem* item = link->item;
            if (item->mailbox == rayId) continue;
            if (!overlaps(item->box, segLo, segHi)) continue;
            Prim* child = item->prim;
            if (shadow && (child->flags & PRIM_NO_SHADOW_RAYS) != 0) continue;
            if (!prepareOnDemand(renderer, child)) continue;
            // Children that share the origin primitive's attribute take the intra scale, others
            // the inter scale, as do all children when the ray has no origin primitive. A nested
            // grid ignores the scale it is given and works out its own.
            const float scale =
                originPrim != nullptr && child->attribute == originPrim->attribute ? intra : inter;
            bool nearer = false;
            if (item->element != 0 && child->primClass->classId == PRIM_TRIMESH) {
                MeshTriangleHit h;
                const auto* frame = static_cast<const MeshFrame*>(child->frameData);
                // A mesh without frame data, or whose planes cannot be built, counts as missed.
                if (frame != nullptr &&
                    (frame->planes != nullptr || meshEnsurePlanes(child) == 0) &&
                    meshTriangleHit(static_cast<const MeshData*>(child->data), frame,
                                    item->element - 1, ray, scale, best.distance, &h)) {
                    // The record that is beaten goes back at once, so the walk holds at most one.
                    if (best.record != nullptr) giveBackHitRecord(context, best.record);
                    best.record = nullptr;
                    best.mesh = child;
                    best.triangle = item->element - 1;
                    best.hit = h;
                    best.distance = h.distance;
                    nearer = true;
                }
            } else {
                HitRecord* record = nullptr;
                int32_t hitThis = 0;
                // The element number travels in the container pointer; a whole primitive's 0
                // becomes null.
                status = child->primClass->intersect(
                    globals, child, reinterpret_cast<void*>(static_cast<intptr_t>(item->element)),
                    ray, scale, best.distance, kind, &record, &hitThis);
                if (status != 0) {
                    // A forgiven failure counts as a miss of this item.
                    const ZvStatus answer =
                        isTerminate(status) ? status : report(renderer, status | PRIMITIVE_ERROR);
                    if (answer != 0) {
                        if (best.record != nullptr) giveBackHitRecord(context, best.record);
                        return answer;
                    }
                    hitThis = 0;
                    status = 0;
                }
                if (hitThis != 0) {
                    // A class may ignore the nearest distance it is given, as this one does, so
                    // the result is compared again. At equal distance the earlier hit stays.
                    if (best.distance != 0.0f && !(record->distance < best.distance)) {
                        giveBackHitRecord(context, record);
                    } else {
                        if (best.record != nullptr) giveBackHitRecord(context, best.record);
                        best.record = record;
                        best.mesh = nullptr;
                        best.distance = record->distance;
                        nearer = true;
                    }
                }
            }
            // An item that did not win cannot win later, as the best distance only shrinks, so it
            // is marked and skipped for the rest of this ray. The item that gave the new best
            // stays unmarked.
            if (!nearer) {
                item->mailbox = rayId;
                continue;
            }
            candidate = true;
            xformPoint(grid->inverse, best.point(), candidatePoint);
            // The segment now ends just past the hit, so items wholly beyond it fail the overlap
            // test. With a margin of 0.01, a hit at 3 moves the exit to 3.01 for a step of 1 and
            // to 2.99 for a step of -1.
            for (int a = 0; a < 3; ++a)
                grid->segExit[a] =
                    candidatePoint[a] + static_cast<float>(grid->step[a]) * grid->margin[a];
            segmentBox(grid->segEntry, grid->segExit, segLo, segHi);
            found_link = link;
            found_before = before;
        }
        // Moves the winning link to the head of the cell's list, so a later ray crossing this cell
        // tries that item first and gets a close limit early. It waits until the loop is over,
        // since relinking inside would upset the traversal. Without a predecessor the link is
        // already at the head.
        if (found_link != nullptr && found_before != nullptr) {
            found_before->next = found_link->next;
            found_link->next = cell.links;
            cell.links = found_link;
        }
    }
    // The two walk-ending statuses are normal; any other is a failure, and the record held so far
    // must be given back before returning.
    if (status != 0 && status != SPATIAL_SUBDIVIDE_TERMINATE_RAY &&
        status != SPATIAL_SUBDIVIDE_INTERSECT_FOUND) {
        if (best.record != nullptr) giveBackHitRecord(context, best.record);
        return status;
    }
    if (best.mesh == nullptr && best.record == nullptr) return 0;
    if (best.record == nullptr) {
        // A mesh hit gets its record only now, so a ray that improves on its triangle many times
        // still allocates once for it.
        if (newHitRecord(context, &best.record) != 0) return NO_MEMORY;
        meshFillHit(best.mesh, best.triangle, &best.hit, ray, best.record);
    }
    *hit = best.record;
    *found = 1;
    return 0;
}
