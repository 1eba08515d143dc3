// The sphere primitive: preparation into camera space, the exact ray test,
// surface attributes, bounds and tessellation into polygons.
#include "renderer/core/SpherePrim.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "renderer/core/Bound.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/PolygonPrim.h"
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

// Gives the renderer an analytic sphere and installs its operations in the built-in class table
// during static initialisation. The private data holds the sphere as the caller described it, and
// preparation derives the camera-space frame from it. The ray test, the surface attributes and the
// tessellation read that frame and answer 1 while it is missing, whereas the bounds work from the
// private data alone. A ray hit and a tessellated vertex use the same seam, pole and third axes,
// so uv and colours agree between the two paths.
constexpr double kThird = 0.33333333;
constexpr float kPi = 3.14159265358979f;
constexpr double kDegree = 3.141592653589793 * 0.005555555555555556;
constexpr float kTinyComponent = 1.1e-19f;
constexpr int32_t kNeedsUnsupported = 0x100000;

SphereData* dataOf(const Prim* prim) {
    return static_cast<SphereData*>(prim->data);
}

// Null until spherePrepare has run and again after sphereFreeFrameData, so callers test the result
// before using it.
SphereFrame* frameOf(const Prim* prim) {
    return static_cast<SphereFrame*>(prim->frameData);
}

// Rounding can push a dot product of unit vectors to something like 1.0000001, for which acos
// would return NaN.
float clampUnit(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// One tessellation vertex at latitude and longitude (degrees).
struct Tessellator {
    // Rows are seam, pole, third axis and centre, filled in by sphereExpand. The radius stays out
    // of the matrix and is applied to each vertex instead.
    float placement[16];
    float normals[16];
    float radius;
    int16_t layout;
    float halfStep; // half the longitude step, for the poles' uv

    // Writes position, normal, uv and colour in that order, skipping what the layout lacks. The
    // floats written per vertex must equal floatsOf(layout), which sets the stride of the vertex
    // array.
    void vertex(float lat, float lon, float* out) const {
        const double la = lat * kDegree;
        const double lo = lon * kDegree;
        // Components lie along seam, pole and third axis. Latitude 0, longitude 0 gives (1, 0, 0),
        // the seam; latitude 90 gives the pole; longitude 90 on the equator gives (0, 0, -1),
        // against the third axis.
        float u[3] = {static_cast<float>(std::cos(la) * std::cos(lo)),
                      static_cast<float>(std::sin(la)),
                      static_cast<float>(-std::cos(la) * std::sin(lo))};
        // Also turns the negative zero that the third component yields at longitude 0 into a plain
        // zero.
        for (float& c : u)
            if (std::fabs(c) < kTinyComponent) c = 0.0f;
        const float scaled[3] = {radius * u[0], radius * u[1], radius * u[2]};
        xformPoint(placement, scaled, out);
        int at = 3;
        if ((layout & PL_NORMAL) != 0) {
            xformNormal(normals, u, out + at);
            at += 3;
        }
        if ((layout & PL_UV) != 0) {
            const float v = (lat + 90.0f) * 0.005555555555555556f;
            // All longitudes meet at a pole, so the pole corner of a cap triangle takes the u
            // midway between its two base corners. With 45 degree steps, the triangle from 0 to 45
            // gets 22.5 there, hence u = 0.9375.
            const float longitude = (v == 0.0f || v == 1.0f) ? lon + halfStep : lon;
            // u falls from 1 to 0 as the longitude goes from 0 to 360, the same direction as in
            // sphereSurfaceAttrs.
            out[at] = 1.0f - longitude * 0.002777777777777778f;
            out[at + 1] = v;
            at += 2;
        }
        if ((layout & PL_COLOR) != 0) {
            for (int c = 0; c < 3; ++c)
                out[at + c] = (u[c] + 1.0f) * 0.5f;
        }
    }
};

// Must follow the same layout bits as Tessellator::vertex. With all three set, a vertex takes 3 +
// 3 + 2 + 3 = 11 floats.
int32_t floatsOf(int16_t layout) {
    int32_t k = 3;
    if ((layout & PL_NORMAL) != 0) k += 3;
    if ((layout & PL_UV) != 0) k += 2;
    if ((layout & PL_COLOR) != 0) k += 3;
    return k;
}

// One polygon of the tessellation through the renderer's add-primitive
// operation.
ZvStatus addFace(Renderer* renderer, Prim* sphere, const Tessellator& tess, int32_t count,
                 const float (*latLon)[2]) {
    const int32_t k = floatsOf(tess.layout);
    Prim* polygon = nullptr;
    ZvStatus status = createPolygonPrim(sphere->primClass->libContext, count, k, &polygon);
    if (status != 0) return status;
    auto* data = static_cast<PolyData*>(polygon->data);
    // Other bits are masked off because the vertices carry no floats for them.
    data->layout = static_cast<int16_t>(tess.layout & (PL_NORMAL | PL_UV | PL_COLOR));
    data->attribute = dataOf(sphere)->attribute;
    for (int32_t i = 0; i < count; ++i)
        tess.vertex(latLon[i][0], latLon[i][1], data->vertices + static_cast<size_t>(i) * k);
    // This is the object tag that updateFF compares, distinct from the shader attribute copied
    // into the data above. Sharing it makes rays between faces of one sphere count as the same
    // object.
    polygon->attribute = sphere->attribute;
    polygon->flags |= PRIM_RENDERER_MADE;
    status = renderer->addPrim(renderer, polygon, nullptr);
    // After a failed add the polygon is freed here only if nobody holds a reference to it;
    // otherwise it belongs to the holder.
    if (status != 0 && polygon->header.refCount <= 0) freePrim(polygon);
    return status;
}

// The constant is never read; its initialiser exists for the side effect of filling the class
// entry, so builtInPrimClass has to work during static initialisation.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_SPHERE);
    c->intersect = sphereIntersect;
    c->bound = sphereBound;
    c->surfaceAttrs = sphereSurfaceAttrs;
    c->expand = sphereExpand;
    c->createData = newSphereData;
    c->freeData = freeSphereData;
    c->freeFrameData = sphereFreeFrameData;
    c->scanPrepare = [](Renderer*, Prim*, void*) -> ZvStatus { return 0; };
    c->print = spherePrint;
    c->prepare = spherePrepare;
    c->yMax = sphereYMax;
    return true;
}();

} // namespace

