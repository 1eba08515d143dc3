// Cubic Bezier segments: end points, tangents with degenerate ends, in-plane
// normals, chord lengths and flatness, as one table of named cases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "geometry/cCubicBezier.h"

namespace {

enum class Op { Point, Derivative, Normal, Length, Flat };

// A plain aggregate, so the table can be written with nested braces; V() converts a point when the
// curve needs it.
struct F3 {
    float x, y, z;
    Vector3 V() const { return Vector3(x, y, z); }
};

// One layout serves all five operations. The results that are single numbers use expect.x and
// leave y and z at 0, so the same three comparisons fit every case.
struct Case {
    const char* name;
    F3 p[4];
    Op op;
    float t;         // the parameter, or the chord count of Length
    F3 expect;       // Point, Derivative, Normal; x holds Length and Flat
    float tolerance; // 0: exactly
};

// Scales the direction (1, 2, 0), whose length is √5, to length 6. It must stay above kCases,
// which reads it during start-up in order of definition.
const float kSix = 6.0f / std::sqrt(5.0f);

// At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so PointAtHalf gives x = (3 * 4 + 4) / 8 = 2
// and y = (12 + 12) / 8 = 3. Where a control point lies on its end point, the derivative takes its
// direction from the next point that differs. Normals are the derivative turned a quarter
// counter-clockwise and not normalised: (3, 0, 0) becomes (0, 3, 0). A curve along z has nothing
// to turn in the plane and yields (1, 0, 0).
const Case kCases[] = {
    {"PointAt0IsP0",
     {{1.5f, -2.25f, 3.1f}, {7, 8, 9}, {-4, 5, 6}, {0.3f, 0.7f, -0.9f}},
     Op::Point,
     0.0f,
     {1.5f, -2.25f, 3.1f},
     0.0f},
    {"PointAt1IsP3",
     {{1.5f, -2.25f, 3.1f}, {7, 8, 9}, {-4, 5, 6}, {0.3f, 0.7f, -0.9f}},
     Op::Point,
     1.0f,
     {0.3f, 0.7f, -0.9f},
     0.0f},
    {"PointAtHalf",
     {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}},
     Op::Point,
     0.5f,
     {2, 3, 0},
     1e-6f},
    {"PointExtrapolates",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
     Op::Point,
     2.0f,
     {6, 0, 0},
     1e-5f},
    {"DerivativeRegular",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
     Op::Derivative,
     0.3f,
     {3, 0, 0},
     1e-5f},
    {"DerivativeAt0WithP1OnP0",
     {{0, 0, 0}, {0, 0, 0}, {1, 2, 0}, {4, 4, 0}},
     Op::Derivative,
     0.0f,
     {kSix, 2 * kSix, 0},
     1e-5f},
    {"DerivativeAt1WithP2OnP3",
     {{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {2, 2, 0}},
     Op::Derivative,
     1.0f,
     {kSix, 2 * kSix, 0},
     1e-5f},
    {"DerivativeOfAPointIsZero",
     {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}},
     Op::Derivative,
     0.5f,
     {0, 0, 0},
     0.0f},
    {"NormalAlongZ",
     {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
     Op::Normal,
     0.4f,
     {1, 0, 0},
     0.0f},
    {"NormalOfStraightAt0",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
     Op::Normal,
     0.0f,
     {0, 3, 0},
     1e-5f},
    {"NormalOfStraightAtHalf",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
     Op::Normal,
     0.5f,
     {0, 3, 0},
     1e-5f},
    {"NormalOfStraightAt1",
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
     Op::Normal,
     1.0f,
     {0, 3, 0},
     1e-5f},
    {"NormalTurnsCounterClockwise",
     {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}},
     Op::Normal,
     0.5f,
     {-3, 0, 0},
     1e-5f},
    {"ArcLength1IsTheChord",
     {{0, 0, 0}, {5, 9, 0}, {-3, 7, 1}, {3, 4, 0}},
     Op::Length,
     1.0f,
     {5, 0, 0},
     1e-6f},
    {"ArcLength0IsZero",
     {{0, 0, 0}, {5, 9, 0}, {-3, 7, 1}, {3, 4, 0}},
     Op::Length,
     0.0f,
     {0, 0, 0},
     0.0f},
    {"ArcLengthOfQuarterCircleApproach",
     {{1, 0, 0}, {1, 0.552285f, 0}, {0.552285f, 1, 0}, {0, 1, 0}},
     Op::Length,
     64.0f,
     {1.5707963f, 0, 0},
     1e-3f},
    {"CollinearIsFlat", {{0, 0, 0}, {1, 1, 1}, {5, 5, 5}, {2, 2, 2}}, Op::Flat, 0, {1, 0, 0}, 0.0f},
    {"ClosedIsFlat", {{1, 1, 0}, {4, 9, 0}, {7, -3, 0}, {1, 1, 0}}, Op::Flat, 0, {1, 0, 0}, 0.0f},
    {"BentIsNotFlat", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, Op::Flat, 0, {0, 0, 0}, 0.0f},
    {"SlightBendIsFlat",
     {{0, 0, 0}, {1, 0.01f, 0}, {2, -0.01f, 0}, {3, 0, 0}},
     Op::Flat,
     0,
     {1, 0, 0},
     0.0f},
};

