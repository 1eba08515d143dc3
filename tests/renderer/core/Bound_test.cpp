// Bounds: kinds, unions, transforms, ray entry, containment and view classes.
#include <gtest/gtest.h>

#include <cstring>

#include "CorePrinters.h"
#include "ViewFixtures.h"
#include "renderer/core/Bound.h"
#include "renderer/core/RayRecord.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using BoundTest = CountedMemoryTest;

Bound box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return Bound{BOUND_BOX, {x0, y0, z0, x1, y1, z1}};
}

Bound sphere(float x, float y, float z, float r) {
    // The fifth value is the squared radius and has to agree with the fourth: a radius of 0.5
    // stores 0.25.
    return Bound{BOUND_SPHERE, {x, y, z, r, r * r, 0}};
}

const Bound kInfinite = {BOUND_INFINITE, {0, 0, 0, 0, 0, 0}};
// Kind 7 also serves as the unknown kind in the tests that expect UNKNOWN_BOUND_TYPE.
const Bound kMarker = {7, {9, 9, 9, 9, 9, 9}}; // an untouched output

::testing::AssertionResult same(const Bound& a, const Bound& b) {
    return sameBound(a, b);
}

RayRecord ray(float ox, float oy, float oz, float dx, float dy, float dz) {
    // Clears the fields not set here, so a ray starts with no origin primitive.
    RayRecord r = {};
    r.origin[0] = ox, r.origin[1] = oy, r.origin[2] = oz;
    r.direction[0] = dx, r.direction[1] = dy, r.direction[2] = dz;
    return r;
}

TEST_F(BoundTest, UnionCases) {
    struct Case {
        const char* name;
        Bound a, b;
        int32_t wanted;
        ZvStatus status;
        int32_t kind; // of the output; -1 for untouched
    };
    const Bound unit = box(0, 0, 0, 1, 1, 1);
    // An infinite operand makes the union infinite whatever kind is asked for, and asking for
    // infinite is enough by itself. The refused rows must leave the output alone, and
    // BOUND_NATURAL is refused as a kind to ask for.
    const Case cases[] = {
        {"box with infinite as box", unit, kInfinite, BOUND_BOX, 0, BOUND_INFINITE},
        {"infinite with box as sphere", kInfinite, unit, BOUND_SPHERE, 0, BOUND_INFINITE},
        {"two boxes asked infinite", unit, unit, BOUND_INFINITE, 0, BOUND_INFINITE},
        {"two spheres", sphere(0, 0, 0, 1), sphere(1, 0, 0, 1), BOUND_BOX, NOT_SUPPORTED, -1},
        {"box and sphere as sphere", unit, sphere(0, 0, 0, 1), BOUND_SPHERE, NOT_SUPPORTED, -1},
        {"two boxes as natural kind", unit, unit, BOUND_NATURAL, UNKNOWN_BOUND_TYPE, -1},
        {"unknown kind", unit, kMarker, BOUND_BOX, UNKNOWN_BOUND_TYPE, -1},
    };
    for (const Case& c : cases) {
        // The marker is set again for each case, otherwise the result of an earlier row could pass
        // for an untouched output.
        Bound out = kMarker;
        EXPECT_EQ(unionBound(&c.a, &c.b, &out, c.wanted), c.status) << c.name;
        if (c.kind < 0)
            EXPECT_TRUE(same(out, kMarker)) << c.name;
        else
            EXPECT_TRUE(same(out, kInfinite)) << c.name;
    }
}

TEST_F(BoundTest, UnionOfBoxesTakesTheOuterFaces) {
    const Bound a = box(0, -2, 1, 1, 1, 5), b = box(-1, 0, 2, 3, 0.5f, 4);
    Bound out = kMarker;
    ASSERT_EQ(unionBound(&a, &b, &out, BOUND_BOX), 0);
    // Each low face is the smaller and each high face the larger of the two: x runs from min(0,
    // -1) to max(1, 3), y from -2 to 1 and z from 1 to 5.
    EXPECT_TRUE(same(out, box(-1, -2, 1, 3, 1, 5)));
}

