// The polygon primitive: preparation with back-face culling, the ray test,
// the surface attributes at a hit, bounds, screen extents and depth planes.
#include "renderer/core/PolygonPrim.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/ComputeTangents.h"
#include "renderer/core/ConeTrace.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Preshade.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimShader.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/RenderSupp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/Vertex.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"
#include "renderer/core/ViewClip.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/NullFunc.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/system/ZbVector.h"

namespace {

constexpr float kParallel = 0.00025f;
constexpr float kNearFactor = 0.00025f;
constexpr float kDegenerate = 1e-10f;
// Its square, 2.25e-308, lies just above the smallest normal double, so a Newell sum beyond it can
// be squared without underflow.
constexpr double kTiny = 1.5e-154;
constexpr float kPi = 3.14159265358979f;

// Vertices up to this many floats are staged on the stack while prepared.
constexpr int32_t kStageFloats = 64;

// Renderer flags that keep culled faces for rays and shadows, and the one
// that asks for ray footprints.
constexpr int16_t kKeepForRays = 0x2 | 0x10;
constexpr int16_t kFootprints = 0x20;

// The needs bit that adds back-face culling, and the one the polygon cannot
// serve.
constexpr int32_t kNeedsCullBack = 0x100;
constexpr int32_t kNeedsUnsupported = 0x100000;

PolyData* dataOf(const Prim* prim) {
    return static_cast<PolyData*>(prim->data);
}

PolyFrame* frameOf(const Prim* prim) {
    return static_cast<PolyFrame*>(prim->frameData);
}

// A frame's pool block has room for this many derived floats after the
// record, so a triangle or a small polygon needs no vertex allocation of its
// own; wider vertex arrays are counted allocations.
constexpr int32_t kFrameRoomFloats = 48;

// The room starts right behind the record in the same pool block. dropFrame and polyPrepare
// compare the vertex pointer with this address to tell room storage from a separate allocation.
float* frameRoom(PolyFrame* frame) {
    return reinterpret_cast<float*>(frame + 1);
}

static_assert(sizeof(PolyFrame) % alignof(float) == 0, "the room follows the record");

void dropFrame(Renderer* renderer, Prim* prim) {
    PolyFrame* frame = frameOf(prim);
    if (frame == nullptr) return;
    // Vertices in the room go back with the block; only a separate array is freed, and that has to
    // happen before putBlock hands the record away.
    if (frame->vertices != frameRoom(frame)) freeBytes(frame->vertices);
    frame->vertices = nullptr;
    putBlock(renderer->polyDataPool, frame);
    prim->frameData = nullptr;
}

// The pair's transforms of a point and of a normal; the identity pair (a
// primitive in camera space) without its products by 1.
template <bool Identity> void pairPoint(const PrimXform* xform, const float* p, float* out) {
    if constexpr (Identity)
        xformPointIdentity(p, out);
    else
        xformPoint(xform->pointMatrix, p, out);
}

template <bool Identity> void pairNormal(const PrimXform* xform, const float* n, float* out) {
    if constexpr (Identity)
        xformNormalIdentity(n, out);
    else
        xformNormal(xform->normalMatrix, n, out);
}

bool isIdentity(const PrimXform* xform) {
    return (xform->flags & PRIM_XFORM_IDENTITY) != 0;
}

// For single points and normals the pair is chosen at run time; deriveVertices takes the choice as
// a template argument instead, so its loop does not test the flag for each vertex.
void pointBy(const PrimXform* xform, const float* p, float* out) {
    if (isIdentity(xform))
        pairPoint<true>(xform, p, out);
    else
        pairPoint<false>(xform, p, out);
}

void normalBy(const PrimXform* xform, const float* n, float* out) {
    if (isIdentity(xform))
        pairNormal<true>(xform, n, out);
    else
        pairNormal<false>(xform, n, out);
}

// Exact comparison with no tolerance: only corners with equal coordinates count as one.
bool samePosition(const float* a, const float* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Newell sums over points of a stride.
// The terms of the edge from prev to cur, added to the sums.
inline void newellEdge(const float* prev, const float* cur, double* sums) {
    // Summed over a closed outline, these terms give a normal whose length is twice the area. For
    // (0,0,0), (1,0,0), (0,1,0) the sums are 0, 0 and 1, so an outline that runs counter-clockwise
    // in x and y points along +z.
    sums[0] += (double(cur[2]) + prev[2]) * (double(prev[1]) - cur[1]);
    sums[1] += (double(cur[0]) + prev[0]) * (double(prev[2]) - cur[2]);
    sums[2] += (double(cur[1]) + prev[1]) * (double(prev[0]) - cur[0]);
}

// The edges are taken from the closing one on, a triangle's written out.
void newellSums(const float* points, int32_t count, int32_t stride, double* sums) {
    sums[0] = sums[1] = sums[2] = 0.0;
    // The same edges in the same order as the loop below, so both ways round alike.
    if (count == 3) {
        const float* second = points + stride;
        const float* third = second + stride;
        newellEdge(third, points, sums);
        newellEdge(points, second, sums);
        newellEdge(second, third, sums);
        return;
    }
    const float* prev = points + static_cast<size_t>(count - 1) * stride;
    for (int32_t i = 0; i < count; ++i) {
        const float* cur = points + static_cast<size_t>(i) * stride;
        newellEdge(prev, cur, sums);
        prev = cur;
    }
}

// Dominant axis and the two axes kept for 2-D tests: x wins ties over y and
// z, y over z.
void setAxes(PolyFrame* frame) {
    const float ax = std::fabs(frame->normal[0]);
    const float ay = std::fabs(frame->normal[1]);
    const float az = std::fabs(frame->normal[2]);
    // Dropping the axis with the largest normal component keeps the projected face as large as
    // possible, so the 2-D determinants stay away from zero. A normal (0.6, -0.8, 0) drops y and
    // keeps x and z.
    const float m = std::fmax(ax, std::fmax(ay, az));
    if (m == ax) {
        frame->dominantAxis = POLY_AXIS_X;
        frame->axisA = 1;
        frame->axisB = 2;
    } else if (m == ay) {
        frame->dominantAxis = POLY_AXIS_Y;
        frame->axisA = 0;
        frame->axisB = 2;
    } else {
        frame->dominantAxis = POLY_AXIS_Z;
        frame->axisA = 0;
        frame->axisB = 1;
    }
}

// The shader's needs, binding, derivation count and check (the steps that
// scanPrepare shares). needs receives what the shader asks for.
ZvStatus bindShader(Renderer* renderer, Prim* prim, int32_t* needs, int32_t* derivedLayout,
                    int32_t* derivedFloats) {
    const PolyData* data = dataOf(prim);
    ZvStatus status = resolvePrimShader(renderer, prim, data->attribute, needs);
    if (status != 0) return status;
    int32_t allowed = *needs;
    int32_t floats = getVarMask(data->layout, data->floatsPerVertex, &allowed);
    // The check can still change the layout and the float count through its pointers, so both are
    // handed out after it, even when it fails.
    status = checkPrimShader(renderer, prim, needs, &allowed, &floats);
    *derivedLayout = allowed;
    *derivedFloats = floats;
    return status;
}

// The scanline renderer's back-face test and culling; *stop is set when the
// preparation ends here with the answer.
ZvStatus cullFaces(Renderer* renderer, Prim* prim, PolyFrame* frame, int32_t needs, bool* back,
                   bool* stop) {
    *back = false;
    *stop = false;
    if (renderer->type != RENDERER_SCANLINE) return 0;
    PrimXform local;
    primXformOf(prim, &local);
    int32_t backFacing = 0;
    // The frame's normal is still in object space here, so the test transforms it with the
    // primitive's own pair.
    const ZvStatus status =
        polyBackFacing(renderer->globals.perspective, prim, &local, &backFacing);
    if (status != 0) {
        *stop = true;
        if (isTerminate(status)) return status;
        // Anything but a termination goes to the error handler; if that answers 0, the polygon is
        // merely culled and its preparation counts as a success.
        const ZvStatus answer =
            errorHandler(status | ATTR_ERROR, renderer->globals.libContext, nullptr);
        if (answer != 0) return answer;
        frame->state = POLY_CULLED;
        return 0;
    }
    // The test knows only the stored winding, so a reversed polygon swaps its answer: one found to
    // be back-facing then counts as front-facing and falls under PRIM_CULL_FRONT.
    if ((prim->flags & PRIM_REVERSED) != 0) backFacing = !backFacing;
    const int32_t cull = prim->flags | ((needs & kNeedsCullBack) != 0 ? PRIM_CULL_BACK : 0);
    bool culled;
    if (backFacing) {
        frame->state |= POLY_BACK_FACING;
        *back = true;
        culled = (cull & PRIM_CULL_BACK) != 0;
    } else {
        culled = (cull & PRIM_CULL_FRONT) != 0;
    }
    if (!culled) return 0;
    // Such a face still gets its derived vertices, because rays may meet it although the screen
    // does not show it. polyIntersect rejects POLY_CULLED, so that bit must stay off here.
    if ((renderer->flags & kKeepForRays) != 0) {
        frame->state |= POLY_KEPT_FOR_RAYS;
        return 0;
    }
    frame->state |= POLY_CULLED;
    *stop = true;
    return 0;
}

// Derives the kept vertices into the frame's array; answers the kept count.
template <bool Identity>
int32_t deriveVertices(const PolyData* data, const PrimXform* xform, const float* planeNormal,
                       bool back, int32_t derivedLayout, int32_t derivedFloats, int32_t projection,
                       float* stage, float* out) {
    const bool hasNormals = (data->layout & PL_NORMAL) != 0;
    const int32_t k = data->floatsPerVertex;
    // When the polygon has no normals, the plane normal is inserted after the position: a vertex
    // of 5 floats becomes 8 staged ones, with the normal at 3 to 5 and the other two floats at 6
    // and 7.
    const int32_t stagedFloats = hasNormals ? k : k + 3;
    const int32_t stagedLayout = data->layout | PL_NORMAL;
    const bool usesNormal = (derivedLayout & (VAR_NORMAL | VAR_REFLECT | VAR_NDOTV)) != 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < data->vertexCount; ++i) {
        const float* source = data->vertices + static_cast<size_t>(i) * k;
        if (hasNormals) {
            std::memcpy(stage, source, sizeof(float) * static_cast<size_t>(k));
        } else {
            std::memcpy(stage, source, sizeof(float) * 3);
            std::memcpy(stage + 3, planeNormal, sizeof(float) * 3);
            if (k > 3)
                std::memcpy(stage + 6, source + 3, sizeof(float) * static_cast<size_t>(k - 3));
        }
        pairPoint<Identity>(xform, stage, stage);
        // Positions are compared after the transform with the last kept vertex, which works
        // because a derived vertex begins with its position. An outline A, A, B, C, A keeps A, B,
        // C, A here, and the closing test after the loop drops the last A.
        if (kept > 0 && samePosition(stage, out + static_cast<size_t>(kept - 1) * derivedFloats))
            continue;
        // The staged normal feeds only the record's normal, reflection and
        // N.V; a record without them (a depth map's) never reads it.
        if (usesNormal) {
            // A face seen from behind gets its vertex normals turned here, and polyPrepare later
            // turns the plane normal as well, so both end up on the same side.
            if (back)
                for (int c = 3; c < 6; ++c)
                    stage[c] = -stage[c];
            pairNormal<Identity>(xform, stage + 3, stage + 3);
        }
        preshade(stage, out + static_cast<size_t>(kept) * derivedFloats, derivedLayout,
                 stagedFloats, stagedLayout, projection);
        ++kept;
    }
    // One removal is enough: neighbours already differ, so the vertex before the dropped one
    // cannot be equal to the first.
    if (kept > 1 && samePosition(out, out + static_cast<size_t>(kept - 1) * derivedFloats)) --kept;
    return kept;
}

// b x v1 + a x v2 + (1 - a - b) x v0 of n floats at an offset.
void interpolate(const float* v0, const float* v1, const float* v2, int32_t offset, int32_t n,
                 float a, float b, float* out) {
    // a belongs to the third corner and b to the second, as polyIntersect stores them; with a =
    // 0.25 and b = 0.5 the first corner gets 0.25.
    const float c = 1.0f - a - b;
    for (int32_t i = 0; i < n; ++i)
        out[i] = b * v1[offset + i] + a * v2[offset + i] + c * v0[offset + i];
}

// The polygon class fills its slots of the built-in template at load, and
// sizes the renderer's polygon-data pool for its frame record.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_POLYGON);
    c->intersect = polyIntersect;
    c->bound = polyBound;
    c->surfaceAttrs = polySurfaceAttrs;
    c->createData = newPolyData;
    c->freeData = freePolyData;
    c->freeFrameData = polyFreeFrameData;
    c->scanPrepare = polyScanPrepare;
    c->print = polyPrint;
    c->prepare = polyPrepare;
    c->yMax = polyYMax;
    c->yMaxView = polyYMaxView;
    c->freeScanData = polyFreeFrameData;
    c->depthPlane = polyDepthPlaneOp;
    // frameRoom counts on these extra bytes: without them a triangle's vertices would be written
    // past the end of its block.
    setPolyFrameSize(static_cast<int32_t>(sizeof(PolyFrame) + sizeof(float) * kFrameRoomFloats));
    return true;
}();