// Private data.
ZvStatus newSphereData(LibContext* /*context*/, void* argument, void** data) {
    *data = nullptr;
    // Raw memory plus placement new, so that freeSphereData can release it with freeBytes.
    // SphereData has no pointers and needs no destructor call.
    void* memory = allocBytes(sizeof(SphereData));
    if (memory == nullptr) return NO_MEMORY;
    auto* made = new (memory) SphereData{};
    if (argument != nullptr) *made = *static_cast<const SphereData*>(argument);
    *data = made;
    return 0;
}

ZvStatus freeSphereData(LibContext* /*context*/, void* data) {
    freeBytes(data);
    return 0;
}

ZvStatus sphereFreeFrameData(Renderer* /*renderer*/, Prim* prim) {
    freeBytes(prim->frameData);
    // Clearing the pointer is what lets spherePrepare run again, since it refuses a primitive that
    // still has a frame.
    prim->frameData = nullptr;
    return 0;
}

ZvStatus spherePrint(Prim* prim) {
    const SphereData* d = dataOf(prim);
    std::printf("sphere: pos %.1f %.1f %.1f rad %.1f attr %d\n", d->centre[0], d->centre[1],
                d->centre[2], d->radius, d->attribute);
    return 0;
}

// The determinant is the volume scale, so its cube root is the radius of a sphere of equal volume.
// Scales of 1, 2 and 4 along the axes give 8 and thus a factor of 2: an unevenly scaled sphere
// stays a sphere.
float sphereRadiusScale(const float* m) {
    const double det = double(m[0]) * (double(m[5]) * m[10] - double(m[9]) * m[6]) -
                       double(m[1]) * (double(m[4]) * m[10] - double(m[8]) * m[6]) +
                       double(m[2]) * (double(m[4]) * m[9] - double(m[8]) * m[5]);
    return static_cast<float>(std::pow(std::fabs(det), kThird));
}

