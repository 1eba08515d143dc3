// The triangle-mesh primitive: preparation into derived camera-space
// vertices, the per-triangle ray test, surface attributes, bounds per
// element, and expansion into polygons.
#include "renderer/core/MeshPrim.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/ComputeTangents.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Preshade.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/PrimShader.h"
#include "renderer/core/PrimXform.h"
#include "renderer/core/RayRecord.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/Vertex.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"
#include "renderer/system/ZbMatrix.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/system/ZbVector.h"

namespace {

// Normal components up to this size are zeroed before squaring: 1.5e-154 squared is about
// 2.25e-308, close to the smallest normal double, and smaller squares would lose precision or
// vanish.
constexpr double kTiny = 1.5e-154;
// Lower limit on the size of normal times direction. For a unit direction it rejects rays within
// about 0.014 degrees of the triangle's plane, where the division for the distance would blow up.
constexpr float kParallel = 0.00025f;
constexpr float kNearFactor = 0.00025f;
// Lower limit on the projected determinant, which is twice the triangle's signed area on the two
// kept axes.
constexpr float kDegenerate = 1e-10f;
// Size of the stack buffer that holds one source vertex in meshPrepare; a mesh with wider vertices
// is refused there.
constexpr int32_t kStageFloats = 64;

MeshData* dataOf(const Prim* prim) {
    return static_cast<MeshData*>(prim->data);
}

MeshFrame* frameOf(const Prim* prim) {
    return static_cast<MeshFrame*>(prim->frameData);
}

// The screen vertices live in the same block as the derived floats, so they have no release of
// their own. Clearing the pointer makes a second call harmless and lets meshPrepare run again.
void dropFrame(Prim* prim) {
    MeshFrame* frame = frameOf(prim);
    if (frame == nullptr) return;
    freeBytes(frame->vertices);
    freeBytes(frame->planes);
    freeBytes(frame);
    prim->frameData = nullptr;
}

// The triangle's indices, false when one lies outside the vertex array or
// the index array is too short for it.
bool triangleIndices(const MeshData* data, int32_t t, int32_t* i) {
    // Triangle 4 needs index slots 12 to 14, so indexCount must be at least 15. The product is
    // taken in 64 bits because 3 * t can pass the 32-bit range.
    if (data->indices != nullptr && 3 * static_cast<int64_t>(t) + 2 >= data->indexCount)
        return false;
    meshTriangle(data, t, i);
    // One unsigned comparison a corner: a negative index wraps above any count.
    if (data->vertexCount <= 0) return false;
    // The count has to be positive before this cast: a count of -1 would become 4294967295 and let
    // any non-negative index through.
    const auto count = static_cast<uint32_t>(data->vertexCount);
    return static_cast<uint32_t>(i[0]) < count && static_cast<uint32_t>(i[1]) < count &&
           static_cast<uint32_t>(i[2]) < count;
}

// n floats copied bit for bit; the widths a corner's runs usually have are
// copied inline.
void copyFloats(float* out, const float* in, int32_t n) {
    switch (n) {
    case 3:
        std::memcpy(out, in, sizeof(float) * 3);
        break;
    case 6:
        std::memcpy(out, in, sizeof(float) * 6);
        break;
    default:
        std::memcpy(out, in, sizeof(float) * static_cast<size_t>(n));
    }
}

// True for a mesh without triangles. Once meshPrepare has had this answer, the plane, hit and
// attribute code reads corners through meshTriangle without checking them again.
bool allTrianglesValid(const MeshData* data) {
    int32_t i[3];
    for (int32_t t = 0; t < data->triangleCount; ++t)
        if (!triangleIndices(data, t, i)) return false;
    return true;
}

// The planes of every triangle from the derived positions.
ZvStatus buildPlanes(const MeshData* data, MeshFrame* frame) {
    // Room for at least one plane, since a non-null planes pointer is what tells meshEnsurePlanes
    // that the work is done, even for an empty mesh.
    const size_t count = static_cast<size_t>(data->triangleCount > 0 ? data->triangleCount : 1);
    auto* planes = static_cast<TrianglePlane*>(allocBytes(sizeof(TrianglePlane) * count));
    if (planes == nullptr) return NO_MEMORY;
    for (int32_t t = 0; t < data->triangleCount; ++t) {
        int32_t i[3];
        meshTriangle(data, t, i);
        const float* p0 = frame->vertices + static_cast<size_t>(i[0]) * frame->derivedFloats;
        const float* p1 = frame->vertices + static_cast<size_t>(i[1]) * frame->derivedFloats;
        const float* p2 = frame->vertices + static_cast<size_t>(i[2]) * frame->derivedFloats;
        double e1[3], e2[3];
        for (int c = 0; c < 3; ++c) {
            // The edges are taken in double, so small differences between large coordinates
            // survive into the cross product.
            e1[c] = double(p1[c]) - p0[c];
            e2[c] = double(p2[c]) - p0[c];
        }
        // Cross product of the two edges from corner 0. Corners (0,0,5), (1,0,5), (0,1,5) give
        // edges (1,0,0) and (0,1,0), normal (0,0,1) and offset 5.
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        double squares = 0.0;
        for (double& c : n) {
            if (std::fabs(c) <= kTiny) c = 0.0;
            squares += c * c;
        }
        TrianglePlane& plane = planes[t];
        // A triangle without area gets scale 0 and so an all-zero normal, the mark by which
        // meshTriangleHit skips it.
        const double scale = squares > 0.0 ? 1.0 / std::sqrt(squares) : 0.0;
        for (int c = 0; c < 3; ++c)
            plane.normal[c] = static_cast<float>(n[c] * scale);
        plane.offset = vecDot(plane.normal, p0);
        const float ax = std::fabs(plane.normal[0]);
        const float ay = std::fabs(plane.normal[1]);
        const float az = std::fabs(plane.normal[2]);
        const float m = std::fmax(ax, std::fmax(ay, az));
        // Picks the two axes to keep by dropping the one where the normal is largest, which leaves
        // the projected triangle as wide as possible. A normal along x keeps 1 and 2, along y 0
        // and 2, along z 0 and 1; ties drop x first, then y.
        plane.axisA = m == ax ? 1 : 0;
        plane.axisB = m == ax || m == ay ? 2 : 1;
    }
    // Attached only when complete, so a failed allocation leaves the frame without planes and a
    // later call can try again.
    frame->planes = planes;
    return 0;
}

// b x v1 + a x v2 + (1 - a - b) x v0 of n floats at an offset.
void interpolate(const float* v0, const float* v1, const float* v2, int32_t offset, int32_t n,
                 float a, float b, float* out) {
    // The weights sum to one: a = 0.5 and b = 0.25 leave 0.25 for v0. Note that a belongs to v2
    // and b to v1, matching weightA and weightB of a hit.
    const float c = 1.0f - a - b;
    for (int32_t i = 0; i < n; ++i)
        out[i] = b * v1[offset + i] + a * v2[offset + i] + c * v0[offset + i];
}

// What expansion copies from a source vertex, in record order: the derived
// attribute, its floats and the polygon layout bit it gives (0: skipped).
struct ExpandAttr {
    int32_t var;
    int32_t floats;
    int16_t layout;
};
// The order must follow the order of attributes in the derived record, because meshExpand finds
// offsets by adding up these widths. Entries with layout 0 are not copied but still move the
// offset.
constexpr ExpandAttr kExpandOrder[] = {
    {VAR_NORMAL, 3, PL_NORMAL},   {VAR_REFLECT, 3, 0},      {VAR_NDOTV, 1, 0},
    {VAR_UV, 2, PL_UV},           {VAR_COLOR, 3, PL_COLOR}, {VAR_TANGENTS, 6, PL_TANGENTS},
    {VAR_FOURVEC, 4, PL_FOURVEC},
};

// Runs during static initialisation, which ties the functions below to the triangle-mesh class
// without a call from elsewhere. The largest y of a view comes from the shared default; the rest
// are this file's own.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_TRIMESH);
    c->intersect = meshIntersect;
    c->bound = meshBound;
    c->surfaceAttrs = meshSurfaceAttrs;
    c->expand = meshExpand;
    c->createData = newMeshData;
    c->freeData = freeMeshData;
    c->freeFrameData = meshFreeFrameData;
    c->print = meshPrint;
    c->prepare = meshPrepare;
    c->yMax = meshYMax;
    c->yMaxView = defaultYMaxView;
    c->elementsBegin = meshElementsBegin;
    c->elementBound = meshElementBound;
    return true;
}();

} // namespace