// The depth gradients of a frame of at least three kept vertices, from their
// positions projected into points (three floats each), which keep them.
void depthPlaneFrom(const ViewBox* viewBox, const PolyFrame* frame, float* points,
                    float* gradients) {
    gradients[0] = gradients[1] = 0.0f;
    const int32_t n = frame->keptCount;
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(points + 3 * i, frame->vertices + static_cast<size_t>(i) * frame->derivedFloats,
                    sizeof(float) * 3);
        divideByW(points + 3 * i, 0, viewBox);
    }
    double sums[3];
    newellSums(points, n, 3, sums);
    // A polygon seen edge-on has no area on the screen, so it keeps gradients of 0 instead of a
    // division by nearly nothing.
    if (std::fabs(sums[2]) < kTiny) return;
    // Each gradient is the slope of depth with its sign turned, first along screen y, then along
    // x. Projected points (0,0,0), (1,0,0), (0,1,1), where depth equals y, give the sums 0, -1, 1
    // and so the gradients -1 and 0.
    gradients[0] = static_cast<float>(sums[1] / sums[2]);
    gradients[1] = static_cast<float>(sums[0] / sums[2]);
}

} // namespace

// Private data. The record and its vertices share one counted block, the
// vertices right after the record, so a polygon costs one allocation; the
// counters still see the record's and the vertices' bytes.
namespace {

float* inlineVertices(PolyData* data) {
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(data) + sizeof(PolyData));
}