ZvStatus spherePrepare(Renderer* renderer, Prim* prim, void* argument) {
    // An existing frame is neither replaced nor refreshed; it must be freed before the sphere can
    // be prepared under a new transform.
    if (prim->frameData != nullptr) return 1;
    const auto* xform = static_cast<const PrimXform*>(argument);
    const SphereData* data = dataOf(prim);
    int32_t needs = 0;
    // Shader work comes before the allocation, so a failure here leaves no frame behind to
    // release.
    ZvStatus status = primShaderNeeds(renderer, prim, data->attribute, &needs);
    if (status == 0) status = resolvePrimShader(renderer, prim, data->attribute, &needs);
    if (status != 0) return status;
    void* memory = allocBytes(sizeof(SphereFrame));
    if (memory == nullptr) return NO_MEMORY;
    auto* frame = new (memory) SphereFrame{};
    xformPoint(xform->pointMatrix, data->centre, frame->centre);
    xformNormal(xform->normalMatrix, data->pole, frame->pole);
    xformNormal(xform->normalMatrix, data->seam, frame->seam);
    // The matrix may scale the axes. The attribute code takes dot products with them as cosines,
    // which holds only for unit vectors.
    vecNormalize(frame->pole, frame->pole);
    vecNormalize(frame->seam, frame->seam);
    vecCross(frame->seam, frame->pole, frame->third);
    frame->radius = sphereRadiusScale(xform->pointMatrix) * data->radius;
    frame->inverseRadius = 1.0f / frame->radius;
    // Stored last, so that a non-null frameData means a completely filled frame.
    prim->frameData = frame;
    return 0;
}

// The exact ray test. A ray that leaves the sphere itself hits only its far
// side; a hit beyond the ray's maximum distance is no hit, so a sphere
// beyond a light casts no shadow on what the light shines on.
ZvStatus sphereIntersect(RenderGlobals* /*globals*/, Prim* prim, void* container, RayRecord* ray,
                         float /*minimumScale*/, float /*nearest*/, int32_t /*kind*/,
                         HitRecord** hit, int32_t* found) {
    *found = 0;
    const SphereFrame* f = frameOf(prim);
    if (f == nullptr) return 1;
    float l[3];
    vecSub(f->centre, ray->origin, l);
    // Distance along the ray to the point nearest the centre. This and the discriminant below
    // assume a unit direction.
    const float tca = vecDot(l, ray->direction);
    const float d2 = vecDot(l, l);
    const float r2 = f->radius * f->radius;
    const Prim* origin = ray->originPrim;
    // A ray also counts as leaving this sphere when its origin primitive links to it through
    // linkB.
    const bool self = origin != nullptr && (origin == prim || origin->linkB == &prim->header);
    // From a point on the surface, a direction without a positive component toward the centre
    // leads away or grazes, so the ray cannot meet the sphere again.
    if (self && !(tca > 0.0f)) return 0;
    // Origin outside and centre behind: both roots would be negative.
    if (r2 < d2 && tca < 0.0f) return 0;
    // The square of half the chord length; negative when the ray's line misses the sphere.
    const float disc = tca * tca - d2 + r2;
    if (disc < 0.0f) return 0;
    const float root = std::sqrt(disc);
    // An origin outside takes the near root, one inside or on this sphere the far one. From 5
    // units away with radius 2, aimed at the centre, tca is 5 and root 2, so t = 3. Leaving its
    // own surface through the centre, tca and root are both 2 and t = 4, not the starting point at
    // 0.
    const float t = (d2 > r2 && !self) ? tca - root : tca + root;
    // A maximum distance of 0 means unlimited.
    if (ray->maxDistance != 0.0f && t > ray->maxDistance) return 0;
    HitRecord* record = nullptr;
    // Allocated only once the hit is certain, so a miss never has a record to give back.
    if (newHitRecord(prim->primClass->libContext, &record) != 0) return NO_MEMORY;
    *record = HitRecord{};
    for (int a = 0; a < 3; ++a)
        record->point[a] = ray->origin[a] + t * ray->direction[a];
    record->prim = prim;
    record->distance = t;
    record->container = container;
    record->rayId = ray->rayId;
    *hit = record;
    *found = 1;
    return 0;
}

