// The polygon primitive: preparation (merging, culling, axes), the ray test
// and its cut-offs, surface attributes, bounds, screen extents and depth
// gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PrimFixture.h"
#include "renderer/core/Bound.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/ViewBox.h"

namespace {

using Floats = std::vector<float>;

// A unit square at depth 1000 facing the eye (normal -z); its diagonal runs
// from (0, 0) to (10, 10).
const Floats kFrontQuad = {0, 0, 1000, 0, 10, 1000, 10, 10, 1000, 10, 0, 1000};
// The winding gives the facing: edges (10, 0, 0) and (0, 10, 0) have the cross product (0, 0,
// 100), which points along +z, away from an eye on the low z side.
const Floats kBackTriangle = {0, 0, 1000, 10, 0, 1000, 0, 10, 1000};

class PolygonTest : public PrimTest {};

TEST_F(PolygonTest, PrepareKeepsDistinctVerticesOnly) {
    struct Case {
        const char* name;
        Floats floats;
        int kept;
    };
    // Merging compares exactly. The float nearest 10.000001 differs from 10 in its last bit, and
    // that is enough to keep both vertices. A last vertex equal to the first also goes, so the
    // closed outline of four vertices keeps three.
    const Case cases[] = {
        {"quad closed by a repeat of its first vertex",
         {0, 0, 1000, 0, 10, 1000, 10, 10, 1000, 0, 0, 1000},
         3},
        {"consecutive identical vertices merge",
         {0, 0, 1000, 0, 10, 1000, 0, 10, 1000, 10, 10, 1000, 10, 0, 1000},
         4},
        {"nearly identical vertices stay apart",
         {0, 0, 1000, 0, 10, 1000, 0, 10.000001f, 1000, 10, 10, 1000},
         4},
    };
    needs(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim* prim = polygon(c.floats);
        ASSERT_EQ(prepare(prim), 0);
        EXPECT_EQ(frame(prim)->keptCount, c.kept);
        // Preparing a second time without clearing the frame is refused with a status of its own,
        // so callers have to pair each prepare with a clearPrimFrame before the next one.
        EXPECT_EQ(prepare(prim), PRIM_MULTIPLE_CALLS_TO_ACTIVATE);
    }
}

TEST_F(PolygonTest, DegeneratePolygonGivesItsFrameBack) {
    needs(0);
    const Floats cases[] = {
        {0, 0, 1000, 5, 5, 1000, 10, 10, 1000}, // collinear: zero normal
        {0, 0, 1000, 10, 0, 1000},              // two vertices
    };
    for (const Floats& floats : cases) {
        Prim* prim = polygon(floats);
        // Read after the polygon is made and just before prepare, so the rise of one comes from
        // prepare alone: it had taken a block for the frame before it found the geometry
        // degenerate, and has to hand that block back.
        const int32_t freeBefore = renderer_->polyDataPool->freeCount;
        EXPECT_EQ(prepare(prim), DEGENERATE_GEOMETRY);
        EXPECT_EQ(prim->frameData, nullptr);
        EXPECT_EQ(renderer_->polyDataPool->freeCount, freeBefore + 1);
    }
}

// Derived vertices that fit the room of the frame's pool block take no
// allocation of their own; wider ones have a counted array, given back with
// the frame.
TEST_F(PolygonTest, DerivedVerticesLiveInTheFrameUnlessTheyDoNotFit) {
    needs(VAR_NORMAL); // six derived floats a vertex
    Floats wideFloats;
    // Twenty points on a circle of radius 5 around (5, 5). The negative angle step winds them the
    // same way as kFrontQuad, so the normal faces the eye.
    for (int i = 0; i < 20; ++i) {
        const double a = -2.0 * 3.14159265358979 * i / 20;
        wideFloats.insert(wideFloats.end(), {static_cast<float>(5 + 5 * std::cos(a)),
                                             static_cast<float>(5 + 5 * std::sin(a)), 1000});
    }
    Prim* first = polygon(kFrontQuad);
    ASSERT_EQ(prepare(first), 0); // the pool's first chunk
    Prim* quad = polygon(kFrontQuad);
    Prim* wide = polygon(wideFloats);
    // Taken after the polygons exist and the pool has its first chunk, so that what prepare itself
    // allocates is the whole difference measured below.
    const int32_t before = bytesCurr();
    ASSERT_EQ(prepare(quad), 0);
    EXPECT_EQ(bytesCurr(), before);
    ASSERT_EQ(prepare(wide), 0);
    EXPECT_EQ(frame(wide)->keptCount, 20);
    // Twenty vertices of six floats (position and normal) make 120 floats, or 480 bytes with
    // four-byte floats. The quad needs 24 floats, which fit in the block.
    EXPECT_EQ(bytesCurr(), before + static_cast<int32_t>(20 * 6 * sizeof(float)));
    EXPECT_EQ(frame(wide)->vertices[6 * 19 + 5], -1.0f); // the last normal, facing the eye
    EXPECT_EQ(clearPrimFrame(renderer_, wide), 0);
    EXPECT_EQ(clearPrimFrame(renderer_, quad), 0);
    EXPECT_EQ(bytesCurr(), before);
}

TEST_F(PolygonTest, ProjectionAxesFollowTheLargestNormalComponent) {
    struct Case {
        const char* name;
        Floats floats;
        uint8_t code, a, b;
    };
    // The two axes that remain after the dominant one is dropped are kept in rising order. In the
    // first case the edges (-1, 1, 0) and (0, 0, 1) give the normal (1, 1, 0), and the tie goes to
    // x, leaving axes 1 and 2.
    const Case cases[] = {
        {"equal x and y project on y and z",
         {1, 0, 1000, 0, 1, 1000, 0, 1, 1001, 1, 0, 1001},
         POLY_AXIS_X,
         1,
         2},
        {"y dominant", {0, 5, 1000, 10, 5, 1000, 0, 5, 1010}, POLY_AXIS_Y, 0, 2},
        {"z dominant", kFrontQuad, POLY_AXIS_Z, 0, 1},
    };
    needs(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim* prim = polygon(c.floats);
        ASSERT_EQ(prepare(prim), 0);
        EXPECT_EQ(frame(prim)->dominantAxis, c.code);
        EXPECT_EQ(frame(prim)->axisA, c.a);
        EXPECT_EQ(frame(prim)->axisB, c.b);
    }
}

TEST_F(PolygonTest, CullingStatesOnTheScanlineRenderer) {
    struct Case {
        const char* name;
        bool backFace;
        int32_t primFlags;
        int32_t needsWord;
        int16_t rendererFlags;
        int32_t state;
    };
    // The expected states read as bits: 1 for a face that is culled, 2 for a back face, 4 for a
    // face that culling selected but the renderer flags kept. A culled back face is therefore 3,
    // and 6 when it is kept. PRIM_REVERSED swaps front and back before the culling flags are
    // applied, so a reversed front face ends as 3 under PRIM_CULL_BACK.
    const Case cases[] = {
        {"back face without culling", true, 0, 0, 0, POLY_BACK_FACING},
        {"back face culled", true, PRIM_CULL_BACK, 0, 0, 3},
        {"back face culled by the needs", true, 0, 0x100, 0, 3},
        {"culled back face kept for ray tracing", true, PRIM_CULL_BACK, 0, 0x10, 6},
        {"culled back face kept for shadows", true, PRIM_CULL_BACK, 0, 0x2, 6},
        {"front face culled", false, PRIM_CULL_FRONT, 0, 0, 1},
        {"culled front face kept", false, PRIM_CULL_FRONT, 0, 0x10, 4},
        {"front face with back culling", false, PRIM_CULL_BACK, 0, 0, 0},
        {"reversed front face counts as back", false, PRIM_CULL_BACK | PRIM_REVERSED, 0, 0, 3},
        {"reversed back face counts as front", true, PRIM_CULL_BACK | PRIM_REVERSED, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The needs, renderer flags and primitive flags all have to be in place before prepare,
        // which settles the state from them once and stores it in the frame.
        needs(c.needsWord);
        renderer_->flags = c.rendererFlags;
        Prim* prim = polygon(c.backFace ? kBackTriangle : kFrontQuad);
        prim->flags |= c.primFlags;
        ASSERT_EQ(prepare(prim), 0);
        EXPECT_EQ(frame(prim)->state, c.state);
        // A culled face that is not kept derives nothing.
        EXPECT_EQ(frame(prim)->vertices == nullptr, (c.state & POLY_CULLED) != 0);
    }
}

// Prepares one polygon wound towards the eye and one wound away from it, and expects the same
// plane from both. The second has its normal turned round during preparation, and everything
// derived from it has to turn too.
TEST_F(PolygonTest, NormalsFaceTheEyeAfterPreparation) {
    needs(VAR_NORMAL);
    Prim* front = polygon(kFrontQuad);
    Prim* back = polygon(kBackTriangle);
    ASSERT_EQ(prepare(front), 0);
    ASSERT_EQ(prepare(back), 0);
    for (Prim* prim : {front, back}) {
        const PolyFrame* f = frame(prim);
        EXPECT_FLOAT_EQ(f->normal[2], -1.0f);
        EXPECT_EQ(f->derivedLayout & VAR_NORMAL, VAR_NORMAL);
        // The inserted vertex normal follows the plane normal.
        EXPECT_FLOAT_EQ(f->vertices[varIndex(f->derivedLayout, VAR_NORMAL) + 2], -1.0f);
        // The constant is the dot product of the normal with a point of the plane: (0, 0, -1) with
        // (0, 0, 1000) gives -1000. A back face whose normal was turned without its constant would
        // show +1000 here.
        EXPECT_FLOAT_EQ(f->planeConstant, -1000.0f);
    }
}

TEST_F(PolygonTest, HitOnTheSharedDiagonalIsInTheFirstTriangle) {
    needs(0);
    Prim* prim = polygon(kFrontQuad);
    ASSERT_EQ(prepare(prim), 0);
    int marker = 0;
    HitRecord* hit = trace(prim, ray({5, 5, 0}, {0, 0, 1}), 0.0f, 1.0f, &marker);
    ASSERT_NE(hit, nullptr);
    // The element names a fan triangle by its last vertex: 2 stands for (v0, v1, v2) and 3 for
    // (v0, v2, v3). The point (5, 5) lies on the edge they share, and the lower one takes it.
    EXPECT_EQ(hit->element, 2);
    EXPECT_FLOAT_EQ(hit->distance, 1000.0f);
    EXPECT_EQ(hit->container, &marker);
    EXPECT_EQ(hit->prim, prim);
    EXPECT_EQ(hit->rayId, 7);
    // Weights of v1 = (0, 10) and v2 = (10, 10) on the diagonal v0 -> v2.
    EXPECT_FLOAT_EQ(hit->weightB, 0.0f);
    // The point (5, 5) equals 0 times (0, 10) plus 0.5 times (10, 10), so v0 is left with the
    // remaining 0.5.
    EXPECT_FLOAT_EQ(hit->weightA, 0.5f);
    HitRecord* second = trace(prim, ray({8, 2, 0}, {0, 0, 1}));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->element, 3);
}

TEST_F(PolygonTest, RayCutOffs) {
    needs(0);
    Prim* prim = polygon(kFrontQuad);
    ASSERT_EQ(prepare(prim), 0);
    struct Case {
        const char* name;
        RayRecord ray;
        // Distance of the best hit so far. Zero stands for no hit yet, since the plain case passes
        // 0 and still accepts a hit at 1000.
        float nearest;
        // Scales the minimum distance a hit must have. A hit 0.1 away from its origin is refused
        // at a scale of 1000.
        float scale;
        bool hits;
    };
    RayRecord limited = ray({5, 4, 0}, {0, 0, 1});
    limited.maxDistance = 999.0f;
    RayRecord farEnough = limited;
    farEnough.maxDistance = 1000.0f;
    RayRecord fromItself = ray({5, 4, 0}, {0, 0, 1});
    fromItself.originPrim = prim;
    // The polygon lies 1000 in front of most of these origins, which puts the limits on either
    // side of that number. The maximum distance is inclusive (1000 hits, 999 does not), while the
    // nearest hit is exclusive: 1000 refuses an equal distance and 1000.5 lets it through. The
    // nearly parallel ray has a dot product of 0.0002 with the normal, under the 0.00025 limit.
    const Case cases[] = {
        {"plain hit", ray({5, 4, 0}, {0, 0, 1}), 0.0f, 1.0f, true},
        {"parallel within 0.00025", ray({5, 4, 0}, {1, 0, 0.0002f}), 0.0f, 1.0f, false},
        {"beyond the maximum distance", limited, 0.0f, 1.0f, false},
        {"at the maximum distance", farEnough, 0.0f, 1.0f, true},
        {"not nearer than the nearest hit", ray({5, 4, 0}, {0, 0, 1}), 1000.0f, 1.0f, false},
        {"nearer than the nearest hit", ray({5, 4, 0}, {0, 0, 1}), 1000.5f, 1.0f, true},
        {"closer than the minimum distance", ray({5, 4, 999.9f}, {0, 0, 1}), 0.0f, 1000.0f, false},
        {"behind the origin", ray({5, 4, 2000}, {0, 0, 1}), 0.0f, 1.0f, false},
        {"from the polygon itself", fromItself, 0.0f, 1.0f, false},
        {"outside the polygon", ray({11, 4, 0}, {0, 0, 1}), 0.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trace(prim, c.ray, c.nearest, c.scale) != nullptr, c.hits);
    }
}

TEST_F(PolygonTest, RaysMissPolygonsWithoutUsableFrames) {
    needs(0);
    Prim* unprepared = polygon(kFrontQuad);
    Prim* noRays = polygon(kFrontQuad);
    // Set before prepare, which still succeeds: the polygon gets its frame, and the flag takes
    // effect in the ray test.
    static_cast<PolyData*>(noRays->data)->polyFlags = POLY_NO_RAYS;
    ASSERT_EQ(prepare(noRays), 0);
    Prim* failed = polygon({0, 0, 1000, 5, 5, 1000, 10, 10, 1000});
    EXPECT_EQ(prepare(failed), DEGENERATE_GEOMETRY);
    // With no renderer flags a culled face is not kept for rays or shadows, so its frame holds no
    // vertices that a ray could be tested against.
    renderer_->flags = 0;
    Prim* culled = polygon(kFrontQuad);
    culled->flags |= PRIM_CULL_FRONT;
    ASSERT_EQ(prepare(culled), 0);
    for (Prim* prim : {unprepared, noRays, failed, culled})
        EXPECT_EQ(trace(prim, ray({5, 4, 0}, {0, 0, 1})), nullptr);
    // A refused shader keeps the frame, without derived vertices.
    const char* bad[] = {"bad"};
    ASSERT_EQ(renderer_->setSurfaces(renderer_, bad, 1, nullptr, 0), 0);
    rfix::asFake(renderer_->currentInstance->surfaceList)->known[0] =
        1; // needs known, binding fails
    // With a callback that answers 1, the failed binding comes back from prepare as a nonzero
    // status.
    setErrorCallback(context_, [](ZvStatus, void*) { return 1; });
    Prim* unbound = polygon(kFrontQuad);
    EXPECT_NE(prepare(unbound), 0);
    setErrorCallback(context_, nullptr);
    // The frame has to exist here, or the miss below would merely repeat the case of a polygon
    // that has no frame.
    ASSERT_NE(unbound->frameData, nullptr);
    // (The plane constant is not set either, so the ray starts behind it.)
    EXPECT_EQ(trace(unbound, ray({5, 4, -100}, {0, 0, 1})), nullptr);
}

TEST_F(PolygonTest, ThinFanTriangleIsAMissNotAnError) {
    needs(0);
    int reported = 0;
    // The callback is a lambda without captures, so it can't reach the local counter directly and
    // goes through a static pointer instead.
    static int* gReported = nullptr;
    gReported = &reported;
    setErrorCallback(context_, [](ZvStatus, void*) {
        ++*gReported;
        return 1;
    });
    // The first fan triangle is a sliver of area far below 1e-10.
    Prim* prim = polygon({0, 0, 1000, 1e-6f, 0, 1000, 2e-6f, 1e-12f, 1000, 0, 10, 1000});
    // The first fan triangle has an area of about 5e-19, yet the polygon as a whole is still
    // accepted. The ray at y = 5 crosses the second triangle, which spans x from 0 to 1e-6 there,
    // so x = 1e-7 is inside. Dividing by the first triangle's area is what the ray test has to
    // avoid, without reporting an error.
    ASSERT_EQ(prepare(prim), 0);
    HitRecord* hit = trace(prim, ray({1e-7f, 5, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->element, 3);
    EXPECT_EQ(reported, 0);
    setErrorCallback(context_, nullptr);
}

TEST_F(PolygonTest, SurfaceAttributesInterpolateAndFaceTheRay) {
    // Vertices with normals and uv: (x, y, z, nx, ny, nz, u, v).
    const Floats floats = {0,  0,  1000, 0, 0, -1, 0, 0, 0,  10, 1000, 0, 0, -1, 0, 1,
                           10, 10, 1000, 0, 0, -1, 1, 1, 10, 0,  1000, 0, 0, -1, 1, 0};
    const int32_t wanted = VAR_NORMAL | VAR_REFLECT | VAR_NDOTV | VAR_UV | VAR_BACKFACE;
    needs(wanted);
    Prim* prim = polygon(floats, 8, PL_NORMAL | PL_UV);
    ASSERT_EQ(prepare(prim), 0);
    ShdrContext* s = shading(wanted);

    // The hit (2.5, 5) is 0.25 times (0, 10) plus 0.25 times (10, 10). The same weights applied to
    // the uv pairs (0, 1) and (1, 1) give (0.25, 0.5).
    RayRecord front = ray({2.5f, 5, 0}, {0, 0, 1});
    HitRecord* hit = trace(prim, front);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(polySurfaceAttrs(prim, hit, &front, s), 0);
    EXPECT_FLOAT_EQ(s->positions[2], 1000.0f);
    EXPECT_FLOAT_EQ(s->normals[2], -1.0f);
    EXPECT_FLOAT_EQ(s->uv[0], 0.25f);
    EXPECT_FLOAT_EQ(s->uv[1], 0.5f);
    EXPECT_FLOAT_EQ(s->reflections[2], -1.0f);
    EXPECT_FLOAT_EQ(s->nDotV[0], 1.0f);
    EXPECT_EQ(s->backFaces[0], 0);

    // From behind the normal turns towards the ray and the byte flips.
    RayRecord back = ray({2.5f, 5, 2000}, {0, 0, -1});
    hit = trace(prim, back);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(polySurfaceAttrs(prim, hit, &back, s), 0);
    EXPECT_FLOAT_EQ(s->normals[2], 1.0f);
    EXPECT_EQ(s->backFaces[0], 1);
    // Turning the normal leaves the interpolation alone: the same point seen from behind has the
    // same uv.
    EXPECT_FLOAT_EQ(s->uv[0], 0.25f);
}

TEST_F(PolygonTest, UvFootprintUnderTheMapFilterFlag) {
    // A 10 x 10 quad with uv over [0, 1]: rates of 1 / 100 per unit area.
    const Floats floats = {0,  0,  1000, 0, 0, 0,  10, 1000, 0, 1,
                           10, 10, 1000, 1, 1, 10, 0,  1000, 1, 0};
    const int32_t wanted = VAR_UV | VAR_FOOTPRINT;
    needs(wanted);
    Prim* prim = polygon(floats, 5, PL_UV);
    ASSERT_EQ(prepare(prim), 0);
    ShdrContext* s = shading(VAR_UV);
    RayRecord r = ray({2.5f, 5, 0}, {0, 0, 1});
    // Kept different from the 1000 between origin and polygon, so the expected radius shows that
    // the footprint grows with the travelled distance stored in the ray.
    r.travelled = 100.0f;
    HitRecord* hit = trace(prim, r);
    ASSERT_NE(hit, nullptr);
    renderer_->mapFilterScale = 0.1f;
    renderer_->flags = 0;
    ASSERT_EQ(polySurfaceAttrs(prim, hit, &r, s), 0);
    EXPECT_EQ(s->footprints[0], 0.0f);
    // Preparation leaves the uv rates unfilled, and so does a lookup without flag 0x20. The first
    // lookup with the flag fills them and marks the frame, so this check has to come before that
    // call.
    EXPECT_EQ(frame(prim)->state & POLY_RATES_FILLED, 0);
    renderer_->flags = 0x20;
    ASSERT_EQ(polySurfaceAttrs(prim, hit, &r, s), 0);
    // The radius is tan(0.1) times 100, about 10.03, and the area about 316. At a rate of 0.01 the
    // expected footprint is about 3.16 in u and in v.
    const float radius = std::tan(0.1f) * 100.0f; // perspective camera
    const float area = 3.14159265f * radius * radius;
    EXPECT_NEAR(s->footprints[0], 0.01f * area, 1e-4f * area);
    EXPECT_NEAR(s->footprints[1], 0.01f * area, 1e-4f * area);
    EXPECT_NE(frame(prim)->state & POLY_RATES_FILLED, 0);
    EXPECT_FLOAT_EQ(s->depthDown[0], 1000.0f);
}

TEST_F(PolygonTest, TangentsAreDerivedFromUvWhenTheLayoutHasNone) {
    // u along x, v along y on a quad facing the eye.
    const Floats floats = {0,  0,  1000, 0, 0, 0,  10, 1000, 0, 1,
                           10, 10, 1000, 1, 1, 10, 0,  1000, 1, 0};
    needs(VAR_NORMAL | VAR_TANGENTS);
    Prim* prim = polygon(floats, 5, PL_UV);
    ASSERT_EQ(prepare(prim), 0);
    const PolyFrame* f = frame(prim);
    ASSERT_NE(f->derivedLayout & VAR_TANGENTS, 0);
    // The offset in floats of the tangent pair inside one derived vertex. It depends on what else
    // the layout holds, so it is looked up after the check that the tangents are present. The
    // first tangent takes floats 0 to 2 from there and the second 3 to 5.
    const int32_t at = varIndex(f->derivedLayout, VAR_TANGENTS);
    for (int i = 0; i < f->keptCount; ++i) {
        SCOPED_TRACE(i);
        const float* t = f->vertices + i * f->derivedFloats + at;
        // Two unit vectors in the plane of the quad (z = 0 components),
        // across each other: the pair derived from the uv edges, not zeros.
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1], 1.0f, 1e-5f);
        EXPECT_NEAR(t[3] * t[3] + t[4] * t[4], 1.0f, 1e-5f);
        EXPECT_NEAR(t[2], 0.0f, 1e-6f);
        EXPECT_NEAR(t[5], 0.0f, 1e-6f);
        EXPECT_NEAR(t[0] * t[3] + t[1] * t[4], 0.0f, 1e-5f);
    }
}

TEST_F(PolygonTest, SurfaceAttributesNeedAFrame) {
    needs(0);
    Prim* prim = polygon(kFrontQuad);
    HitRecord hit{};
    RayRecord r = ray({0, 0, 0}, {0, 0, 1});
    // The polygon was not prepared, so there is no frame to interpolate from. The answer is 1, as
    // for an unprepared mesh under a ray, and not an error code.
    EXPECT_EQ(polySurfaceAttrs(prim, &hit, &r, shading(0)), 1);
}

TEST_F(PolygonTest, BoundKinds) {
    needs(0);
    Prim* prim = polygon({3, -1, 5, -2, 4, 6, 1, 1, -7});
    Bound bound{};
    // A marker value: a refused request has to leave the caller's bound as it was, kind included.
    bound.kind = 99;
    EXPECT_EQ(polyBound(prim, BOUND_SPHERE, &bound), NOT_SUPPORTED);
    EXPECT_EQ(bound.kind, 99);
    EXPECT_EQ(polyBound(prim, 5, &bound), UNKNOWN_BOUND_TYPE);
    // The natural bound of a polygon is its box, so both requests report BOUND_BOX. The values are
    // the three minima followed by the three maxima, taken from the vertices without any
    // preparation.
    for (int32_t kind : {BOUND_BOX, BOUND_NATURAL}) {
        ASSERT_EQ(polyBound(prim, kind, &bound), 0);
        EXPECT_EQ(bound.kind, BOUND_BOX);
        const float expected[6] = {-2, -1, -7, 3, 4, 6};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bound.values[i], expected[i]);
    }
}