// Private data.
MeshData* makeMeshData(const MeshDataShape* shape) {
    // Three floats are the least a vertex can have, its position. A refused shape and a failed
    // allocation both come back as null, so newMeshData answers NO_MEMORY for either.
    if (shape->vertexCount < 0 || shape->triangleCount < 0 || shape->floatsPerVertex < 3)
        return nullptr;
    void* memory = allocBytes(sizeof(MeshData));
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) MeshData{};
    const size_t floats = static_cast<size_t>(shape->vertexCount) *
                          static_cast<size_t>(shape->floatsPerVertex) * sizeof(float);
    // An empty mesh still gets one float, so a finished MeshData has a non-null vertex array.
    data->vertices = static_cast<float*>(allocBytes(floats > 0 ? floats : sizeof(float)));
    if (data->vertices == nullptr) {
        freeBytes(data);
        return nullptr;
    }
    // Vertices and indices start as zeros; the caller fills them in afterwards.
    std::memset(data->vertices, 0, floats);
    // With no indices asked for, the pointer stays null and indexCount 0, and triangleIndices then
    // skips its length check. The number of triangles is not compared with the index count here
    // but when corners are read.
    if (shape->indexCount > 0) {
        const size_t bytes = sizeof(int32_t) * static_cast<size_t>(shape->indexCount);
        data->indices = static_cast<int32_t*>(allocBytes(bytes));
        if (data->indices == nullptr) {
            freeBytes(data->vertices);
            freeBytes(data);
            return nullptr;
        }
        std::memset(data->indices, 0, bytes);
        data->indexCount = shape->indexCount;
    }
    data->vertexCount = shape->vertexCount;
    data->triangleCount = shape->triangleCount;
    data->floatsPerVertex = shape->floatsPerVertex;
    return data;
}