TEST_F(BoundTest, ConvertCases) {
    const Bound unit = box(0, 0, 0, 1, 1, 1);
    Bound out = kMarker;
    EXPECT_EQ(convertBound(&unit, &out, BOUND_INFINITE), 0);
    EXPECT_EQ(out.kind, BOUND_INFINITE);

    out = kMarker;
    // Status 1 is not an error code like NOT_SUPPORTED: it says that an infinite bound has no
    // finite box, and nothing is written.
    EXPECT_EQ(convertBound(&kInfinite, &out, BOUND_BOX), 1);
    EXPECT_TRUE(same(out, kMarker));

    const Bound s = sphere(1, 2, 3, 0.5f);
    ASSERT_EQ(convertBound(&s, &out, BOUND_BOX), 0);
    // Centre minus and plus the radius on each axis: x is 1 - 0.5 to 1 + 0.5.
    EXPECT_TRUE(same(out, box(0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f)));
    ASSERT_EQ(convertBound(&s, &out, BOUND_SPHERE), 0);
    EXPECT_TRUE(same(out, s));

    out = kMarker;
    EXPECT_EQ(convertBound(&unit, &out, BOUND_SPHERE), NOT_SUPPORTED);
    // A refused box-to-sphere conversion has already set the kind but not the values, so the
    // output means nothing unless the status is 0.
    EXPECT_EQ(out.kind, BOUND_SPHERE);
    EXPECT_EQ(out.values[0], 9.0f);

    EXPECT_EQ(convertBound(&kMarker, &out, BOUND_BOX), UNKNOWN_BOUND_TYPE);
}

TEST_F(BoundTest, TransformTakesTheBoxOfTheMovedCorners) {
    // A quarter turn about z, then a move by (10, 0, 0).
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    Bound b = box(0, 0, 0, 2, 1, 3);
    // Points are row vectors, so x' = 10 - y and y' = x. With x in 0..2 and y in 0..1 this gives
    // x' in 9..10 and y' in 0..2, while z keeps 0..3.
    ASSERT_EQ(transformBound(m, &b), 0);
    EXPECT_TRUE(same(b, box(9, 0, 0, 10, 2, 3)));

    Bound inf = kInfinite;
    EXPECT_EQ(transformBound(m, &inf), 0);
    EXPECT_TRUE(same(inf, kInfinite));
    Bound s = sphere(0, 0, 0, 1);
    // A sphere is refused even under a matrix that would keep it a sphere.
    EXPECT_EQ(transformBound(m, &s), NOT_SUPPORTED);
    Bound odd = kMarker;
    EXPECT_EQ(transformBound(m, &odd), UNKNOWN_BOUND_TYPE);
}

TEST_F(BoundTest, ExtentBoxAndContainment) {
    float e = 0;
    const Bound b = box(0, 0, 0, 2, 5, 3);
    ASSERT_EQ(boundMaxExtent(&b, &e), 0);
    // The longest edge of 2 x 5 x 3.
    EXPECT_EQ(e, 5.0f);
    ASSERT_EQ(boundMaxExtent(&kInfinite, &e), 0);
    // An infinite bound answers 1 with success, so a caller gets a finite, non-zero extent.
    EXPECT_EQ(e, 1.0f);
    const Bound s = sphere(0, 0, 0, 1);
    EXPECT_EQ(boundMaxExtent(&s, &e), NOT_SUPPORTED);

    float six[6];
    ASSERT_EQ(boundToBox(&s, six), 0);
    EXPECT_EQ(six[0], -1.0f);
    EXPECT_EQ(six[5], 1.0f);
    // Status 1 again stands for "no finite box", as in convertBound.
    EXPECT_EQ(boundToBox(&kInfinite, six), 1);
    EXPECT_EQ(boundToBox(&kMarker, six), UNKNOWN_BOUND_TYPE);

    int32_t in = -1;
    const Bound inner = box(1, 1, 1, 2, 2, 2);
    ASSERT_EQ(boundContains(&b, &inner, &in), 0);
    EXPECT_EQ(in, 1);
    // Only the upper y face sticks out, 6 against 5, and that is enough to fail.
    const Bound poking = box(1, 1, 1, 2, 6, 2);
    ASSERT_EQ(boundContains(&b, &poking, &in), 0);
    EXPECT_EQ(in, 0);
    // A sphere is taken as its box.
    const Bound ball = sphere(1, 1, 1, 1);
    // The ball's box is 0..2 on each axis and touches faces of b, so containment includes the
    // boundary.
    ASSERT_EQ(boundContains(&b, &ball, &in), 0);
    EXPECT_EQ(in, 1);
    ASSERT_EQ(boundContains(&kInfinite, &poking, &in), 0);
    EXPECT_EQ(in, 1);
    // An infinite inner bound answers through the status, 1, so the status must be looked at
    // before the flag.
    EXPECT_EQ(boundContains(&b, &kInfinite, &in), 1);
    // The sphere-as-box rule holds for the inner bound only. As the outer one a sphere is refused.
    EXPECT_EQ(boundContains(&s, &inner, &in), NOT_SUPPORTED);
}