static_assert(sizeof(PolyData) % alignof(float) == 0, "vertices follow the record");

size_t polyDataBytes(int32_t vertexCount, int32_t floatsPerVertex) {
    return sizeof(PolyData) +
           static_cast<size_t>(vertexCount) * static_cast<size_t>(floatsPerVertex) * sizeof(float);
}

// A zeroed record with its vertices right after it, in memory of
// polyDataBytes.
PolyData* placePolyData(void* memory, int32_t vertexCount, int32_t floatsPerVertex) {
    // Builds the record in raw memory. Both counts must fit 16 bits, as the record stores them so;
    // with no floats at all, vertices is not pointed at the inline room.
    auto* data = new (memory) PolyData{};
    data->vertexCount = static_cast<int16_t>(vertexCount);
    data->floatsPerVertex = static_cast<int16_t>(floatsPerVertex);
    const size_t floats = static_cast<size_t>(vertexCount) * static_cast<size_t>(floatsPerVertex);
    if (floats > 0) {
        data->vertices = inlineVertices(data);
        std::memset(data->vertices, 0, floats * sizeof(float));
    }
    return data;
}

} // namespace

PolyData* makePolyData(int32_t vertexCount, int32_t floatsPerVertex) {
    if (vertexCount < 0 || floatsPerVertex < 0) return nullptr;
    void* memory = allocBytes(polyDataBytes(vertexCount, floatsPerVertex));
    if (memory == nullptr) return nullptr;
    return placePolyData(memory, vertexCount, floatsPerVertex);
}