TEST_F(PolygonTest, DepthGradientsDescribeTheScreenPlane) {
    needs(0);
    // A quad tilted in depth along both screen axes.
    Prim* prim = polygon({0, 0, 1000, 0, 100, 1200, 100, 100, 1500, 100, 0, 1300});
    // The corners satisfy z = 1000 + 3x + 2y, for example 1000 + 300 + 200 = 1500 at (100, 100).
    // They have to be coplanar for one pair of gradients to predict all of them.
    ASSERT_EQ(prepare(prim), 0);
    const PolyFrame* f = frame(prim);
    float g[2];
    polyDepthPlane(renderer_->globals.viewBox, f, g);
    // Depth in screen space is affine for a planar polygon:
    // depth - depth0 = -(g[1] (sx - sx0) + g[0] (sy - sy0)).
    float p[4][3];
    // Works on copies because divideByW overwrites the position it is given, and the frame's
    // vertices must stay in eye space.
    for (int i = 0; i < 4; ++i) {
        std::copy(f->vertices + i * f->derivedFloats, f->vertices + i * f->derivedFloats + 3, p[i]);
        divideByW(p[i], 0, renderer_->globals.viewBox);
    }
    for (int i = 1; i < 4; ++i) {
        // The gradients are stored with y first: g[1] goes with the x difference and g[0] with the
        // y difference, both subtracted.
        const float predicted = p[0][2] - (g[1] * (p[i][0] - p[0][0]) + g[0] * (p[i][1] - p[0][1]));
        EXPECT_NEAR(predicted, p[i][2], 1e-3f * std::fabs(p[i][2]));
    }
    // Only the depth renderer keeps them in the frame.
    float kept[2] = {5, 5};
    // A scanline frame has no gradients, yet the call succeeds and writes zero over the 5, so a
    // caller can't tell from the status whether gradients were kept.
    EXPECT_EQ(polyDepthPlaneOp(prim, kept), 0);
    EXPECT_EQ(kept[0], 0.0f);
}

