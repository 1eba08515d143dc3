// The renderer's bound record and the operations on it: kind conversion,
// union, transformation, extents, the ray entry test of bounding-box nodes,
// containment, and the projection and view classification of boxes.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct ViewBox;
struct RayRecord;

// Bound kinds, as stored and as asked for. BOUND_NATURAL asks a primitive
// class for its own kind (a box from polygons, a sphere from spheres).
constexpr int32_t BOUND_BOX = 0;
constexpr int32_t BOUND_SPHERE = 1;
constexpr int32_t BOUND_NATURAL = 2;
constexpr int32_t BOUND_INFINITE = 3;

// A bound, copied by value. Box: minimum x, y, z then maximum x, y, z.
// Sphere: centre x, y, z, radius (and radius squared when the sphere
// primitive made it). Infinite: the values carry nothing.
struct Bound {
    int32_t kind;
    float values[6];
};

// View classes of a box against the view volume.
constexpr int32_t VIEW_OUTSIDE = -1;
constexpr int32_t VIEW_CROSSING = 0;
constexpr int32_t VIEW_INSIDE = 1;

// 0 done; 1 the source is infinite (output untouched); 2 box to sphere (only
// the output kind is set); 173 otherwise. A wanted kind 3 always gives an
// infinite output and 0.
ZvStatus convertBound(const Bound* source, Bound* output, int32_t wantedKind);

// Infinite when either input is or kind 3 is asked for; two boxes give their
// union box; other box and sphere pairs answer 2 (output untouched); else 173.
ZvStatus unionBound(const Bound* a, const Bound* b, Bound* output, int32_t wantedKind);

// The axis-aligned box of the transformed corners, in place. Infinite stays;
// a sphere answers 2; other kinds 173.
ZvStatus transformBound(const float* matrix, Bound* bound);

// The largest box extent over the three axes; 1.0 for an infinite bound.
ZvStatus boundMaxExtent(const Bound* bound, float* extent);

// Slab test: the entry distance of the ray into the box, 1.0 when the origin
// lies inside the box (or the bound is infinite), 0 for a miss.
ZvStatus rayBoxEntry(const Bound* bound, const RayRecord* ray, float* entry);

// Six floats of a box (a sphere gives its enclosing box); 1 for an infinite
// bound, 173 for another kind.
ZvStatus boundToBox(const Bound* bound, float* box);

// *contains becomes 1 when a contains b, else 0.
ZvStatus boundContains(const Bound* a, const Bound* b, int32_t* contains);

// The largest (and smallest) projected y of the box corners, each corner
// going through the matrix when one is given, then through divideByW.
ZvStatus boxYMax(const ViewBox* viewBox, const float* matrix, const Bound* bound, float* yMax);
ZvStatus boxYRange(const ViewBox* viewBox, const float* matrix, const Bound* bound, float* yMax,
                   float* yMin);

// The same with the box's view class. lineCount is the current frame's raster
// line count, the largest y of an infinite bound (whose smallest y is -1).
ZvStatus boxYMaxView(const ViewBox* viewBox, int16_t lineCount, const float* matrix,
                     const Bound* bound, float* yMax, int32_t* viewClass);
ZvStatus boxYRangeView(const ViewBox* viewBox, int16_t lineCount, const float* matrix,
                       const Bound* bound, float* yMax, float* yMin, int32_t* viewClass);

// The view class alone; an infinite bound is class 0.
ZvStatus boxViewClass(const ViewBox* viewBox, const float* matrix, const Bound* bound,
                      int32_t* viewClass);

// Minimum x, minimum y, maximum x, maximum y of the projected corners of a
// box under the given object-to-camera point matrix.
ZvStatus boxScreenRect(const ViewBox* viewBox, const float* pointMatrix, const Bound* bound,
                       float* rect);
