// The sphere primitive (class 1): an analytic sphere with a pole axis and a
// seam axis. Rays intersect it exactly; for the scanline renderer it is
// tessellated into latitude-longitude polygons. Its per-frame data holds the
// sphere in camera space, the radius scaled by the cube root of the
// magnitude of the point matrix's determinant (so a mirrored instance keeps
// a positive radius).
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
struct ShdrContext;
struct ViewBox;

struct SphereData {
    float centre[3];
    float radius;
    float pole[3]; // latitude +90
    float seam[3]; // longitude 0 on the equator
    int16_t attribute;
    int16_t tessLayout; // bit 0 normals, bit 1 uv, bit 2 colours
    int16_t tessLevel;  // N: latitude step 180 / N, longitude step 360 / (2 N)
};

struct SphereFrame {
    float centre[3];
    float pole[3];  // unit
    float seam[3];  // unit
    float third[3]; // seam x pole
    float radius;
    float inverseRadius;
};

// The class operations. createData copies the SphereData given (zeroed
// without one).
ZvStatus sphereIntersect(RenderGlobals* globals, Prim* prim, void* container, RayRecord* ray,
                         float minimumScale, float nearest, int32_t kind, HitRecord** hit,
                         int32_t* found);
ZvStatus sphereBound(Prim* prim, int32_t kind, Bound* bound);
ZvStatus sphereSurfaceAttrs(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context);
ZvStatus sphereExpand(Renderer* renderer, Prim* prim);
ZvStatus newSphereData(LibContext* context, void* argument, void** data);
ZvStatus freeSphereData(LibContext* context, void* data);
ZvStatus sphereFreeFrameData(Renderer* renderer, Prim* prim);
ZvStatus spherePrint(Prim* prim);
ZvStatus spherePrepare(Renderer* renderer, Prim* prim, void* xform);
ZvStatus sphereYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y);

// The scale of the radius under a point matrix: |det|^0.33333333 of its
// upper 3 x 3 part.
float sphereRadiusScale(const float* pointMatrix);