class CurveTable : public ::testing::TestWithParam<Case> {};

TEST_P(CurveTable, Evaluates) {
    const Case& c = GetParam();
    cCubicBezier curve;
    curve.SetPoints(c.p[0].V(), c.p[1].V(), c.p[2].V(), c.p[3].V());
    // No case expects 99, so a method that fails to write its output cannot pass by chance.
    Vector3 got(99.0f, 99.0f, 99.0f);
    switch (c.op) {
    case Op::Point:
        curve.PointAt(c.t, got);
        break;
    case Op::Derivative:
        curve.Derivative(c.t, got);
        break;
    case Op::Normal:
        curve.Normal2D(c.t, got);
        break;
    case Op::Length:
        // For this operation t is a count of chords. With one chord the result is the distance
        // between the end points, here from (0, 0, 0) to (3, 4, 0), which is 5.
        got.Set(curve.ArcLength(static_cast<unsigned>(c.t)), 0.0f, 0.0f);
        break;
    case Op::Flat:
        // IsFlat returns a number, so 1 or 0 goes into x to be compared like any other result.
        got.Set(static_cast<float>(curve.IsFlat()), 0.0f, 0.0f);
        break;
    }
    // A tolerance of 0 demands equal floats. The curve's end points are held to this: at t = 0 and
    // t = 1 they must return P0 and P3 without rounding.
    if (c.tolerance == 0.0f) {
        EXPECT_EQ(got.x, c.expect.x);
        EXPECT_EQ(got.y, c.expect.y);
        EXPECT_EQ(got.z, c.expect.z);
    } else {
        EXPECT_NEAR(got.x, c.expect.x, c.tolerance);
        EXPECT_NEAR(got.y, c.expect.y, c.tolerance);
        EXPECT_NEAR(got.z, c.expect.z, c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // gtest builds the test name from this string, so each case needs a
                             // name of its own without spaces.
                             return std::string(info.param.name);
                         });

// A curve that is one point has no direction anywhere: the caller's value stays.
TEST(Curve, NormalOfAPointLeavesTheOutput) {
    cCubicBezier curve;
    const Vector3 p(1.0f, 2.0f, 3.0f);
    curve.SetPoints(p, p, p, p);
    Vector3 out(7.0f, 8.0f, 9.0f);
    // Derivative treats the same kind of curve differently: it writes a zero vector, as
    // DerivativeOfAPointIsZero shows. A caller of Normal2D must therefore set the output
    // beforehand.
    curve.Normal2D(0.5f, out);
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_EQ(out.y, 8.0f);
    EXPECT_EQ(out.z, 9.0f);
}

// Curves are made by name but archive nothing.
TEST(Curve, RuntimeClassCreatesCurves) {
    const CRuntimeClass* rtc = RUNTIME_CLASS(cCubicBezier);
    EXPECT_STREQ(rtc->m_lpszClassName, "cCubicBezier");
    // CreateObject makes the curve through its runtime class alone and returns an object the
    // caller must delete.
    std::unique_ptr<CObject> made(rtc->CreateObject());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(cCubicBezier)));
}

} // namespace