ZvStatus createPolygonPrim(LibContext* context, int32_t vertexCount, int32_t floatsPerVertex,
                           Prim** prim) {
    *prim = nullptr;
    if (vertexCount < 0 || floatsPerVertex < 0) return INVALID_ARGUMENT;
    const ZvStatus status = createPrimWithRoom(
        context, prim, polyDataBytes(vertexCount, floatsPerVertex), PRIM_POLYGON);
    if (status != 0) return status;
    placePolyData((*prim)->data, vertexCount, floatsPerVertex);
    return 0;
}

void freePolyDataRecord(PolyData* data) {
    if (data == nullptr) return;
    // Only an array other than the inline one is freed by itself; the inline vertices go with the
    // record.
    if (data->vertices != inlineVertices(data)) freeBytes(data->vertices);
    freeBytes(data);
}

ZvStatus newPolyData(LibContext* /*context*/, void* shape, void** data) {
    *data = nullptr;
    const auto* s = static_cast<const PolyDataShape*>(shape);
    if (s == nullptr) return INVALID_ARGUMENT;
    PolyData* made = makePolyData(s->vertexCount, s->floatsPerVertex);
    if (made == nullptr) return NO_MEMORY;
    *data = made;
    return 0;
}

ZvStatus freePolyData(LibContext* /*context*/, void* data) {
    freePolyDataRecord(static_cast<PolyData*>(data));
    return 0;
}

ZvStatus polyFreeFrameData(Renderer* renderer, Prim* prim) {
    dropFrame(renderer, prim);
    return 0;
}

ZvStatus polyPrint(Prim* prim) {
    const PolyData* d = dataOf(prim);
    std::printf("polygon: #verts %d #vars %d flags %d attr %d\n", d->vertexCount,
                d->floatsPerVertex, static_cast<int>(d->polyFlags), d->attribute);
    return 0;
}

// Geometry of the polygon.
ZvStatus facetNormal(const PolyData* data, float* normal) {
    if (data->vertexCount < 3) return DEGENERATE_GEOMETRY;
    double sums[3];
    newellSums(data->vertices, data->vertexCount, data->floatsPerVertex, sums);
    double squares = 0.0;
    for (double& s : sums) {
        // Tiny sums are cleared first, so squares is either 0 or large enough for a meaningful
        // root; corners that all coincide end as DEGENERATE_GEOMETRY.
        if (std::fabs(s) <= kTiny) s = 0.0;
        squares += s * s;
    }
    if (squares == 0.0) return DEGENERATE_GEOMETRY;
    const double scale = 1.0 / std::sqrt(squares);
    for (int i = 0; i < 3; ++i)
        normal[i] = static_cast<float>(sums[i] * scale);
    return 0;
}

ZvStatus polyBackFacing(int32_t perspective, const Prim* prim, const PrimXform* xform,
                        int32_t* back) {
    const PolyData* data = dataOf(prim);
    const PolyFrame* frame = frameOf(prim);
    if (data->vertexCount < 3 || frame == nullptr) return DEGENERATE_GEOMETRY;
    float point[3], normal[3];
    pointBy(xform, data->vertices, point);
    normalBy(xform, frame->normal, normal);
    // In perspective the eye is at the origin, so the sign of point . normal tells the side: a
    // face at z = 5 with normal (0, 0, -1) gives -5 and is front-facing. Otherwise the view runs
    // along z and the normal's z decides. An edge-on face, with d = 0, counts as back-facing.
    const float d = perspective != 0 ? vecDot(point, normal) : normal[2];
    *back = d >= 0.0f ? 1 : 0;
    return 0;
}