TEST_F(PolygonTest, DepthRendererKeepsGradientsAndCullsNothing) {
    needs(0);
    renderer_->type = RENDERER_DEPTH;
    Prim* prim = polygon({0, 0, 1000, 10, 0, 1300, 0, 10, 1200}); // a back face
    prim->flags |= PRIM_CULL_BACK;
    ASSERT_EQ(prepare(prim), 0);
    // Put back before any result is read: the renderer type matters while the frame is built, and
    // the later calls rely on what the frame holds.
    renderer_->type = RENDERER_SCANLINE;
    const PolyFrame* f = frame(prim);
    EXPECT_EQ(f->state, POLY_PROJECTED) << "nothing culled, the projections kept";
    // The kept projections are the view box's divide of the derived positions.
    const float* projected = polyProjectedPositions(f);
    ASSERT_NE(projected, nullptr);
    for (int32_t i = 0; i < f->keptCount; ++i) {
        float p[3];
        std::memcpy(p, f->vertices + i * f->derivedFloats, sizeof(p));
        divideByW(p, 0, renderer_->globals.viewBox);
        // Compared byte by byte, so the kept projections must come from the same arithmetic as
        // divideByW. A result that is merely close fails.
        EXPECT_EQ(std::memcmp(p, projected + 3 * i, sizeof(p)), 0) << i;
    }
    float expected[2];
    polyDepthPlane(renderer_->globals.viewBox, f, expected);
    // Guards the comparison below: a frame without gradients answers zero, and a zero expectation
    // would let that pass.
    EXPECT_NE(expected[0], 0.0f);
    float kept[2];
    ASSERT_EQ(prim->primClass->depthPlane(prim, kept), 0);
    EXPECT_EQ(kept[0], expected[0]);
    EXPECT_EQ(kept[1], expected[1]);
}