TEST_F(BoundTest, RayEntryCases) {
    const Bound b = box(-1, -1, -1, 1, 1, 1);
    struct Case {
        const char* name;
        RayRecord r;
        float entry;
    };
    // Entry is measured in lengths of the direction vector: from z = 9 to the face at z = 1 with
    // direction -2 it is 8 / 2 = 4. Zero means a miss, so an origin inside or on a face answers 1
    // instead. In the row with dy = 1e-3 the x and y slabs are both met, but z stays at 3, outside
    // its slab, and the ray misses.
    const Case cases[] = {
        {"origin inside", ray(0, 0, 0, 1, 0, 0), 1.0f},
        {"origin on a face", ray(1, 0, 0, 1, 0, 0), 1.0f},
        {"head on along +x", ray(-5, 0, 0, 1, 0, 0), 4.0f},
        {"head on along -z", ray(0, 0, 9, 0, 0, -2), 4.0f},
        {"diagonal", ray(-3, -3, 0, 1, 1, 0), 2.0f},
        {"pointing away", ray(-5, 0, 0, -1, 0, 0), 0.0f},
        {"parallel to the y slab outside it", ray(-5, 2, 0, 1, 0, 0), 0.0f},
        {"parallel outside, other axes would hit", ray(-5, 0, 3, 1, 1e-3f, 0), 0.0f},
        {"passes beside", ray(-5, 0, 0, 1, 1, 0), 0.0f},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a miss has to be written as 0 and cannot pass by being left alone.
        float entry = -1.0f;
        ASSERT_EQ(rayBoxEntry(&b, &c.r, &entry), 0) << c.name;
        EXPECT_FLOAT_EQ(entry, c.entry) << c.name;
    }
    float entry = -1;
    const RayRecord r = ray(0, 0, 0, 1, 0, 0);
    // Any origin lies inside an infinite bound, hence the same 1 as for an origin inside a box.
    ASSERT_EQ(rayBoxEntry(&kInfinite, &r, &entry), 0);
    EXPECT_EQ(entry, 1.0f);
    const Bound s = sphere(0, 0, 0, 1);
    EXPECT_EQ(rayBoxEntry(&s, &r, &entry), NOT_SUPPORTED);
    EXPECT_EQ(rayBoxEntry(&kMarker, &r, &entry), UNKNOWN_BOUND_TYPE);
}

TEST_F(BoundTest, ViewClasses) {
    const ViewBox vb = viewfix::perspectiveBox(); // near 1, far 100, 100 x 100
    struct Case {
        const char* name;
        Bound b;
        int32_t cls;
    };
    // Screen x is 50 * x / z + 50, and the window runs from 0 to 100. The box at x = 20..21 starts
    // at 50 * 20 / 6 + 50, about 217, so it is outside. The box at x = -20..0 spans -150 to 50 and
    // crosses the left edge. The one at x = 10..11 is behind the near plane in part, yet its
    // visible part starts at 50 * 10 / 5 + 50 = 150, so it is outside and not crossing.
    const Case cases[] = {
        {"in front and central", box(-1, -1, 5, 1, 1, 6), VIEW_INSIDE},
        {"behind the eye", box(-1, -1, -5, 1, 1, -2), VIEW_OUTSIDE},
        {"beyond the far plane", box(-1, -1, 200, 1, 1, 300), VIEW_OUTSIDE},
        {"off to the right", box(20, -1, 5, 21, 1, 6), VIEW_OUTSIDE},
        {"straddling the near plane, cut faces inside", box(-0.5f, -0.5f, -1, 0.5f, 0.5f, 5),
         VIEW_CROSSING},
        {"straddling the near plane, off to the right", box(10, -1, -1, 11, 1, 5), VIEW_OUTSIDE},
        {"crossing the far plane", box(-1, -1, 50, 1, 1, 150), VIEW_CROSSING},
        {"crossing the left edge", box(-20, -1, 5, 0, 1, 6), VIEW_CROSSING},
    };
    for (const Case& c : cases) {
        int32_t cls = 9;
        // With a null matrix the box is taken to be in view space already.
        ASSERT_EQ(boxViewClass(&vb, nullptr, &c.b, &cls), 0) << c.name;
        EXPECT_EQ(cls, c.cls) << c.name;
    }
}

TEST_F(BoundTest, ViewClassUsesTheMatrixAndTheCropWindow) {
    ViewBox vb = viewfix::perspectiveBox();
    const Bound b = box(-1, -1, -1, 1, 1, 1);
    // Moved 10 units in front of the eye.
    float m[16];
    std::memcpy(m, viewfix::identity(), sizeof(m));
    // Element 14 is the z translation of a row-vector matrix. The box then lies at z = 9..11 and
    // projects to about 44..56 on both axes.
    m[14] = 10.0f;
    int32_t cls = 9;
    ASSERT_EQ(boxViewClass(&vb, m, &b, &cls), 0);
    EXPECT_EQ(cls, VIEW_INSIDE);
    // A crop window in the top right quarter leaves the central box crossing.
    vb.cropFlag = VIEWBOX_CROP;
    vb.crop[0] = 50.0f, vb.crop[1] = 50.0f, vb.crop[2] = 100.0f, vb.crop[3] = 100.0f;
    ASSERT_EQ(boxViewClass(&vb, m, &b, &cls), 0);
    EXPECT_EQ(cls, VIEW_CROSSING);
}