// Preparation.
ZvStatus polyPrepare(Renderer* renderer, Prim* prim, void* argument) {
    // A second preparation would lose the first frame's block, so it is refused until the frame
    // data has been freed.
    if (prim->frameData != nullptr) return PRIM_MULTIPLE_CALLS_TO_ACTIVATE;
    const auto* xform = static_cast<const PrimXform*>(argument);
    PolyData* data = dataOf(prim);
    int32_t needs = 0;
    ZvStatus status = primShaderNeeds(renderer, prim, data->attribute, &needs);
    if (status != 0) return status;

    void* block = getBlock(renderer->polyDataPool);
    if (block == nullptr) return NO_MEMORY;
    // Value initialisation leaves vertices null and state 0, which dropFrame and polyIntersect
    // rely on when the preparation ends early.
    auto* frame = new (block) PolyFrame{};
    prim->frameData = frame;

    status = facetNormal(data, frame->normal);
    if (status != 0) {
        dropFrame(renderer, prim);
        return status;
    }

    bool back = false;
    bool stop = false;
    status = cullFaces(renderer, prim, frame, needs, &back, &stop);
    // A culled polygon keeps its frame but has no vertices. Its POLY_CULLED state makes
    // polyIntersect skip it, and polyFreeFrameData returns the block later.
    if (stop || status != 0) return status;

    int32_t derivedLayout = 0;
    int32_t derivedFloats = 0;
    status = bindShader(renderer, prim, &needs, &derivedLayout, &derivedFloats);
    if (status != 0) return status;

    // Sized for every vertex of the data, as the number kept is not known yet. With room for 48
    // floats, a triangle fits with up to 16 derived floats per vertex and a quadrilateral with up
    // to 12.
    const size_t floats =
        static_cast<size_t>(data->vertexCount) * static_cast<size_t>(derivedFloats);
    float* vertices = floats <= kFrameRoomFloats
                          ? frameRoom(frame)
                          : static_cast<float*>(allocBytes(sizeof(float) * floats));
    if (vertices == nullptr) {
        dropFrame(renderer, prim);
        return NO_MEMORY;
    }
    // This has to follow cullFaces, which allows for PRIM_REVERSED itself; turning the normal
    // before it would cancel that swap.
    if ((prim->flags & PRIM_REVERSED) != 0)
        for (float& c : frame->normal)
            c = -c;

    // The staged vertex (with an inserted normal) lives on the stack unless
    // the layout is unusually wide.
    float stageOnStack[kStageFloats];
    float* stage = stageOnStack;
    // The three extra floats cover the normal that deriveVertices may insert, so up to 61 floats
    // per vertex stay on the stack.
    const int32_t stageFloats = data->floatsPerVertex + 3;
    if (stageFloats > kStageFloats) {
        stage = static_cast<float*>(allocBytes(sizeof(float) * static_cast<size_t>(stageFloats)));
        if (stage == nullptr) {
            // frame->vertices is not set yet, so dropFrame would not know of this array.
            if (vertices != frameRoom(frame)) freeBytes(vertices);
            dropFrame(renderer, prim);
            return NO_MEMORY;
        }
    }
    const int32_t projection =
        renderer->globals.viewBox != nullptr ? renderer->globals.viewBox->projection : 0;
    const int32_t kept =
        isIdentity(xform) ? deriveVertices<true>(data, xform, frame->normal, back, derivedLayout,
                                                 derivedFloats, projection, stage, vertices)
                          : deriveVertices<false>(data, xform, frame->normal, back, derivedLayout,
                                                  derivedFloats, projection, stage, vertices);
    if (stage != stageOnStack) freeBytes(stage);
    // Set before the count is checked, so that dropFrame can free a separate array when too few
    // corners remain.
    frame->vertices = vertices;
    if (kept < 3) {
        dropFrame(renderer, prim);
        return DEGENERATE_GEOMETRY;
    }

    // Tangents that the data does not carry are computed from each corner and its two neighbours,
    // wrapping at the ends: corner 0 of 4 uses 3 and 1. This waits until the vertices are derived
    // and duplicates are gone, so that neighbouring positions differ.
    if ((derivedLayout & VAR_TANGENTS) != 0 && (data->layout & PL_TANGENTS) == 0) {
        for (int32_t i = 0; i < kept; ++i) {
            const int32_t before = i == 0 ? kept - 1 : i - 1;
            const int32_t after = i + 1 == kept ? 0 : i + 1;
            computeTangents(vertices + static_cast<size_t>(before) * derivedFloats,
                            vertices + static_cast<size_t>(i) * derivedFloats,
                            vertices + static_cast<size_t>(after) * derivedFloats, derivedLayout);
        }
    }

    frame->keptCount = static_cast<int16_t>(kept);
    frame->derivedFloats = static_cast<int16_t>(derivedFloats);
    frame->derivedLayout = derivedLayout;
    // The plane normal is turned only now, because deriveVertices inserts it unturned and turns
    // the staged copy itself.
    if (back)
        for (float& c : frame->normal)
            c = -c;
    normalBy(xform, frame->normal, frame->normal);

    if (renderer->type == RENDERER_DEPTH && renderer->globals.viewBox != nullptr) {
        // The projected positions stay in the room after the vertices when
        // they fit, for the edges to take instead of projecting again.
        if (vertices == frameRoom(frame) &&
            static_cast<size_t>(kept) * static_cast<size_t>(derivedFloats + 3) <=
                static_cast<size_t>(kFrameRoomFloats)) {
            depthPlaneFrom(renderer->globals.viewBox, frame,
                           vertices + static_cast<size_t>(kept) * derivedFloats,
                           frame->depthGradients);
            frame->state |= POLY_PROJECTED;
        } else {
            // Here the projected points go to a buffer of polyDepthPlane's own and POLY_PROJECTED
            // stays clear, so they must not be looked for in the room.
            polyDepthPlane(renderer->globals.viewBox, frame, frame->depthGradients);
        }
    } else {
        frame->depthGradients[0] = frame->depthGradients[1] = 0.0f;
    }
    // The first kept vertex stands for the plane. Both the constant and the axes need the normal
    // after its transform, since a rotation can change which axis dominates.
    frame->planeConstant = vecDot(vertices, frame->normal);
    setAxes(frame);
    return 0;
}

ZvStatus polyScanPrepare(Renderer* renderer, Prim* prim, void* needsOut) {
    int32_t needs = 0;
    ZvStatus status = primShaderNeeds(renderer, prim, dataOf(prim)->attribute, &needs);
    if (status != 0) return status;
    int32_t derivedLayout = 0;
    int32_t derivedFloats = 0;
    status = bindShader(renderer, prim, &needs, &derivedLayout, &derivedFloats);
    // The caller gets the layout and float count even with an error status; they are 0 when the
    // shader could not be resolved.
    if (needsOut != nullptr) {
        auto* out = static_cast<PolyScanNeeds*>(needsOut);
        out->derivedLayout = derivedLayout;
        out->derivedFloats = derivedFloats;
    }
    return status;
}