TEST_F(PolygonTest, ScreenExtentAndViewClass) {
    needs(0);
    const ViewBox* vb = renderer_->globals.viewBox;
    ASSERT_GT(vb->hi[1], 0.0f);
    struct Case {
        const char* name;
        Floats floats;
        int32_t viewClass;
    };
    // None of these polygons is prepared; the extent comes from their own vertices and the matrix
    // passed in. A polygon across the near plane is classed by the part beyond it, so the last
    // case is outside although it crosses that plane.
    const Case cases[] = {
        {"inside", {-1, -1, 1000, -1, 1, 1000, 1, 1, 1000}, VIEW_INSIDE},
        {"beyond the far plane", {-1, -1, 60000, -1, 1, 60000, 1, 1, 60000}, VIEW_OUTSIDE},
        {"in front of the near plane", {-1, -1, 10, -1, 1, 10, 1, 1, 10}, VIEW_OUTSIDE},
        {"beside the view", {5000, -1, 1000, 5000, 1, 1000, 5001, 1, 1000}, VIEW_OUTSIDE},
        {"crossing a side", {-1, -1, 1000, -1, 1, 1000, 5000, 1, 1000}, VIEW_CROSSING},
        {"crossing the near plane", {-1, -1, 10, -1, 1, 10, 1, 1, 1000}, VIEW_CROSSING},
        {"crossing the near plane beside the view",
         {5000, -1, 10, 5000, 1, 10, 5001, 1, 1000},
         VIEW_OUTSIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prim* prim = polygon(c.floats);
        // Both results start at values that the checks would notice, so a call that succeeds
        // without writing them fails the test.
        float y = -1.0f;
        int32_t viewClass = 7;
        ASSERT_EQ(
            prim->primClass->yMaxView(renderer_, prim, vb, xform_.pointMatrix, &y, &viewClass), 0);
        EXPECT_EQ(viewClass, c.viewClass);
        float plain = 0.0f;
        ASSERT_EQ(prim->primClass->yMax(prim, vb, xform_.pointMatrix, &plain), 0);
        // The two extents are compared just for polygons wholly inside, where clipping has nothing
        // to cut away. For the others yMaxView may answer from a clipped outline.
        if (c.viewClass == VIEW_INSIDE) {
            EXPECT_EQ(y, plain);
        }
    }
    // The part in front of the near plane does not stretch the extent: the
    // maximum comes from the clipped polygon.
    Prim* straddling = polygon({-1, -1, 10, -1, 1, 10, 1, 1, 1000});
    float y = 0.0f;
    int32_t viewClass = 0;
    ASSERT_EQ(getYMaxView(vb, static_cast<PolyData*>(straddling->data), xform_.pointMatrix, &y,
                          &viewClass),
              0);
    // The corner (1, 1, 10) projects 100 times as far from the centre as it would at depth 1000.
    // Clipping keeps the result within the view, but it still has to reach well up the screen,
    // because the cut edge at the near plane does.
    EXPECT_LE(y, vb->hi[1]);
    EXPECT_GT(y, vb->hi[1] / 2);
}

TEST_F(PolygonTest, ScanPrepareReportsTheDerivedLayout) {
    needs(VAR_NORMAL | VAR_UV);
    Prim* prim = polygon(kFrontQuad);
    PolyScanNeeds out{};
    // Success does not promise a frame. The call answers 0 although frameData stays null, and the
    // caller has to go by the reported layout, here bare positions of three floats, and by the
    // shader that was swapped in.
    ASSERT_EQ(prim->primClass->scanPrepare(renderer_, prim, &out), 0);
    // The quad has no uv to give: the check fails, is forgiven and the error
    // shader stands in with nothing derived.
    EXPECT_EQ(out.derivedLayout, 0);
    EXPECT_EQ(out.derivedFloats, 3);
    EXPECT_EQ(prim->shader, renderer_->errorProc);
    EXPECT_EQ(prim->frameData, nullptr);
}

} // namespace