// Surface attributes of sample 0. Colours run from 0 to 1, as on the
// tessellated polygons.
ZvStatus sphereSurfaceAttrs(Prim* prim, HitRecord* hit, RayRecord* ray, ShdrContext* context) {
    const SphereFrame* f = frameOf(prim);
    if (f == nullptr) return 1;
    const int32_t needs = prim->needs;
    std::memcpy(context->positions, hit->point, sizeof(float) * 3);
    float n[3] = {0.0f, 0.0f, 0.0f};
    float m[3] = {0.0f, 0.0f, 0.0f};
    float c = 0.0f;
    bool back = false;
    if ((needs & (VAR_NORMAL | VAR_REFLECT | VAR_NDOTV | VAR_UV | VAR_COLOR | VAR_TANGENTS)) != 0) {
        // m stays the outward normal for uv, while n may be turned below to face the ray.
        for (int a = 0; a < 3; ++a)
            m[a] = n[a] = (hit->point[a] - f->centre[a]) * f->inverseRadius;
        c = vecDot(ray->direction, n);
        // The ray runs along the outward normal, so it strikes from inside. Flipping n and c
        // together keeps c equal to the dot product of direction and n, and never positive from
        // here on.
        if (c >= 0.0f) {
            back = true;
            for (float& v : n)
                v = -v;
            c = -c;
        }
    }
    if ((needs & VAR_NORMAL) != 0 && context->normals != nullptr)
        std::memcpy(context->normals, n, sizeof(n));
    if ((needs & VAR_UV) != 0) {
        // The minus sign puts v = 0 at the far end from the pole and v = 1 at the pole, as in the
        // tessellation.
        const float polar = std::acos(clampUnit(-vecDot(f->pole, m)));
        const float v = polar / kPi;
        float u = 0.0f;
        // At either pole sin(polar) vanishes and longitude has no meaning, so u stays 0 instead of
        // being divided by zero.
        if (v != 0.0f && v != 1.0f) {
            const float q = clampUnit(vecDot(f->seam, m) / std::sin(polar));
            u = std::acos(q) / (2.0f * kPi);
            float poleSeam[3];
            vecCross(f->pole, f->seam, poleSeam);
            // acos covers only half a turn; the side of the seam plane decides the other half.
            // Longitude 90 on the equator gives acos(0) / 2 pi = 0.25, lies on the pole x seam
            // side and becomes 0.75.
            if (vecDot(m, poleSeam) > 0.0f) u = 1.0f - u;
        }
        const float uv[2] = {u, v};
        if (context->uv != nullptr) std::memcpy(context->uv, uv, sizeof(uv));
        // The right and down neighbours receive the sample's own uv, so differences between them
        // are zero.
        if (context->uvRight != nullptr) std::memcpy(context->uvRight, uv, sizeof(uv));
        if (context->uvDown != nullptr) std::memcpy(context->uvDown, uv, sizeof(uv));
    }
    if (context->depthDown != nullptr) context->depthDown[0] = hit->point[2];
    if (context->footprints != nullptr) context->footprints[0] = context->footprints[1] = 0.0f;
    if ((needs & VAR_REFLECT) != 0 && context->reflections != nullptr)
        for (int a = 0; a < 3; ++a)
            context->reflections[a] = ray->direction[a] - 2.0f * c * n[a];
    if ((needs & VAR_NDOTV) != 0 && context->nDotV != nullptr) context->nDotV[0] = -c;
    if ((needs & VAR_COLOR) != 0 && context->colors != nullptr) {
        // Colour depends on the outward direction, so for a hit from inside the flip of n is
        // undone below. The order seam, pole, third matches the tessellated colours.
        float a = vecDot(n, f->pole), b = vecDot(n, f->seam), e = vecDot(n, f->third);
        if (back) {
            a = -a;
            b = -b;
            e = -e;
        }
        context->colors[0] = (b + 1.0f) * 0.5f;
        context->colors[1] = (a + 1.0f) * 0.5f;
        context->colors[2] = (e + 1.0f) * 0.5f;
    }
    if ((needs & VAR_TANGENTS) != 0) {
        const float a = vecDot(n, f->pole);
        float w[3];
        // pole x n is zero at the poles, so the seam serves as the direction there.
        if (a >= 1.0f || a <= -1.0f) {
            std::memcpy(w, f->seam, sizeof(w));
        } else {
            vecCross(f->pole, n, w);
        }
        float t1[3];
        // n x (pole x n) is the part of the pole perpendicular to n. Neither tangent is
        // normalised: away from the exact poles, their length is the cosine of the latitude.
        vecCross(n, w, t1);
        if (!back)
            for (float& v : t1)
                v = -v;
        if (context->tangentsU != nullptr) std::memcpy(context->tangentsU, t1, sizeof(t1));
        if (context->tangentsV != nullptr)
            for (int k = 0; k < 3; ++k)
                context->tangentsV[k] = -w[k];
    }
    if ((needs & VAR_FOURVEC) != 0) return NOT_SUPPORTED;
    if ((needs & VAR_BACKFACE) != 0 && context->backFaces != nullptr)
        context->backFaces[0] = back ? 1 : 0;
    // The attributes above are already filled in when this bit makes the answer NOT_SUPPORTED.
    return (needs & kNeedsUnsupported) != 0 ? NOT_SUPPORTED : 0;
}