// The ray test: the plane, then the fan triangles (v0, v[i-1], v[i]) in the
// two kept axes. A triangle too thin to decide (|det| < 1e-10) is a miss, so
// a tiny but valid face never aborts a render.
ZvStatus polyIntersect(RenderGlobals* /*globals*/, Prim* prim, void* container, RayRecord* ray,
                       float minimumScale, float nearest, int32_t /*kind*/, HitRecord** hit,
                       int32_t* found) {
    *found = 0;
    const PolyFrame* frame = frameOf(prim);
    if (frame == nullptr || frame->vertices == nullptr || (frame->state & POLY_CULLED) != 0)
        return 0;
    if (ray->originPrim == prim || (dataOf(prim)->polyFlags & POLY_NO_RAYS) != 0) return 0;
    const float* n = frame->normal;
    const float c = vecDot(n, ray->direction);
    if (c > -kParallel && c < kParallel) return 0;
    // Solves N . (origin + t x direction) = planeConstant. For the plane z = 5 with normal (0, 0,
    // -1) and constant -5, a ray from the origin along +z gives -5 / -1 = 5.
    const float t = (frame->planeConstant - vecDot(n, ray->origin)) / c;
    // A nearest of 0 means no limit; an equal distance is refused, so the hit found earlier stays.
    if (nearest != 0.0f && !(t < nearest)) return 0;
    // With a minimumScale of 0 or more this also drops hits behind the origin, where t is
    // negative.
    if (t < minimumScale * kNearFactor) return 0;
    if (ray->maxDistance != 0.0f && ray->maxDistance < t) return 0;

    float point[3];
    for (int i = 0; i < 3; ++i)
        point[i] = ray->origin[i] + t * ray->direction[i];
    const int u = frame->axisA;
    const int v = frame->axisB;
    const int32_t stride = frame->derivedFloats;
    const float* v0 = frame->vertices;
    const float pu = point[u] - v0[u];
    const float pv = point[v] - v0[v];
    // The fan triangles share one plane, so the first that holds the point is the answer and no
    // distances are compared.
    for (int32_t i = 2; i < frame->keptCount; ++i) {
        const float* v1 = v0 + static_cast<size_t>(i - 1) * stride;
        const float* v2 = v0 + static_cast<size_t>(i) * stride;
        const float e1u = v1[u] - v0[u], e1v = v1[v] - v0[v];
        const float e2u = v2[u] - v0[u], e2v = v2[v] - v0[v];
        const float det = e2v * e1u - e2u * e1v;
        if (det > -kDegenerate && det < kDegenerate) continue;
        // a and b solve p = b x e1 + a x e2. With e1 = (4, 0), e2 = (0, 4) and p = (1, 2), det is
        // 16, a is 0.5 and b is 0.25; their sum of 0.75 lies inside. The range tests are written
        // negated so that NaN fails them too.
        const float a = (pv * e1u - pu * e1v) / det;
        if (!(a >= 0.0f && a <= 1.0f)) continue;
        const float b = (pu * e2v - pv * e2u) / det;
        if (!(b >= 0.0f && a + b <= 1.0f)) continue;
        HitRecord* record = nullptr;
        if (newHitRecord(prim->primClass->libContext, &record) != 0) return NO_MEMORY;
        for (int k = 0; k < 3; ++k)
            record->point[k] = point[k];
        record->prim = prim;
        record->distance = t;
        record->container = container;
        record->weightB = b;
        record->weightA = a;
        // polySurfaceAttrs finds the triangle's corners again from this number: i - 1 and i,
        // together with vertex 0.
        record->element = i;
        record->rayId = ray->rayId;
        *hit = record;
        *found = 1;
        return 0;
    }
    return 0;
}