ZvStatus newMeshData(LibContext* /*context*/, void* shape, void** data) {
    *data = nullptr;
    if (shape == nullptr) return INVALID_ARGUMENT;
    MeshData* made = makeMeshData(static_cast<const MeshDataShape*>(shape));
    if (made == nullptr) return NO_MEMORY;
    *data = made;
    return 0;
}

// Frees what makeMeshData allocated. The derived frame hangs on the primitive, not on this data,
// and goes through meshFreeFrameData.
ZvStatus freeMeshData(LibContext* /*context*/, void* data) {
    auto* d = static_cast<MeshData*>(data);
    if (d == nullptr) return 0;
    freeBytes(d->indices);
    freeBytes(d->vertices);
    freeBytes(d);
    return 0;
}

ZvStatus meshFreeFrameData(Renderer* /*renderer*/, Prim* prim) {
    dropFrame(prim);
    return 0;
}

ZvStatus meshPrint(Prim* prim) {
    const MeshData* d = dataOf(prim);
    std::printf("Triangle Mesh: #verts %d #vars %d flags %d attr %d\n",
                static_cast<int>(d->vertexCount), d->floatsPerVertex, d->polyFlags, d->attribute);
    return 0;
}

// Preparation: every vertex into camera space, neither merged nor culled.
// Indices outside the vertex array are refused before anything is read.
ZvStatus meshPrepare(Renderer* renderer, Prim* prim, void* argument) {
    // A primitive holds one frame at a time; it must be freed through meshFreeFrameData before the
    // mesh can be prepared for another view.
    if (prim->frameData != nullptr) return PRIM_MULTIPLE_CALLS_TO_ACTIVATE;
    const auto* xform = static_cast<const PrimXform*>(argument);
    const MeshData* data = dataOf(prim);
    void* memory = allocBytes(sizeof(MeshFrame));
    if (memory == nullptr) return NO_MEMORY;
    auto* frame = new (memory) MeshFrame{};
    prim->frameData = frame;

    int32_t needs = 0;
    ZvStatus status = primShaderNeeds(renderer, prim, data->attribute, &needs);
    if (status == 0) status = resolvePrimShader(renderer, prim, data->attribute, &needs);
    if (status != 0) return status;
    // The derived layout starts as the shader's needs and is passed by pointer through the next
    // two calls, as is the float count afterwards. Both may change there, so sizes are worked out
    // only after checkPrimShader.
    int32_t derivedLayout = needs;
    int32_t derivedFloats = getVarMask(data->layout, data->floatsPerVertex, &derivedLayout);
    status = checkPrimShader(renderer, prim, &needs, &derivedLayout, &derivedFloats);
    if (status != 0) return status;

    // These tests come before the first vertex is read: the loop below takes the normal from
    // floats 3 to 5 and copies a whole vertex into stage. A missing normal is reported ahead of
    // bad indices or too wide a vertex.
    if ((data->layout & PL_NORMAL) == 0 || !allTrianglesValid(data) ||
        data->floatsPerVertex > kStageFloats) {
        dropFrame(prim);
        return (data->layout & PL_NORMAL) == 0 ? SURFACE_NORMALS_REQUIRED : INVALID_ARGUMENT;
    }
    const size_t count = static_cast<size_t>(data->vertexCount > 0 ? data->vertexCount : 1);
    const size_t derived = count * static_cast<size_t>(derivedFloats);
    // One block holds the derived floats and then the screen vertices. With 100 vertices of 8
    // derived floats the screen part begins after 800 floats, or 3200 bytes.
    frame->vertices =
        static_cast<float*>(allocBytes(sizeof(float) * derived + sizeof(ScreenVertex) * count));
    if (frame->vertices == nullptr) {
        dropFrame(prim);
        return NO_MEMORY;
    }
    frame->screen = reinterpret_cast<ScreenVertex*>(frame->vertices + derived);
    // Without a view box the projection passed to preshade is 0.
    const int32_t projection =
        renderer->globals.viewBox != nullptr ? renderer->globals.viewBox->projection : 0;
    // The normal feeds only the record's normal, reflection and N.V.
    const bool usesNormal = (derivedLayout & (VAR_NORMAL | VAR_REFLECT | VAR_NDOTV)) != 0;
    float stage[kStageFloats];
    for (int32_t v = 0; v < data->vertexCount; ++v) {
        // The transform works on a copy, so the mesh's own vertices stay as given and meshBound
        // and meshYMax can still read them untransformed.
        std::memcpy(stage, data->vertices + static_cast<size_t>(v) * data->floatsPerVertex,
                    sizeof(float) * static_cast<size_t>(data->floatsPerVertex));
        xformPoint(xform->pointMatrix, stage, stage);
        if (usesNormal) xformNormal(xform->normalMatrix, stage + 3, stage + 3);
        preshade(stage, frame->vertices + static_cast<size_t>(v) * derivedFloats, derivedLayout,
                 data->floatsPerVertex, data->layout, projection);
    }
    // Tangents are derived only when the shader wants them and the mesh brings none. This waits
    // for the vertex loop because a triangle needs all three derived corners.
    if ((derivedLayout & VAR_TANGENTS) != 0 && (data->layout & PL_TANGENTS) == 0) {
        for (int32_t t = 0; t < data->triangleCount; ++t) {
            int32_t i[3];
            meshTriangle(data, t, i);
            float* p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = frame->vertices + static_cast<size_t>(i[k]) * derivedFloats;
            // The corners are rotated so that each takes first place once: 0 1 2, then 1 2 0, then
            // 2 0 1.
            computeTangents(p[0], p[1], p[2], derivedLayout);
            computeTangents(p[1], p[2], p[0], derivedLayout);
            computeTangents(p[2], p[0], p[1], derivedLayout);
        }
    }
    // Stored for all later readers, which step through the records by derivedFloats and locate
    // attributes by derivedLayout.
    frame->derivedLayout = derivedLayout;
    frame->derivedFloats = derivedFloats;
    return 0;
}