// Built from the untransformed private data, so it needs no prepared frame and the result is in
// the sphere's own space.
ZvStatus sphereBound(Prim* prim, int32_t kind, Bound* bound) {
    const SphereData* d = dataOf(prim);
    if (kind == BOUND_BOX) {
        bound->kind = BOUND_BOX;
        for (int a = 0; a < 3; ++a) {
            bound->values[a] = d->centre[a] - d->radius;
            bound->values[3 + a] = d->centre[a] + d->radius;
        }
        return 0;
    }
    // The natural bound of a sphere is a sphere, so both kinds share the code below, which stores
    // centre, radius and squared radius.
    if (kind != BOUND_SPHERE && kind != BOUND_NATURAL) return UNKNOWN_BOUND_TYPE;
    bound->kind = BOUND_SPHERE;
    for (int a = 0; a < 3; ++a)
        bound->values[a] = d->centre[a];
    bound->values[3] = d->radius;
    bound->values[4] = d->radius * d->radius;
    bound->values[5] = 0.0f;
    return 0;
}

ZvStatus sphereYMax(Prim* prim, const ViewBox* viewBox, const float* matrices, float* y) {
    const SphereData* d = dataOf(prim);
    float p[3];
    xformPoint(matrices, d->centre, p);
    // The radius is added before the perspective divide, so it shrinks with the depth of the
    // centre. The margin of 2 comes after the divide and does not.
    p[1] += sphereRadiusScale(matrices) * d->radius;
    divideByW(p, 0, viewBox);
    *y = p[1] + 2.0f;
    return 0;
}

// Tessellation: a top cap of triangles, N - 2 bands of quadrilaterals and a
// bottom cap, 2 N longitudes each. The loops count whole steps, so no level
// makes a sliver polygon from rounding.
ZvStatus sphereExpand(Renderer* renderer, Prim* prim) {
    const SphereFrame* f = frameOf(prim);
    const SphereData* d = dataOf(prim);
    if (f == nullptr || d->tessLevel < 1) return 1;
    const int32_t levels = d->tessLevel;
    const int32_t longitudes = 2 * levels;
    // Level 4 gives 45 degree steps both ways: 8 triangles in each cap and 2 bands of 8
    // quadrilaterals, 32 polygons in all.
    const float a = 180.0f / static_cast<float>(levels);
    const float b = 360.0f / static_cast<float>(longitudes);
    Tessellator tess{};
    matIdentity(tess.placement);
    for (int k = 0; k < 3; ++k) {
        tess.placement[k] = f->seam[k];
        tess.placement[4 + k] = f->pole[k];
        tess.placement[8 + k] = f->third[k];
        tess.placement[12 + k] = f->centre[k];
    }
    adjunct(tess.placement, tess.normals);
    tess.radius = f->radius;
    tess.layout = d->tessLayout;
    tess.halfStep = b * 0.5f;
    // The last step reaches 360 rather than wrapping to 0, so u there ends at 0 instead of jumping
    // back to 1 across the final face.
    auto lon = [&](int32_t j) { return static_cast<float>(j) * b; };
    auto lat = [&](int32_t i) { return 90.0f - static_cast<float>(i) * a; };
    const float top = lat(1);
    const float bottom = lat(levels - 1);
    for (int32_t j = 0; j < longitudes; ++j) {
        // All three loops list corners in the same turning sense, so the faces of caps and bands
        // point the same way.
        const float face[3][2] = {{90.0f, lon(j)}, {top, lon(j)}, {top, lon(j + 1)}};
        const ZvStatus status = addFace(renderer, prim, tess, 3, face);
        // Stops at the first failure; polygons added before it are not taken back.
        if (status != 0) return status;
    }
    // Level 2 has no bands: both caps share the equator at latitude 0.
    for (int32_t i = 1; i + 1 < levels; ++i)
        for (int32_t j = 0; j < longitudes; ++j) {
            const float face[4][2] = {{lat(i), lon(j + 1)},
                                      {lat(i), lon(j)},
                                      {lat(i + 1), lon(j)},
                                      {lat(i + 1), lon(j + 1)}};
            const ZvStatus status = addFace(renderer, prim, tess, 4, face);
            if (status != 0) return status;
        }
    for (int32_t j = 0; j < longitudes; ++j) {
        const float face[3][2] = {{bottom, lon(j + 1)}, {bottom, lon(j)}, {-90.0f, lon(j)}};
        const ZvStatus status = addFace(renderer, prim, tess, 3, face);
        if (status != 0) return status;
    }
    return 0;
}
