// The polygon primitive (class 0): a planar convex polygon with vertices of
// one layout. It is the only class that the scanline renderer turns into
// edges directly; spheres, meshes and old-interface geometry end as polygons.
//
// PolyData is the private data that every tessellator builds; PolyFrame the
// per-frame record, one block of the renderer's polygon-data pool, whose
// derived vertices lie in the block's room after the record when they fit
// and in a counted allocation of their own otherwise. A frame
// whose state has POLY_CULLED takes no further part in the frame; one that
// reached the end of polyPrepare holds keptCount >= 3 derived vertices of
// derivedFloats floats each, in camera space, laid out by derivedLayout.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Bound;
struct HitRecord;
struct LibContext;
struct Prim;
struct PrimXform;
struct RayRecord;
struct Renderer;
struct RenderGlobals;
struct ShdrContext;
struct ViewBox;

// Polygon flag bits.
constexpr int32_t POLY_REVERSED = 0x1; // the old interface turns it into Prim flag 0x40
constexpr int32_t POLY_NO_RAYS = 0x10; // kept out of every ray intersection

struct PolyData {
    int16_t vertexCount;     // n, at least 3 to prepare
    int16_t layout;          // vertex layout flags (PL_*)
    int16_t floatsPerVertex; // k
    int16_t attribute;       // surface index in the owning instance's surface list
    int32_t polyFlags;
    float* vertices; // n x k floats, position first; from makePolyData, in the record's own block
};

// The creation argument of the class's createData.
struct PolyDataShape {
    int16_t vertexCount;
    int16_t floatsPerVertex;
};

// PolyFrame state bits.
constexpr int32_t POLY_CULLED = 0x1;        // culled or failed
constexpr int32_t POLY_BACK_FACING = 0x2;   // normals reversed
constexpr int32_t POLY_KEPT_FOR_RAYS = 0x4; // hidden from the camera, kept for rays and shadows
constexpr int32_t POLY_RATES_FILLED = 0x8;  // textureRates holds the pair
constexpr int32_t POLY_PROJECTED = 0x20;    // the room after the vertices holds their projections

// Dominant-axis codes.
constexpr uint8_t POLY_AXIS_X = 3;
constexpr uint8_t POLY_AXIS_Y = 4;
constexpr uint8_t POLY_AXIS_Z = 5;

struct PolyFrame {
    int32_t state;
    int16_t keptCount;
    float* vertices; // keptCount x derivedFloats, camera space; in the frame's block or counted
    int32_t derivedLayout;
    int16_t derivedFloats;
    float normal[3]; // unit facet normal in camera space, reversed when back-facing
    uint8_t dominantAxis;
    uint8_t axisA; // the two axes of the 2-D tests: (1, 2), (0, 2) or (0, 1)
    uint8_t axisB;
    float planeConstant;     // normal . first derived position
    float depthGradients[2]; // depth renderer only: -d depth / d sy, -d depth / d sx
    float textureRates[2];   // u and v rates for ray footprints
    int32_t surfaceId;       // coplanar-group number of the visible-span resolution
};

// A PolyData with room for n x k floats, all else 0; null when out of memory.
PolyData* makePolyData(int32_t vertexCount, int32_t floatsPerVertex);
void freePolyDataRecord(PolyData* data);

// A polygon primitive whose PolyData (room for n x k floats, all else 0) lives
// in the primitive's own counted block, so the pair costs one allocation:
// INVALID_ARGUMENT for a negative count, NO_MEMORY when the block fails.
ZvStatus createPolygonPrim(LibContext* context, int32_t vertexCount, int32_t floatsPerVertex,
                           Prim** prim);

// The class operations (slot order of PrimClass).
ZvStatus polyIntersect(RenderGlobals* globals, Prim* prim, void* container, RayRecord* ray,
                       float minimumScale, float nearest, int32_t kind, HitRecord** hit,
                       int32_t* found);
ZvStatus polyBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus polySurfaceAttrs(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context);
ZvStatus newPolyData(LibContext* context, void* shape, void** data);
ZvStatus freePolyData(LibContext* context, void* data);
ZvStatus polyFreeFrameData(Renderer* renderer, Prim* prim);
ZvStatus polyPrint(Prim* prim);
ZvStatus polyPrepare(Renderer* renderer, Prim* prim, void* xform);
ZvStatus polyYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y);
ZvStatus polyYMaxView(Renderer* renderer, Prim* prim, const ViewBox* viewBox, const float* matrices,
                      float* y, int32_t* viewClass);
ZvStatus polyDepthPlaneOp(Prim* prim, float* gradients);

// What the scan preparation found: the derived layout and floats per vertex.
struct PolyScanNeeds {
    int32_t derivedLayout;
    int32_t derivedFloats;
};

// The shader work of polyPrepare alone, without geometry: the needs, the
// binding, the derivation count and the check. A non-null argument is a
// PolyScanNeeds that receives the result. Answers the check's status.
ZvStatus polyScanPrepare(Renderer* renderer, Prim* prim, void* needsOut);

// The unit normal of the polygon by Newell's method in double precision;
// DEGENERATE_GEOMETRY for fewer than 3 vertices or a zero normal.
ZvStatus facetNormal(const PolyData* data, float* normal);

// *back = 1 when the polygon faces away from the eye under the pair, with
// the frame's plane normal; DEGENERATE_GEOMETRY for fewer than 3 vertices.
ZvStatus polyBackFacing(int32_t perspective, const Prim* prim, const PrimXform* xform,
                        int32_t* back);

// The largest projected screen y of the vertices under the point matrix; and
// that maximum with the view class (1 inside, -1 outside, 0 crossing), the
// part in front of the near plane clipped away first.
ZvStatus getYMax(const ViewBox* viewBox, const PolyData* data, const float* matrix, float* y);
ZvStatus getYMaxView(const ViewBox* viewBox, const PolyData* data, const float* matrix, float* y,
                     int32_t* viewClass);

// The screen-plane depth gradients of a prepared polygon from the Newell sums
// (A, B, C) of its projected points: (B / C, A / C), or 0, 0 for an edge-on C.
void polyDepthPlane(const ViewBox* viewBox, const PolyFrame* frame, float* gradients);

// The projected positions (three floats a kept vertex, as the view box's
// divide makes them from the derived ones) that preparation for a depth map
// left in the frame's room, or null when it left none.
inline const float* polyProjectedPositions(const PolyFrame* frame) {
    if ((frame->state & POLY_PROJECTED) == 0) return nullptr;
    return frame->vertices + static_cast<size_t>(frame->keptCount) * frame->derivedFloats;
}