TEST_F(BoundTest, YRangesAndInfiniteBounds) {
    const ViewBox vb = viewfix::perspectiveBox();
    // The box is flat in z, so a single depth decides both ends of the range.
    const Bound b = box(-1, -2, 4, 1, 2, 4);
    float hi = 0, lo = 0;
    int32_t cls = 9;
    ASSERT_EQ(boxYRange(&vb, nullptr, &b, &hi, &lo), 0);
    // y = 2 / 4 x scale y + 50 with scale y = 50 / tan(45 degrees).
    EXPECT_NEAR(hi, 75.0f, 1e-3f);
    EXPECT_NEAR(lo, 25.0f, 1e-3f);
    float hi2 = 0;
    ASSERT_EQ(boxYMax(&vb, nullptr, &b, &hi2), 0);
    EXPECT_EQ(hi2, hi);
    // For a finite box the height of 480 does not enter the result: the top equals the one from
    // boxYRange.
    ASSERT_EQ(boxYRangeView(&vb, 480, nullptr, &b, &hi2, &lo, &cls), 0);
    EXPECT_EQ(hi2, hi);
    EXPECT_EQ(cls, VIEW_INSIDE);

    ASSERT_EQ(boxYRangeView(&vb, 480, nullptr, &kInfinite, &hi, &lo, &cls), 0);
    // An infinite bound covers the whole image: the top is the height passed in and the bottom is
    // -1, just below row 0.
    EXPECT_EQ(hi, 480.0f);
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(cls, VIEW_CROSSING);
    cls = 9;
    ASSERT_EQ(boxYMaxView(&vb, 240, nullptr, &kInfinite, &hi, &cls), 0);
    EXPECT_EQ(hi, 240.0f);
    EXPECT_EQ(cls, VIEW_CROSSING);
    // Crossing is the cautious class here, since an infinite bound can be neither dropped nor
    // taken as wholly visible.
    ASSERT_EQ(boxViewClass(&vb, nullptr, &kInfinite, &cls), 0);
    EXPECT_EQ(cls, VIEW_CROSSING);

    const Bound s = sphere(0, 0, 5, 1);
    // boxYMax has no height to fall back on, so it refuses the infinite bound that boxYMaxView
    // accepts.
    EXPECT_EQ(boxYMax(&vb, nullptr, &kInfinite, &hi), NOT_SUPPORTED);
    EXPECT_EQ(boxYMax(&vb, nullptr, &s, &hi), NOT_SUPPORTED);
    EXPECT_EQ(boxYMaxView(&vb, 240, nullptr, &s, &hi, &cls), NOT_SUPPORTED);
    EXPECT_EQ(boxViewClass(&vb, nullptr, &kMarker, &cls), UNKNOWN_BOUND_TYPE);
}

TEST_F(BoundTest, NearCutTakesYFromTheCutFacesOnly) {
    const ViewBox vb = viewfix::perspectiveBox();
    // The corners behind the eye would project far off screen; the cut keeps
    // the face at z = 1 whose top edge y = 0.5 projects to 75.
    const Bound b = box(-0.5f, -0.5f, -3, 0.5f, 0.5f, 5);
    float hi = 0, lo = 0;
    int32_t cls = 9;
    // The far face at z = 5 projects only to 45..55, so the cut face at the near plane sets both
    // ends of the range.
    ASSERT_EQ(boxYRangeView(&vb, 100, nullptr, &b, &hi, &lo, &cls), 0);
    EXPECT_EQ(cls, VIEW_CROSSING);
    EXPECT_NEAR(hi, 75.0f, 1e-3f);
    EXPECT_NEAR(lo, 25.0f, 1e-3f);
}

TEST_F(BoundTest, ScreenRectOfABox) {
    const ViewBox vb = viewfix::orthographicBox(); // 20 units over 100 pixels
    const Bound b = box(-2, -4, 1, 2, 4, 2);
    float rect[4];
    // The scale is 100 / 20 = 5 pixels per unit around 50: x gives 50 - 10 and 50 + 10, y gives 50
    // - 20 and 50 + 20. The order is low x, low y, high x, high y, and depth plays no part.
    ASSERT_EQ(boxScreenRect(&vb, viewfix::identity(), &b, rect), 0);
    EXPECT_FLOAT_EQ(rect[0], 40.0f);
    EXPECT_FLOAT_EQ(rect[1], 30.0f);
    EXPECT_FLOAT_EQ(rect[2], 60.0f);
    EXPECT_FLOAT_EQ(rect[3], 70.0f);
    EXPECT_EQ(boxScreenRect(&vb, viewfix::identity(), &kInfinite, rect), NOT_SUPPORTED);
}

} // namespace
