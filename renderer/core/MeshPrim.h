// The triangle-mesh primitive (class 3): an indexed set of triangles over
// shared vertices. It is intersected directly, triangle by triangle (and can
// be inserted into a grid element by element), and expands into one polygon
// primitive per triangle for the scanline renderer.
//
// Element numbers are 1-based: element e names triangle e - 1 (0 asks for
// every triangle), and a hit's container field holds the triangle's index +
// 1 as well, which meshSurfaceAttrs reads back.
//
// A prepared mesh (MeshFrame attached) holds one derived camera-space vertex
// of derivedFloats floats per mesh vertex; planes is null until the first ray
// test of the frame builds one TrianglePlane per triangle. Right after the
// derived vertices, in the same block, lies one ScreenVertex per vertex: its
// projection is valid once screenBuilt is set, for the view box projection
// numbers in projectionKey, and its class bits once classesBuilt is set, for
// the box ranges in rangeKey (a new projection clears classesBuilt).
// screenReady is set while an expansion's scheduler may read them for its
// view box, and handing is 1 + the triangle that meshExpand is handing to the
// renderer, 0 at any other time; handedY, handedDecided and handedClass are
// then that triangle's screen extent. While the screen is ready, droppedIds,
// when set, is where a triangle wholly outside the view leaves its id instead
// of being made (the scheduler would drop it on arrival).
#pragma once

#include <cstdint>

#include "renderer/core/rayPolygonHit.h"
#include "renderer/system/ZvStatus.h"

struct Bound;
struct HitRecord;
struct LibContext;
struct Prim;
struct RayRecord;
struct Renderer;
struct RenderGlobals;
struct ShdrContext;
struct ViewBox;

struct MeshData {
    int32_t vertexCount;
    int32_t triangleCount;
    int16_t layout;    // vertex layout flags (PL_*); normals are required
    int16_t polyFlags; // carried, printed
    int16_t floatsPerVertex;
    int16_t attribute;  // surface index in the owning instance's surface list
    int32_t indexCount; // entries of indices; 0 when there are none
    int32_t* indices;   // three per triangle, or null: triangle t is 3t, 3t + 1, 3t + 2
    float* vertices;    // vertexCount x floatsPerVertex, position first
};

// The creation argument of the class's createData.
struct MeshDataShape {
    int32_t vertexCount;
    int32_t triangleCount;
    int16_t floatsPerVertex;
    int32_t indexCount;
};

// One triangle's plane: unit normal (all 0 for a degenerate triangle), the
// plane constant and the two axes of the 2-D test.
using TrianglePlane = PolyPlane;

// A mesh vertex on the screen: its projected x and y, its camera-space z and
// its view class bits against the box ranges (x | y << 3 | z << 6, each 1
// below, 2 inside, 4 above).
struct ScreenVertex {
    float x;
    float y;
    float z;
    int32_t classes;
};

struct MeshFrame {
    float* vertices;       // one derived vertex per mesh vertex
    TrianglePlane* planes; // built on the first ray test of the frame
    int32_t derivedLayout;
    int32_t derivedFloats;
    ScreenVertex* screen;  // one per mesh vertex, after the derived vertices
    int32_t projectionKey; // the view box's projection, scale and offset of screen
    float scaleKey[6];
    float rangeKey[6];     // the view box's lo and hi of the class bits
    int32_t screenBuilt;   // screen holds the projection under the keys
    int32_t classesBuilt;  // and the class bits
    int32_t screenReady;   // both answer for the view box of the expansion under way
    int32_t handing;       // 1 + the triangle being handed to the renderer; 0: none
    float handedY;         // its largest projected y
    int32_t handedDecided; // its view class is decided by the screen vertices
    int32_t handedClass;   // and is this one
    int32_t* droppedIds;   // the last id of a triangle not made; null: all are made
};

// One triangle's hit: the point, the distance and the weights of the second
// (b) and third (a) vertex.
struct MeshTriangleHit {
    float point[3];
    float distance;
    float weightA;
    float weightB;
};

// The fan test of triangle t of a prepared mesh whose planes are built (no
// hit record taken): parallel rays (|N . D| < 0.00025), hits nearer than
// minimumScale x 0.00025, at or beyond a non-zero far limit or beyond the
// ray's non-zero maximum distance miss, and so does a triangle too thin to
// decide (|det| < 1e-10).
bool meshTriangleHit(const MeshData* data, const MeshFrame* frame, int32_t t, const RayRecord* ray,
                     float minimumScale, float farLimit, MeshTriangleHit* out);

// A hit record of triangle t from its hit: container t + 1, element 2.
void meshFillHit(Prim* prim, int32_t t, const MeshTriangleHit* hit, const RayRecord* ray,
                 HitRecord* record);

// Builds the triangle planes of a prepared mesh when they are not built yet;
// NO_MEMORY when they cannot be.
ZvStatus meshEnsurePlanes(Prim* prim);

// Readies a prepared mesh's screen vertices for an expansion scheduled under
// a view box (its projection) and a box of its ranges (the crop-narrowed
// view), building what the keys do not match; nothing for a mesh that is not
// prepared. meshLeaveScreen ends the readiness with the expansion. With
// droppedIds the scheduler drops a triangle wholly outside the ranges on
// arrival, with nothing else done: the expansion then makes no polygon for
// it, takes the id the polygon would have taken and leaves it there, as the
// scheduler's last id (a triangle the expansion makes is never reversed).
void meshReadyScreen(Prim* mesh, const ViewBox* viewBox, const ViewBox* ranges,
                     int32_t* droppedIds);
void meshLeaveScreen(Prim* mesh);

// The largest projected y of the corners of the triangle that meshExpand is
// handing to the renderer, and with classify its view class under the ready
// ranges, from the mesh's projected vertices (made once per view box, not
// once per corner): the answers of the polygon's yMax and yMaxView with an
// identity matrix, as the triangle's vertices are copies of the derived ones.
// False when the screen is not ready, no triangle is handed, or the triangle
// reaches in front of the near plane (the polygon's own operation clips it).
bool meshHandedYMax(Prim* mesh, bool classify, float* y, int32_t* viewClass);

// A MeshData with zeroed vertex (and index) arrays; null when out of memory.
MeshData* makeMeshData(const MeshDataShape* shape);

// The class operations.
ZvStatus meshIntersect(RenderGlobals* globals, Prim* prim, void* element, RayRecord* ray,
                       float minimumScale, float nearest, int32_t kind, HitRecord** hit,
                       int32_t* found);
ZvStatus meshBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus meshSurfaceAttrs(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context);
ZvStatus meshExpand(Renderer* renderer, Prim* prim);
ZvStatus newMeshData(LibContext* context, void* shape, void** data);
ZvStatus freeMeshData(LibContext* context, void* data);
ZvStatus meshFreeFrameData(Renderer* renderer, Prim* prim);
ZvStatus meshPrint(Prim* prim);
ZvStatus meshPrepare(Renderer* renderer, Prim* prim, void* xform);
ZvStatus meshYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y);
ZvStatus meshElementsBegin(Prim* prim);
ZvStatus meshElementBound(Prim* prim, int32_t index, Bound* bound, int32_t* next);

// The three vertex indices of triangle t.
inline void meshTriangle(const MeshData* data, int32_t t, int32_t* i) {
    if (data->indices != nullptr) {
        i[0] = data->indices[3 * t];
        i[1] = data->indices[3 * t + 1];
        i[2] = data->indices[3 * t + 2];
    } else {
        i[0] = 3 * t;
        i[1] = 3 * t + 1;
        i[2] = 3 * t + 2;
    }
}