// The fan test of one triangle, the arithmetic of rayPolygonHit.
bool meshTriangleHit(const MeshData* data, const MeshFrame* frame, int32_t t, const RayRecord* ray,
                     float minimumScale, float farLimit, MeshTriangleHit* out) {
    const TrianglePlane& plane = frame->planes[t];
    const float* n = plane.normal;
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return false;
    const float denom =
        n[0] * ray->direction[0] + n[1] * ray->direction[1] + n[2] * ray->direction[2];
    if (std::fabs(denom) < kParallel) return false;
    // For plane normal (0,0,1), offset 5, and a ray from the origin along (0,0,1), this gives (5 -
    // 0) / 1 = 5.
    const float d =
        (plane.offset - (n[0] * ray->origin[0] + n[1] * ray->origin[1] + n[2] * ray->origin[2])) /
        denom;
    // Zero means no limit, here and for maxDistance below. A hit exactly at farLimit is dropped,
    // while one exactly at maxDistance is kept.
    if (farLimit != 0.0f && d >= farLimit) return false;
    // Rejects hits too close to the origin and, for a minimumScale that is not negative, those
    // behind it. With minimumScale 1 the nearest accepted distance is 0.00025.
    if (d < minimumScale * kNearFactor) return false;
    if (ray->maxDistance != 0.0f && d > ray->maxDistance) return false;
    float point[3];
    for (int k = 0; k < 3; ++k)
        point[k] = ray->origin[k] + d * ray->direction[k];
    int32_t i[3];
    meshTriangle(data, t, i);
    const int32_t stride = frame->derivedFloats;
    const float* v0 = frame->vertices + static_cast<size_t>(i[0]) * stride;
    const float* v1 = frame->vertices + static_cast<size_t>(i[1]) * stride;
    const float* v2 = frame->vertices + static_cast<size_t>(i[2]) * stride;
    const int a = plane.axisA;
    const int b = plane.axisB;
    // Dropping one axis keeps the weights unchanged, so the inside test can be done in two
    // dimensions relative to corner 0.
    const float pa = point[a] - v0[a];
    const float pb = point[b] - v0[b];
    const float e1a = v1[a] - v0[a];
    const float e1b = v1[b] - v0[b];
    const float e2a = v2[a] - v0[a];
    const float e2b = v2[b] - v0[b];
    const float det = e2b * e1a - e1b * e2a;
    if (std::fabs(det) < kDegenerate) return false;
    // beta is the weight of v2 and gamma that of v1. With v0 (0,0), v1 (4,0), v2 (0,4) and point
    // (1,2), det is 16, beta is 8 / 16 = 0.5 and gamma is 4 / 16 = 0.25, leaving 0.25 for v0.
    const float beta = (e1a * pb - e1b * pa) / det;
    // Written as a negated range so that a NaN also fails. Edges count as inside, so a ray through
    // a shared edge can hit both neighbours.
    if (!(beta >= 0.0f && beta <= 1.0f)) return false;
    const float gamma = (pa * e2b - pb * e2a) / det;
    if (!(gamma >= 0.0f && beta + gamma <= 1.0f)) return false;
    for (int k = 0; k < 3; ++k)
        out->point[k] = point[k];
    out->distance = d;
    out->weightA = beta;
    out->weightB = gamma;
    return true;
}

// Builds the planes on first use and keeps them with the frame. Answers 1 when the mesh has no
// derived vertices, 0 when the planes are ready, NO_MEMORY when they cannot be made.
ZvStatus meshEnsurePlanes(Prim* prim) {
    MeshFrame* frame = frameOf(prim);
    if (frame == nullptr || frame->vertices == nullptr) return 1;
    if (frame->planes != nullptr) return 0;
    return buildPlanes(dataOf(prim), frame);
}