// Surface attributes of sample 0 at a hit.
ZvStatus polySurfaceAttrs(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context) {
    PolyFrame* frame = frameOf(prim);
    if (frame == nullptr || frame->vertices == nullptr) return 1;
    const int32_t needs = prim->needs;
    const int32_t layout = frame->derivedLayout;
    const int32_t stride = frame->derivedFloats;
    const int32_t i = hit->element;
    const float* v0 = frame->vertices;
    const float* v1 = v0 + static_cast<size_t>(i - 1) * stride;
    const float* v2 = v0 + static_cast<size_t>(i) * stride;
    const float a = hit->weightA;
    const float b = hit->weightB;
    uint8_t backFace = (frame->state & POLY_BACK_FACING) != 0 ? 1 : 0;

    std::memcpy(context->positions, hit->point, sizeof(float) * 3);
    float normal[3] = {frame->normal[0], frame->normal[1], frame->normal[2]};
    const bool wantsNormal = (needs & (VAR_NORMAL | VAR_REFLECT | VAR_NDOTV)) != 0;
    if (wantsNormal) {
        if ((layout & VAR_NORMAL) != 0) {
            float raw[3];
            interpolate(v0, v1, v2, varIndex(layout, VAR_NORMAL), 3, a, b, raw);
            if (vecNormalize(raw, normal) != 0) return 1;
        }
        // The side is judged by the plane normal and not by the interpolated one, which can lean
        // past the ray near an outline. A ray that arrives from behind the plane normal gets the
        // shading normal turned toward it and the back-face answer swapped.
        if (vecDot(ray->direction, frame->normal) >= 0.0f) {
            for (float& c : normal)
                c = -c;
            backFace = backFace != 0 ? 0 : 1;
        }
        if ((needs & VAR_NORMAL) != 0 && context->normals != nullptr)
            std::memcpy(context->normals, normal, sizeof(normal));
    }
    if ((needs & VAR_UV) != 0 && (layout & VAR_UV) != 0) {
        float uv[2];
        interpolate(v0, v1, v2, varIndex(layout, VAR_UV), 2, a, b, uv);
        if (context->uv != nullptr) std::memcpy(context->uv, uv, sizeof(uv));
        float footprint[2] = {0.0f, 0.0f};
        Renderer* owner = prim->primClass->owner;
        if ((needs & VAR_FOOTPRINT) != 0 && owner != nullptr && (owner->flags & kFootprints) != 0) {
            // The texture rates depend on the polygon alone, so the first hit that needs them
            // fills them in for the rest of the frame.
            if ((frame->state & POLY_RATES_FILLED) == 0) {
                coneTrace(frame->vertices, frame->keptCount, varIndex(layout, VAR_UV), stride,
                          frame->normal[0], frame->normal[1], frame->normal[2],
                          frame->textureRates);
                frame->state |= POLY_RATES_FILLED;
            }
            const bool perspective = owner->globals.viewBox != nullptr &&
                                     owner->globals.viewBox->projection == PROJ_PERSPECTIVE;
            // In perspective the ray's cone widens with the distance travelled; otherwise its
            // radius is the same everywhere.
            const float r = perspective ? std::tan(owner->mapFilterScale) * ray->travelled
                                        : owner->mapFilterScale;
            // A slanted hit spreads the footprint: r = 0.1 at a facing of 0.5 gives rr = 0.2 and
            // an area of about 0.126. The floor of 0.001 keeps a grazing ray from dividing by
            // zero.
            const float facing =
                std::fmax(std::fabs(vecDot(frame->normal, ray->direction)), 0.001f);
            const float rr = r / facing;
            const float area = kPi * rr * rr;
            footprint[0] = frame->textureRates[0] * area;
            footprint[1] = frame->textureRates[1] * area;
        }
        // A single ray has no neighbouring samples, so the right and lower coordinates repeat the
        // hit's own and the footprint alone carries the size.
        if (context->uvRight != nullptr) std::memcpy(context->uvRight, uv, sizeof(uv));
        if (context->uvDown != nullptr) std::memcpy(context->uvDown, uv, sizeof(uv));
        if (context->depthDown != nullptr) context->depthDown[0] = hit->point[2];
        if (context->footprints != nullptr)
            std::memcpy(context->footprints, footprint, sizeof(footprint));
    }
    if ((needs & (VAR_REFLECT | VAR_NDOTV)) != 0) {
        // Uses the normal after any turn above: direction (0, 0, 1) against normal (0, 0, -1)
        // gives c = -1 and the reflection (0, 0, -1). N.V is handed out without its sign.
        const float c = vecDot(ray->direction, normal);
        if ((needs & VAR_REFLECT) != 0 && context->reflections != nullptr)
            for (int k = 0; k < 3; ++k)
                context->reflections[k] = ray->direction[k] - 2.0f * c * normal[k];
        if ((needs & VAR_NDOTV) != 0 && context->nDotV != nullptr) context->nDotV[0] = std::fabs(c);
    }
    if ((needs & VAR_COLOR) != 0 && (layout & VAR_COLOR) != 0 && context->colors != nullptr)
        interpolate(v0, v1, v2, varIndex(layout, VAR_COLOR), 3, a, b, context->colors);
    if ((needs & VAR_TANGENTS) != 0 && (layout & VAR_TANGENTS) != 0) {
        const int32_t at = varIndex(layout, VAR_TANGENTS);
        float tu[3], tv[3];
        interpolate(v0, v1, v2, at, 3, a, b, tu);
        interpolate(v0, v1, v2, at + 3, 3, a, b, tv);
        // Interpolating unit vectors shortens them, so both are brought back to unit length; one
        // that cannot be normalized ends the call with 1.
        if (vecNormalize(tu, tu) != 0 || vecNormalize(tv, tv) != 0) return 1;
        if (context->tangentsU != nullptr) std::memcpy(context->tangentsU, tu, sizeof(tu));
        if (context->tangentsV != nullptr) std::memcpy(context->tangentsV, tv, sizeof(tv));
    }
    if ((needs & VAR_FOURVEC) != 0 && (layout & VAR_FOURVEC) != 0 && context->fourVecs != nullptr)
        interpolate(v0, v1, v2, varIndex(layout, VAR_FOURVEC), 4, a, b, context->fourVecs);
    if ((needs & VAR_BACKFACE) != 0 && context->backFaces != nullptr)
        context->backFaces[0] = backFace;
    // Reported only after the supported attributes have been filled in.
    return (needs & kNeedsUnsupported) != 0 ? NOT_SUPPORTED : 0;
}

