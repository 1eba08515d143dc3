// The sphere primitive: hits from outside, inside and on itself, the
// maximum distance, attributes at the poles, mirrored instances and the
// tessellation counts.
#include <gtest/gtest.h>

#include <cmath>

#include "PrimFixture.h"
#include "renderer/core/Bound.h"
#include "renderer/core/SpherePrim.h"
#include "renderer/core/VertexLayout.h"

namespace {

// The fixture builds each test's sphere with newSphereData and registers it through add. The tests
// that trace or expand call needs first, then sphere, then prepare. The bound test skips prepare,
// since bounds are asked of the sphere's own data.
class SphereTest : public PrimTest {
  protected:
    // A sphere of radius 2 at (0, 0, 10), pole +y, seam +x.
    Prim* sphere(int16_t level = 4, int16_t layout = 0) {
        // Zeroing first leaves the unset components at 0, so the pole is exactly (0, 1, 0) and the
        // seam (1, 0, 0), perpendicular unit vectors.
        SphereData d{};
        d.centre[2] = 10.0f;
        d.radius = 2.0f;
        d.pole[1] = 1.0f;
        d.seam[0] = 1.0f;
        d.tessLevel = level;
        d.tessLayout = layout;
        void* data = nullptr;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_EQ(newSphereData(context_, &d, &data), 0);
        return add(PRIM_SPHERE, data);
    }
};

TEST_F(SphereTest, HitsFromOutsideInsideAndOnItself) {
    needs(0);
    Prim* prim = sphere();
    ASSERT_EQ(prepare(prim), 0);
    // The origin (0, 0, 8) lies exactly on the near surface, and originPrim tells the intersection
    // that the ray starts there. The start itself must not count as a hit: outward there is
    // nothing, inward the next surface is a full diameter of 4 away.
    RayRecord fromItselfOut = ray({0, 0, 8}, {0, 0, -1});
    fromItselfOut.originPrim = prim;
    RayRecord fromItselfIn = ray({0, 0, 8}, {0, 0, 1});
    fromItselfIn.originPrim = prim;
    RayRecord limited = ray({0, 0, 0}, {0, 0, 1});
    // The near side is at 10 - 2 = 8, so a limit of 7 must reject it.
    limited.maxDistance = 7.0f;
    struct Case {
        const char* name;
        RayRecord ray;
        float distance; // 0: no hit
    };
    const Case cases[] = {
        {"from outside: the near side", ray({0, 0, 0}, {0, 0, 1}), 8.0f},
        {"from outside, aimed away", ray({0, 0, 0}, {0, 0, -1}), 0.0f},
        {"passing beside", ray({3, 0, 0}, {0, 0, 1}), 0.0f},
        {"from inside: the far side", ray({0, 0, 10}, {0, 0, 1}), 2.0f},
        {"leaving its own surface outward", fromItselfOut, 0.0f},
        {"leaving its own surface inward", fromItselfIn, 4.0f},
        {"beyond the maximum distance", limited, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HitRecord* hit = trace(prim, c.ray);
        // Zero can serve as the marker for no hit because none of the cases expects a real hit at
        // distance 0.
        if (c.distance == 0.0f) {
            EXPECT_EQ(hit, nullptr);
            continue;
        }
        ASSERT_NE(hit, nullptr);
        EXPECT_FLOAT_EQ(hit->distance, c.distance);
        EXPECT_EQ(hit->prim, prim);
    }
}

TEST_F(SphereTest, AttributesAtTheEquatorAndThePoles) {
    const int32_t wanted = VAR_NORMAL | VAR_UV | VAR_COLOR | VAR_BACKFACE;
    needs(wanted);
    Prim* prim = sphere();
    ASSERT_EQ(prepare(prim), 0);
    ShdrContext* s = shading(wanted);
    // The front of the sphere (towards the eye, -z) is longitude 90, where
    // the tessellation puts u = 1 - 90 / 360.
    RayRecord front = ray({0, 0, 0}, {0, 0, 1});
    // The ray meets the sphere at (0, 0, 8), where the outward normal is (0, 0, -1). That is half
    // way between the poles, hence v = 0.5.
    HitRecord* hit = trace(prim, front);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(sphereSurfaceAttrs(prim, hit, &front, s), 0);
    EXPECT_FLOAT_EQ(s->normals[2], -1.0f);
    EXPECT_FLOAT_EQ(s->uv[1], 0.5f);
    EXPECT_NEAR(s->uv[0], 0.75f, 1e-6f);
    EXPECT_EQ(s->backFaces[0], 0);
    // Colours run from 0 to 1.
    EXPECT_FLOAT_EQ(s->colors[1], 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(s->colors[i], 0.0f);
        EXPECT_LE(s->colors[i], 1.0f);
    }
    // A hit at the exact pole has u = 0.
    RayRecord down = ray({0, 20, 10}, {0, -1, 0});
    // The ray comes down the pole axis and meets the sphere at (0, 2, 10), where longitude is
    // undefined. The exact comparison with 0 below pins the value chosen for it; v is 1 at this
    // pole.
    hit = trace(prim, down);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(sphereSurfaceAttrs(prim, hit, &down, s), 0);
    EXPECT_EQ(s->uv[0], 0.0f);
    EXPECT_FLOAT_EQ(s->uv[1], 1.0f);
    // From inside the normal is turned towards the ray.
    RayRecord inside = ray({0, 0, 10}, {0, 0, 1});
    // Starting at the centre, the ray reaches (0, 0, 12), where the outward normal is +z. The
    // answer is -z with the back-face flag set, so the flag is what tells this hit from the front
    // one.
    hit = trace(prim, inside);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(sphereSurfaceAttrs(prim, hit, &inside, s), 0);
    EXPECT_FLOAT_EQ(s->normals[2], -1.0f);
    EXPECT_EQ(s->backFaces[0], 1);
}

TEST_F(SphereTest, MirroredInstanceKeepsAPositiveRadius) {
    needs(0);
    Prim* prim = sphere();
    // Mirror x and scale by 2 overall: det = -8.
    for (int i = 0; i < 16; ++i)
        xform_.pointMatrix[i] = xform_.normalMatrix[i] = 0.0f;
    xform_.pointMatrix[0] = -2.0f;
    xform_.pointMatrix[5] = 2.0f;
    xform_.pointMatrix[10] = 2.0f;
    xform_.pointMatrix[15] = 1.0f;
    // The inverse transpose of the point matrix has the diagonal (-0.5, 0.5, 0.5). These entries
    // are that times 8, the size of the determinant without its sign.
    xform_.normalMatrix[0] = -4.0f;
    xform_.normalMatrix[5] = 4.0f;
    xform_.normalMatrix[10] = 4.0f;
    xform_.normalMatrix[15] = 1.0f;
    // The matrices must be in place before this call, because the frame data checked below holds
    // the sphere already transformed.
    ASSERT_EQ(prepare(prim), 0);
    const auto* frame = static_cast<SphereFrame*>(prim->frameData);
    // The radius is 2 * 2 = 4 despite the negative determinant, and the centre moves to z = 20, so
    // the near side is at 20 - 4 = 16.
    EXPECT_NEAR(frame->radius, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(frame->centre[2], 20.0f);
    HitRecord* hit = trace(prim, ray({0, 0, 0}, {0, 0, 1}));
    ASSERT_NE(hit, nullptr);
    EXPECT_NEAR(hit->distance, 16.0f, 1e-4f);
}

TEST_F(SphereTest, BoundsByKind) {
    needs(0);
    Prim* prim = sphere();
    Bound bound{};
    ASSERT_EQ(sphereBound(prim, BOUND_BOX, &bound), 0);
    // Box values hold the low corner and then the high one, so 2 and 5 are the z limits 10 - 2 and
    // 10 + 2.
    EXPECT_EQ(bound.values[2], 8.0f);
    EXPECT_EQ(bound.values[5], 12.0f);
    // The natural bound of a sphere is a sphere, so both requests must report BOUND_SPHERE as the
    // kind and not echo the one asked for.
    for (int32_t kind : {BOUND_SPHERE, BOUND_NATURAL}) {
        ASSERT_EQ(sphereBound(prim, kind, &bound), 0);
        EXPECT_EQ(bound.kind, BOUND_SPHERE);
        EXPECT_EQ(bound.values[3], 2.0f);
        EXPECT_EQ(bound.values[4], 4.0f);
    }
    EXPECT_EQ(sphereBound(prim, 9, &bound), UNKNOWN_BOUND_TYPE);
}

TEST_F(SphereTest, TessellationCounts) {
    struct Case {
        int16_t level;
        int triangles;
        int quads;
    };
    // Each cap has 2 * level triangles, and between the caps lie level - 2 rows of 2 * level
    // quads. Level 17 gives 2 * 34 = 68 triangles and 15 * 34 = 510 quads; levels 1 and 2 have no
    // quad row.
    const Case cases[] = {{1, 4, 0}, {2, 8, 0}, {3, 12, 6}, {17, 68, 510}};
    needs(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Prim* prim = sphere(c.level, PL_NORMAL | PL_UV | PL_COLOR);
        ASSERT_EQ(prepare(prim), 0);
        // The list keeps the polygons of earlier cases, so counting starts at its present size.
        const size_t before = pfix::added().size();
        ASSERT_EQ(sphereExpand(renderer_, prim), 0);
        int triangles = 0, quads = 0;
        for (size_t i = before; i < pfix::added().size(); ++i) {
            const auto* data = static_cast<PolyData*>(pfix::added()[i].prim->data);
            // Position 3, normal 3, uv 2 and colour 3 make 11 floats.
            EXPECT_EQ(data->floatsPerVertex, 11);
            EXPECT_EQ(data->layout, PL_NORMAL | PL_UV | PL_COLOR);
            (data->vertexCount == 3 ? triangles : quads) += 1;
        }
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(quads, c.quads);
    }
}

TEST_F(SphereTest, CapVerticesAtThePolesTakeUHalfAStepOn) {
    needs(0);
    Prim* prim = sphere(2, PL_UV);
    ASSERT_EQ(prepare(prim), 0);
    ASSERT_EQ(sphereExpand(renderer_, prim), 0);
    // The first top-cap triangle: (90, 0), (0, 0), (0, 90); the step is 90.
    const auto* data = static_cast<PolyData*>(pfix::added()[0].prim->data);
    // The offsets below rely on a stride of 5: x, y, z, u, v. The second vertex therefore starts
    // at 5 and the third at 10.
    ASSERT_EQ(data->floatsPerVertex, 5);
    EXPECT_FLOAT_EQ(data->vertices[4], 1.0f);          // v at the pole
    // The pole vertex takes the longitude midway between its two neighbours, 0 and 90, so u = 1 -
    // 45 / 360 = 0.875.
    EXPECT_FLOAT_EQ(data->vertices[3], 1.0f - 0.125f); // u of longitude 45
    EXPECT_FLOAT_EQ(data->vertices[5 + 3], 1.0f);      // u of longitude 0 on the equator
    EXPECT_FLOAT_EQ(data->vertices[5 + 4], 0.5f);
    // The third vertex is at longitude 90, so u = 1 - 90 / 360.
    EXPECT_FLOAT_EQ(data->vertices[10 + 3], 0.75f);
    // The pole vertex sits at the top of the sphere.
    EXPECT_FLOAT_EQ(data->vertices[1], 2.0f);
}

} // namespace
