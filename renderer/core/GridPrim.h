// The spatial-subdivision primitive (class 4): a uniform grid (SpatialGrid)
// over its children in the object space of its instance. Rays are walked
// through the cells they cross; an item that missed a ray is not tested
// again for that ray, and the walk ends in the cell that holds the best hit.
//
// Children whose class inserts element by element (a triangle mesh) are held
// as one whole-primitive item on the item list (which keeps the reference)
// plus one item per element, numbered from 1, which are what the cells link.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Bound;
struct HitRecord;
struct LibContext;
struct Prim;
struct RayRecord;
struct Renderer;
struct RenderGlobals;
struct SpatialGrid;

// The class operations. createData takes an int32 grid type (1 when null).
ZvStatus gridIntersect(RenderGlobals* globals, Prim* prim, void* container, RayRecord* ray,
                       float minimumScale, float nearest, int32_t kind, HitRecord** hit,
                       int32_t* found);
ZvStatus gridBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus gridExpand(Renderer* renderer, Prim* prim);
ZvStatus gridAddChild(Renderer* renderer, Prim* prim, Prim* child);
ZvStatus forEachSSChild(Renderer* renderer, Prim* prim, ZvStatus (*proc)(Renderer*, Prim*));
ZvStatus newGridData(LibContext* context, void* type, void** data);
ZvStatus freeGridData(LibContext* context, void* data);
ZvStatus gridPrint(Prim* prim);
ZvStatus gridPrepare(Renderer* renderer, Prim* prim, void* xform);

// Whether the ray hits any triangle of a prepared mesh that the prepared
// grid holds element by element, itself or in a grid it holds (*found 1):
// each triangle tested as the mesh's own ray test would, with minimumScale
// and no far limit, but only those in the cells the ray crosses, up to the
// first hit. *handled is false, and nothing is tested, for a primitive that
// is no grid or no mesh, or when the mesh's planes cannot be built.
ZvStatus gridMeshAnyHit(Prim* grid, Prim* mesh, const RayRecord* ray, float minimumScale,
                        int32_t* found, bool* handled);