// The ray test over triangle e - 1, or every triangle for e = 0; the nearest
// hit wins and ties keep the earlier triangle.
ZvStatus meshIntersect(RenderGlobals* /*globals*/, Prim* prim, void* element, RayRecord* ray,
                       float minimumScale, float nearest, int32_t /*kind*/, HitRecord** hit,
                       int32_t* found) {
    *found = 0;
    const ZvStatus status = meshEnsurePlanes(prim);
    if (status != 0) return status;
    const MeshFrame* frame = frameOf(prim);
    const MeshData* data = dataOf(prim);
    // The element pointer carries a number, not an address: 3 tests triangle 2 alone. A number
    // outside the mesh is no error and simply finds nothing.
    const intptr_t e = reinterpret_cast<intptr_t>(element);
    int32_t first = 0;
    int32_t end = data->triangleCount;
    if (e != 0) {
        if (e < 1 || e > data->triangleCount) return 0;
        first = static_cast<int32_t>(e - 1);
        end = first + 1;
    }
    MeshTriangleHit best{};
    int32_t bestTriangle = -1;
    for (int32_t t = first; t < end; ++t) {
        MeshTriangleHit candidate;
        // The caller's nearest distance serves as farLimit, so a triangle at that distance or
        // beyond is not a candidate.
        if (!meshTriangleHit(data, frame, t, ray, minimumScale, nearest, &candidate)) continue;
        // Only a strictly smaller distance replaces the best: hits at 5, 5 and 4 keep the first,
        // pass over the second and take the third.
        if (bestTriangle >= 0 && !(candidate.distance < best.distance)) continue;
        best = candidate;
        bestTriangle = t;
    }
    if (bestTriangle < 0) return 0;
    HitRecord* record = nullptr;
    // The record is made once, for the winner, after the loop. If that fails, *found is still 0
    // and *hit has not been touched.
    if (newHitRecord(prim->primClass->libContext, &record) != 0) return NO_MEMORY;
    meshFillHit(prim, bestTriangle, &best, ray, record);
    *hit = record;
    *found = 1;
    return 0;
}

void meshFillHit(Prim* prim, int32_t t, const MeshTriangleHit* h, const RayRecord* ray,
                 HitRecord* record) {
    for (int k = 0; k < 3; ++k)
        record->point[k] = h->point[k];
    record->prim = prim;
    record->distance = h->distance;
    // The triangle number is stored plus one, the numbering meshIntersect takes as its element, so
    // triangle 0 does not look like a null container. meshSurfaceAttrs subtracts the one again.
    record->container = reinterpret_cast<void*>(static_cast<intptr_t>(t) + 1);
    record->weightB = h->weightB;
    record->weightA = h->weightA;
    record->element = 2;
    record->rayId = ray->rayId;
}

// Surface attributes of sample 0 at a hit.
ZvStatus meshSurfaceAttrs(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context) {
    const MeshFrame* frame = frameOf(prim);
    if (frame == nullptr || frame->vertices == nullptr) return 1;
    const MeshData* data = dataOf(prim);
    // A null container gives -1 and is refused by the range test.
    const intptr_t t = reinterpret_cast<intptr_t>(hit->container) - 1;
    if (t < 0 || t >= data->triangleCount) return INVALID_ARGUMENT;
    int32_t i[3];
    meshTriangle(data, static_cast<int32_t>(t), i);
    const int32_t layout = frame->derivedLayout;
    const int32_t stride = frame->derivedFloats;
    const float* v0 = frame->vertices + static_cast<size_t>(i[0]) * stride;
    const float* v1 = frame->vertices + static_cast<size_t>(i[1]) * stride;
    const float* v2 = frame->vertices + static_cast<size_t>(i[2]) * stride;
    const float a = hit->weightA;
    const float b = hit->weightB;
    // An attribute is written when the shader needs it, the derived records hold it where they
    // must, and the context has an array for it. A failure part way leaves the values written
    // before it.
    const int32_t needs = prim->needs;
    // Stays 0 unless the normal is turned round below.
    uint8_t backFace = 0;

    std::memcpy(context->positions, hit->point, sizeof(float) * 3);
    float normal[3] = {0.0f, 0.0f, 0.0f};
    // Reflection and N.V need the normal too, so it is worked out for them even when the shader
    // does not ask for the normal itself.
    if ((needs & (VAR_NORMAL | VAR_REFLECT | VAR_NDOTV)) != 0 && (layout & VAR_NORMAL) != 0) {
        float raw[3];
        interpolate(v0, v1, v2, varIndex(layout, VAR_NORMAL), 3, a, b, raw);
        if (vecNormalize(raw, normal) != 0) return 1;
        // The normal is made to face the ray's origin. Direction (0,0,1) with normal (0,0,1) gives
        // 1, so the normal becomes (0,0,-1) and the hit counts as a back face; an exactly edge-on
        // hit counts as one too.
        if (vecDot(ray->direction, normal) >= 0.0f) {
            for (float& c : normal)
                c = -c;
            backFace = 1;
        }
        if ((needs & VAR_NORMAL) != 0 && context->normals != nullptr)
            std::memcpy(context->normals, normal, sizeof(normal));
    }
    if ((needs & VAR_UV) != 0 && (layout & VAR_UV) != 0) {
        float uv[2];
        interpolate(v0, v1, v2, varIndex(layout, VAR_UV), 2, a, b, uv);
        // One ray has no neighbouring samples, so the same uv goes into all three arrays and
        // differences between them come out as zero.
        if (context->uv != nullptr) std::memcpy(context->uv, uv, sizeof(uv));
        if (context->uvRight != nullptr) std::memcpy(context->uvRight, uv, sizeof(uv));
        if (context->uvDown != nullptr) std::memcpy(context->uvDown, uv, sizeof(uv));
    }
    if (context->depthDown != nullptr) context->depthDown[0] = hit->point[2];
    if (context->footprints != nullptr) context->footprints[0] = context->footprints[1] = 0.0f;
    if ((needs & (VAR_REFLECT | VAR_NDOTV)) != 0) {
        // Direction (0.6,0,0.8) and normal (0,0,-1) give c = -0.8, reflection (0.6,0,-0.8) and N.V
        // 0.8. When the records hold no normal it is still zero, so the reflection is the ray's
        // direction and N.V is 0.
        float c = vecDot(ray->direction, normal);
        if (c > 0.0f) {
            for (float& n : normal)
                n = -n;
            c = -c;
        }
        if ((needs & VAR_REFLECT) != 0 && context->reflections != nullptr)
            for (int k = 0; k < 3; ++k)
                context->reflections[k] = ray->direction[k] - 2.0f * c * normal[k];
        if ((needs & VAR_NDOTV) != 0 && context->nDotV != nullptr) context->nDotV[0] = -c;
    }
    if ((needs & VAR_COLOR) != 0 && (layout & VAR_COLOR) != 0 && context->colors != nullptr)
        interpolate(v0, v1, v2, varIndex(layout, VAR_COLOR), 3, a, b, context->colors);
    if ((needs & VAR_TANGENTS) != 0 && (layout & VAR_TANGENTS) != 0) {
        // The attribute is two vectors of three floats in a row. Interpolation changes their
        // lengths, so each is normalised by itself, and one that cannot be makes the call answer
        // 1.
        const int32_t at = varIndex(layout, VAR_TANGENTS);
        float tu[3], tv[3];
        interpolate(v0, v1, v2, at, 3, a, b, tu);
        interpolate(v0, v1, v2, at + 3, 3, a, b, tv);
        if (vecNormalize(tu, tu) != 0 || vecNormalize(tv, tv) != 0) return 1;
        if (context->tangentsU != nullptr) std::memcpy(context->tangentsU, tu, sizeof(tu));
        if (context->tangentsV != nullptr) std::memcpy(context->tangentsV, tv, sizeof(tv));
    }
    if ((needs & VAR_FOURVEC) != 0 && (layout & VAR_FOURVEC) != 0 && context->fourVecs != nullptr)
        interpolate(v0, v1, v2, varIndex(layout, VAR_FOURVEC), 4, a, b, context->fourVecs);
    if ((needs & VAR_BACKFACE) != 0 && context->backFaces != nullptr)
        context->backFaces[0] = backFace;
    return 0;
}

