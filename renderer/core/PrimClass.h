// Primitive classes: the operation table that knows how to bound, intersect,
// expand, prepare and scan-convert one kind of geometry. Every library context
// holds its own copy of the nine built-in classes, followed by the user
// classes registered in it (ids 9 upwards, newest first).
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

// The built-in class ids.
constexpr int16_t PRIM_POLYGON = 0;
constexpr int16_t PRIM_SPHERE = 1;
constexpr int16_t PRIM_LAZY = 2;
constexpr int16_t PRIM_TRIMESH = 3;
constexpr int16_t PRIM_GRID = 4;
constexpr int16_t PRIM_BOX_NODE = 5;
constexpr int16_t PRIM_OLD_INTERFACE = 6;
constexpr int16_t PRIM_MARKER = 7;
constexpr int16_t PRIM_LIST = 8;
constexpr int16_t BUILT_IN_PRIM_CLASSES = 9;

// A procedure called on each child of a primitive.
using PrimChildProc = ZvStatus (*)(Renderer* renderer, Prim* child);

// The class record: the id, then the 26 slots in this order.
struct PrimClass {
    int16_t classId;
    ZvStatus (*intersect)(RenderGlobals* globals, Prim* prim, void* container, RayRecord* ray,
                          float minimumScale, float nearest, int32_t kind, HitRecord** hit,
                          int32_t* found);
    ZvStatus (*bound)(Prim* prim, int32_t kind, Bound* bound);
    ZvStatus (*surfaceAttrs)(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context);
    ZvStatus (*expand)(Renderer* renderer, Prim* prim);
    ZvStatus (*addChild)(Renderer* renderer, Prim* prim, Prim* child);
    ZvStatus (*forEachChild)(Renderer* renderer, Prim* prim, PrimChildProc proc);
    ZvStatus (*reserved)(Prim* prim);
    ZvStatus (*createData)(LibContext* context, void* argument, void** data);
    ZvStatus (*freeData)(LibContext* context, void* data);
    ZvStatus (*freeFrameData)(Renderer* renderer, Prim* prim);
    ZvStatus (*released)(Prim* prim);
    ZvStatus (*scanRender)(Renderer* renderer, Prim* prim, void* argument);
    ZvStatus (*oglRender)(Renderer* renderer, Prim* prim);
    ZvStatus (*scanPrepare)(Renderer* renderer, Prim* prim, void* argument);
    ZvStatus (*lineDraw)(Renderer* renderer, Prim* prim);
    ZvStatus (*print)(Prim* prim);
    ZvStatus (*prepare)(Renderer* renderer, Prim* prim, void* argument);
    ZvStatus (*yMax)(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y);
    ZvStatus (*yMaxView)(Renderer* renderer, Prim* prim, const ViewBox* viewBox,
                         const float* matrices, float* y, int32_t* viewClass);
    ZvStatus (*elementsBegin)(Prim* prim);
    ZvStatus (*elementBound)(Prim* prim, int32_t index, Bound* bound, int32_t* next);
    LibContext* libContext; // the context that owns the class table
    Renderer* owner;        // the renderer made last in that context
    PrimClass* next;        // next user class
    ZvStatus (*freeScanData)(Renderer* renderer, Prim* prim);
    ZvStatus (*depthPlane)(Prim* prim, float* gradients);
};

// The operations a user class brings, placed into slots 1, 2, 3, 4, 5, 6, 8,
// 9, 10, 16, 17, 18, 19, 20, 21 and 25; null entries keep the template's.
struct PrimClassOps {
    decltype(PrimClass::intersect) intersect;
    decltype(PrimClass::bound) bound;
    decltype(PrimClass::surfaceAttrs) surfaceAttrs;
    decltype(PrimClass::expand) expand;
    decltype(PrimClass::addChild) addChild;
    decltype(PrimClass::forEachChild) forEachChild;
    decltype(PrimClass::createData) createData;
    decltype(PrimClass::freeData) freeData;
    decltype(PrimClass::freeFrameData) freeFrameData;
    decltype(PrimClass::print) print;
    decltype(PrimClass::prepare) prepare;
    decltype(PrimClass::yMax) yMax;
    decltype(PrimClass::yMaxView) yMaxView;
    decltype(PrimClass::elementsBegin) elementsBegin;
    decltype(PrimClass::elementBound) elementBound;
    decltype(PrimClass::freeScanData) freeScanData;
};

// The process-wide template of a built-in class (ids 0 to 8), which every new
// library context copies. The module of each class fills its own operations
// here at load; until then its own slots answer STUBBED_OUT.
PrimClass* builtInPrimClass(int16_t classId);

// The class of an id in a context: the built-in copy for 0 to 8, else the
// user class; null when not found.
PrimClass* findPrimClass(LibContext* context, int32_t classId);

// Every built-in and user class of the context records the renderer as owner.
ZvStatus setPrimClassOwner(LibContext* context, Renderer* renderer);

// Copies the nine built-in classes into a counted table of the context
// (NO_MEMORY); frees it; frees all user classes and zeroes their count.
ZvStatus copyPrimClasses(LibContext* context);
ZvStatus freePrimClasses(LibContext* context);
ZvStatus freeUserClasses(LibContext* context);

// A user class from the template and the given operations, id 9 + the user
// class count, linked in front: PRIMITIVE_ERROR | NO_MEMORY, or
// PRIMITIVE_ERROR | INFO_MISSING without operations.
ZvStatus registerUserClass(LibContext* context, const PrimClassOps* ops, int16_t* classId);

// The class defaults for yMax and yMaxView: the class's box bound projected
// through the first matrix of the pair. yMaxView answers 1 for renderer types
// other than 1 and 2.
ZvStatus defaultYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y);
ZvStatus defaultYMaxView(Renderer* renderer, Prim* prim, const ViewBox* viewBox,
                         const float* matrices, float* y, int32_t* viewClass);

// A point through the first and a normal through the second matrix of a pair
// of consecutive 4 x 4 matrices.
void xformPairPoint(const float* pair, const float* point, float* result);
void xformPairNormal(const float* pair, const float* normal, float* result);