// Bounds of the object-space positions.
ZvStatus polyBound(Prim* prim, int32_t kind, Bound* bound) {
    if (kind == BOUND_SPHERE) return NOT_SUPPORTED;
    if (kind != BOUND_BOX && kind != BOUND_NATURAL) return UNKNOWN_BOUND_TYPE;
    const PolyData* data = dataOf(prim);
    bound->kind = BOUND_BOX;
    for (int32_t i = 0; i < data->vertexCount; ++i) {
        const float* p = data->vertices + static_cast<size_t>(i) * data->floatsPerVertex;
        for (int c = 0; c < 3; ++c) {
            // The first vertex seeds both ends of each range. From then on the low end is not
            // above the high end, so a coordinate can widen only one of them and the else-if is
            // enough. Without vertices the values are left untouched.
            if (i == 0) {
                bound->values[c] = bound->values[3 + c] = p[c];
            } else if (p[c] < bound->values[c]) {
                bound->values[c] = p[c];
            } else if (p[c] > bound->values[3 + c]) {
                bound->values[3 + c] = p[c];
            }
        }
    }
    return 0;
}

// Screen extents.
ZvStatus getYMax(const ViewBox* viewBox, const PolyData* data, const float* matrix, float* y) {
    for (int32_t i = 0; i < data->vertexCount; ++i) {
        float p[3];
        xformPoint(matrix, data->vertices + static_cast<size_t>(i) * data->floatsPerVertex, p);
        divideByW(p, 0, viewBox);
        if (i == 0 || p[1] > *y) *y = p[1];
    }
    return 0;
}

ZvStatus getYMaxView(const ViewBox* viewBox, const PolyData* data, const float* matrix, float* y,
                     int32_t* viewClass) {
    const int32_t n = data->vertexCount;
    ViewClasses classes;
    for (int32_t i = 0; i < n; ++i) {
        float p[3];
        xformPoint(matrix, data->vertices + static_cast<size_t>(i) * data->floatsPerVertex, p);
        // z is read before divideByW works on p in place, because the class is decided on the
        // camera-space depth.
        const float z = p[2];
        divideByW(p, 0, viewBox);
        classes.addPoint(viewBox, p[0], p[1], z);
        if (i == 0 || p[1] > *y) *y = p[1];
    }
    if (classes.decide(viewClass)) return 0;

    // Part of the polygon lies in front of the near plane: the maximum comes
    // from what is left after the depth clip.
    *y = viewBox->hi[1];
    // One more point than there are corners: the outline handed to the clip is closed by repeating
    // the first.
    const size_t bytes = sizeof(float) * 3 * static_cast<size_t>(n + 1);
    auto* points = static_cast<float*>(allocBytes(bytes));
    if (points == nullptr) return NO_MEMORY;
    for (int32_t i = 0; i <= n; ++i)
        xformPoint(matrix,
                   data->vertices + static_cast<size_t>(i == n ? 0 : i) * data->floatsPerVertex,
                   points + 3 * i);
    int32_t count = n + 1;
    // The clip can replace the array and the count through these pointers, so what is freed
    // afterwards is whatever points then holds.
    const ZvStatus status = clipPolyToDepth(viewBox, &points, &count, 3, 0);
    if (status != 0) {
        freeBytes(points);
        return status;
    }
    if (points == nullptr || count < 3) {
        freeBytes(points);
        *viewClass = VIEW_OUTSIDE;
        return 0;
    }
    ViewClasses clipped;
    for (int32_t i = 0; i < count; ++i) {
        float* p = points + 3 * i;
        divideByW(p, 0, viewBox);
        // The depth class is passed as 2, inside, because the clip has already cut the polygon to
        // the depth range.
        clipped.add(rangeClass(p[0], viewBox->lo[0], viewBox->hi[0]),
                    rangeClass(p[1], viewBox->lo[1], viewBox->hi[1]), 2);
        // The first clipped point replaces the view's upper edge, which was set beforehand and
        // remains the answer when nothing is left after the clip.
        if (i == 0 || p[1] > *y) *y = p[1];
    }
    freeBytes(points);
    *viewClass = clipped.xyAllOneSide() ? VIEW_OUTSIDE : VIEW_CROSSING;
    return 0;
}

ZvStatus polyYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y) {
    return getYMax(viewBox, dataOf(prim), matrices, y);
}

ZvStatus polyYMaxView(Renderer* /*renderer*/, Prim* prim, const ViewBox* viewBox,
                      const float* matrices, float* y, int32_t* viewClass) {
    return getYMaxView(viewBox, dataOf(prim), matrices, y, viewClass);
}

// Depth gradients in screen space.
void polyDepthPlane(const ViewBox* viewBox, const PolyFrame* frame, float* gradients) {
    // The zeros stay the answer for fewer than three kept vertices, or when no buffer can be had.
    gradients[0] = gradients[1] = 0.0f;
    const int32_t n = frame->keptCount;
    if (n < 3 || frame->vertices == nullptr) return;
    float projected[3 * 64];
    float* points = projected;
    if (n > 64) {
        points = static_cast<float*>(allocBytes(sizeof(float) * 3 * static_cast<size_t>(n)));
        if (points == nullptr) return;
    }
    depthPlaneFrom(viewBox, frame, points, gradients);
    if (points != projected) freeBytes(points);
}

ZvStatus polyDepthPlaneOp(Prim* prim, float* gradients) {
    // Gives out what polyPrepare stored: computed gradients for a depth renderer with a view box,
    // zeros otherwise. A polygon without a frame answers 1.
    const PolyFrame* frame = frameOf(prim);
    if (frame == nullptr) return 1;
    gradients[0] = frame->depthGradients[0];
    gradients[1] = frame->depthGradients[1];
    return 0;
}