// Bounds: of every vertex, and of one triangle as a grid element.
ZvStatus meshBound(Prim* prim, int32_t kind, Bound* bound) {
    if (kind == BOUND_SPHERE) return NOT_SUPPORTED;
    if (kind != BOUND_BOX && kind != BOUND_NATURAL) return UNKNOWN_BOUND_TYPE;
    const MeshData* data = dataOf(prim);
    bound->kind = BOUND_BOX;
    // This zero box is the answer for a mesh without vertices; otherwise the first vertex replaces
    // it.
    for (int c = 0; c < 6; ++c)
        bound->values[c] = 0.0f;
    for (int32_t v = 0; v < data->vertexCount; ++v) {
        const float* p = data->vertices + static_cast<size_t>(v) * data->floatsPerVertex;
        for (int c = 0; c < 3; ++c) {
            if (v == 0) {
                // The first vertex sets both ends, so low never exceeds high and a later value can
                // move one end at most. For x values 2, -1, 5 the range goes from 2..2 to -1..2 to
                // -1..5.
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

// Nothing to set up: meshElementBound takes its whole position from the index it is given.
ZvStatus meshElementsBegin(Prim* /*prim*/) {
    return 0;
}

// A walk starts at 0 and passes *next back in; 1 marks the end. The index counts from 0, and *next
// is the number meshIntersect takes for the triangle just bounded.
ZvStatus meshElementBound(Prim* prim, int32_t index, Bound* bound, int32_t* next) {
    const MeshData* data = dataOf(prim);
    if (index < 0 || index >= data->triangleCount) return 1;
    int32_t i[3];
    if (!triangleIndices(data, index, i)) return INVALID_ARGUMENT;
    bound->kind = BOUND_BOX;
    for (int k = 0; k < 3; ++k) {
        const float* p = data->vertices + static_cast<size_t>(i[k]) * data->floatsPerVertex;
        for (int c = 0; c < 3; ++c) {
            // Corner 0 has to set both ends whatever bound held before, hence two separate tests
            // rather than an else.
            if (k == 0 || p[c] < bound->values[c]) bound->values[c] = p[c];
            if (k == 0 || p[c] > bound->values[3 + c]) bound->values[3 + c] = p[c];
        }
    }
    *next = index + 1;
    return 0;
}

// Largest projected y over the mesh's own vertices, taken through the given matrix. A mesh without
// vertices leaves *y as it was.
ZvStatus meshYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y) {
    const MeshData* data = dataOf(prim);
    for (int32_t v = 0; v < data->vertexCount; ++v) {
        float p[3];
        xformPoint(matrices, data->vertices + static_cast<size_t>(v) * data->floatsPerVertex, p);
        divideByW(p, 0, viewBox);
        if (v == 0 || p[1] > *y) *y = p[1];
    }
    return 0;
}

namespace {

// The screen vertices begin directly after the last derived float with no padding, which is
// correct only while both need the same alignment.
static_assert(alignof(ScreenVertex) == alignof(float), "screen vertices follow the floats");

// The view box's projection numbers and ranges, compared bit for bit.
bool sameProjection(const MeshFrame* frame, const ViewBox* viewBox) {
    // The built flag is tested first because the keys mean nothing until buildScreen has filled
    // them. The bitwise comparison treats 0.0 and -0.0 as different, which costs at most a
    // rebuild.
    return frame->screenBuilt != 0 && frame->projectionKey == viewBox->projection &&
           std::memcmp(frame->scaleKey, viewBox->scale, sizeof(float) * 3) == 0 &&
           std::memcmp(frame->scaleKey + 3, viewBox->offset, sizeof(float) * 3) == 0;
}

bool sameRanges(const MeshFrame* frame, const ViewBox* viewBox) {
    return frame->classesBuilt != 0 &&
           std::memcmp(frame->rangeKey, viewBox->lo, sizeof(float) * 3) == 0 &&
           std::memcmp(frame->rangeKey + 3, viewBox->hi, sizeof(float) * 3) == 0;
}

// Projects every derived position as the polygon's screen extents do (an
// identity transform, then the divide), keeping the camera-space z.
void buildScreen(const MeshData* data, MeshFrame* frame, const ViewBox* viewBox) {
    float identity[16];
    matIdentity(identity);
    for (int32_t v = 0; v < data->vertexCount; ++v) {
        float p[3];
        xformPoint(identity, frame->vertices + static_cast<size_t>(v) * frame->derivedFloats, p);
        ScreenVertex& out = frame->screen[v];
        // Taken before the divide, which works in place on p; the view classes need the
        // camera-space depth.
        out.z = p[2];
        divideByW(p, 0, viewBox);
        out.x = p[0];
        out.y = p[1];
    }
    frame->projectionKey = viewBox->projection;
    std::memcpy(frame->scaleKey, viewBox->scale, sizeof(float) * 3);
    std::memcpy(frame->scaleKey + 3, viewBox->offset, sizeof(float) * 3);
    frame->screenBuilt = 1;
    // The classes were packed from the old positions, so new positions make them stale even when
    // the ranges have not changed.
    frame->classesBuilt = 0;
}

void buildClasses(const MeshData* data, MeshFrame* frame, const ViewBox* viewBox) {
    for (int32_t v = 0; v < data->vertexCount; ++v) {
        ScreenVertex& p = frame->screen[v];
        p.classes = ViewClasses::pack(viewBox, p.x, p.y, p.z);
    }
    std::memcpy(frame->rangeKey, viewBox->lo, sizeof(float) * 3);
    std::memcpy(frame->rangeKey + 3, viewBox->hi, sizeof(float) * 3);
    frame->classesBuilt = 1;
}

} // namespace

// Call before expansion and pair it with meshLeaveScreen. The projection comes from viewBox and
// the limits from ranges, so a change of limits alone repacks the classes without projecting
// again. droppedIds is only borrowed and must stay valid until then. An unprepared mesh is left
// alone.
void meshReadyScreen(Prim* prim, const ViewBox* viewBox, const ViewBox* ranges,
                     int32_t* droppedIds) {
    MeshFrame* frame = frameOf(prim);
    if (frame == nullptr || frame->vertices == nullptr) return;
    const MeshData* data = dataOf(prim);
    if (!sameProjection(frame, viewBox)) buildScreen(data, frame, viewBox);
    // Must follow buildScreen, which supplies the positions and clears classesBuilt.
    if (!sameRanges(frame, ranges)) buildClasses(data, frame, ranges);
    frame->screenReady = 1;
    frame->droppedIds = droppedIds;
}

void meshLeaveScreen(Prim* prim) {
    if (MeshFrame* frame = frameOf(prim)) {
        // Only the readiness ends here. The projected vertices and their keys stay, so the next
        // call with the same view can use them again.
        frame->screenReady = 0;
        frame->droppedIds = nullptr;
    }
}

namespace {

// The screen extent of the triangle of corners i from the ready screen
// vertices: its largest projected y and, when decided, its view class.
void handedExtent(MeshFrame* frame, const int32_t* i) {
    const ScreenVertex& a = frame->screen[i[0]];
    const ScreenVertex& b = frame->screen[i[1]];
    const ScreenVertex& c = frame->screen[i[2]];
    float y = a.y;
    if (b.y > y) y = b.y;
    if (c.y > y) y = c.y;
    frame->handedY = y;
    ViewClasses classes;
    // The first word holds bits set at any corner, the second those shared by all three: corner
    // words 1, 1 and 3 give 3 and 1.
    classes.addPacked(a.classes | b.classes | c.classes, a.classes & b.classes & c.classes);
    frame->handedDecided = classes.decide(&frame->handedClass) ? 1 : 0;
}

} // namespace

// Answers for the polygon that meshExpand is handing over at this moment, from the values
// handedExtent left in the frame. On false the caller has to work out the extent itself; *y may
// already have been written when only the class is undecided.
bool meshHandedYMax(Prim* prim, bool classify, float* y, int32_t* viewClass) {
    const MeshFrame* frame = frameOf(prim);
    if (frame == nullptr || frame->screenReady == 0 || frame->handing == 0) return false;
    *y = frame->handedY;
    if (!classify) return true;
    if (frame->handedDecided == 0) return false;
    *viewClass = frame->handedClass;
    return true;
}

// Expansion: one polygon per triangle, from the derived vertices when the
// mesh is prepared, else from its own (which then give positions only).
ZvStatus meshExpand(Renderer* renderer, Prim* prim) {
    const MeshData* data = dataOf(prim);
    MeshFrame* frame = frameOf(prim);
    const bool prepared = frame != nullptr && frame->vertices != nullptr;
    const float* source = prepared ? frame->vertices : data->vertices;
    const int32_t word = prepared ? frame->derivedLayout : data->layout;
    const int32_t stride = prepared ? frame->derivedFloats : data->floatsPerVertex;
    // What a corner copies, as runs of source floats that follow one another
    // in the polygon's vertex: the position, then the kept attributes, with
    // neighbours in the source joined into one run.
    struct CopyRun {
        int32_t from;
        int32_t count;
    };
    // Room for the position and all attributes of the table, the case where no two runs join.
    CopyRun runs[1 + std::size(kExpandOrder)] = {};
    int32_t runCount = 0;
    // A run that starts where the last one ends extends it. A record with position, normal,
    // reflection, N.V and uv keeps floats 0 to 5 and 10 to 11, so two runs, 0 for 6 and 10 for 2,
    // make an 8-float polygon vertex.
    const auto keep = [&](int32_t from, int32_t count) {
        if (runCount > 0 && runs[runCount - 1].from + runs[runCount - 1].count == from)
            runs[runCount - 1].count += count;
        else
            runs[runCount++] = CopyRun{from, count};
    };
    int16_t layout = 0;
    int32_t floats = 3;
    keep(0, 3);
    int32_t at = 3;
    for (const ExpandAttr& attr : kExpandOrder) {
        if ((word & attr.var) == 0) continue;
        if (attr.layout != 0) {
            layout = static_cast<int16_t>(layout | attr.layout);
            floats += attr.floats;
            keep(at, attr.floats);
        }
        // Skipped attributes also take up room in the source, so the offset moves for them too.
        at += attr.floats;
    }
    LibContext* context = prim->primClass->libContext;
    const bool screened = prepared && frame->screenReady != 0;
    int32_t* droppedIds = screened ? frame->droppedIds : nullptr;
    for (int32_t t = 0; t < data->triangleCount; ++t) {
        int32_t i[3];
        // Checked again because an unprepared mesh comes here without meshPrepare's test. Polygons
        // added before a bad triangle stay with the renderer.
        if (!triangleIndices(data, t, i)) return INVALID_ARGUMENT;
        if (screened) {
            handedExtent(frame, i);
            // A triangle is passed over before its polygon is made only if the caller gave a place
            // for dropped ids and its class is decided as outside. It still takes an id from the
            // context; *droppedIds keeps the latest.
            if (droppedIds != nullptr && frame->handedDecided != 0 &&
                frame->handedClass == VIEW_OUTSIDE) {
                *droppedIds = takePrimId(context);
                continue;
            }
        }
        Prim* polygon = nullptr;
        ZvStatus status = createPolygonPrim(context, 3, floats, &polygon);
        if (status != 0) return status;
        auto* poly = static_cast<PolyData*>(polygon->data);
        poly->layout = layout;
        poly->attribute = data->attribute;
        for (int k = 0; k < 3; ++k) {
            // Corners are copied out, so the polygon does not share vertices with the mesh or its
            // frame.
            const float* in = source + static_cast<size_t>(i[k]) * stride;
            float* out = poly->vertices + static_cast<size_t>(k) * floats;
            for (int32_t r = 0; r < runCount; ++r) {
                copyFloats(out, in + runs[r].from, runs[r].count);
                out += runs[r].count;
            }
        }
        polygon->attribute = prim->attribute;
        polygon->flags |= PRIM_RENDERER_MADE;
        // Held across the hand-over: a refused polygon that the add let go
        // of is freed here, once, and never read after.
        takeObject(&polygon->header);
        // The triangle number plus one, so triangle 0 is non-zero as well. It is set only around
        // the add, which limits meshHandedYMax to this polygon.
        if (prepared) frame->handing = t + 1;
        status = renderer->addPrim(renderer, polygon, nullptr);
        // Cleared before the status is looked at, so a refused polygon does not leave the mark
        // standing.
        if (prepared) frame->handing = 0;
        releaseObject(&polygon->header);
        if (status != 0) return status;
    }
    return 0;
}
