// The interpolation kernels, reached through cVertArray::Interpolate where
// the request matters and called directly where a kernel's own rule does.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/FindKeySegment.h"
#include "core/Matrix4.h"
#include "core/VertInterpolation.h"
#include "core/cPathSpline.h"
#include "core/cVertArray.h"
#include "core_fixture.h"

using core_test::Catch;

namespace {
constexpr float kPi = 3.14159265f;
// The format bit that goes with channel 29, where the tests put the key times. An array without it
// has no key times.
constexpr int kTimes = 0x800000;

// A key array of the mask, filled channel by channel: {channel, values}.
struct ChannelValues {
    int channel;
    std::vector<float> values;
};
// Lists may be shorter than count, or absent: the rotation tests leave axis and angle channels out
// and rely on them being 0. A list must not be longer than count, and its channel must belong to
// the mask.
cVertArray MakeKeys(int mask, int count, std::initializer_list<ChannelValues> channels) {
    cVertArray keys(mask, count);
    for (const ChannelValues& c : channels)
        for (size_t i = 0; i < c.values.size(); ++i)
            keys.SetValue(c.channel, static_cast<int>(i), c.values[i]);
    return keys;
}
// A key map or a time warp: values in channel 0, times in channel 1.
cVertArray MakeAux(std::vector<float> values, std::vector<float> times) {
    // Mask 1 opens channels 0 and 1. The number of entries comes from the values, so both lists
    // need the same length.
    return MakeKeys(1, static_cast<int>(values.size()), {{0, values}, {1, times}});
}
// Points in channels 0-2.
cVertArray MakePoints(std::initializer_list<Vector3> points) {
    cVertArray keys(2, static_cast<int>(points.size()));
    int i = 0;
    for (const Vector3& p : points)
        keys.SetPoint(i++, p);
    return keys;
}
// The types used here are 0 for linear keys, 1 for rotations, 2 for a point on a path, 4 for the
// arc table, 5 for a path frame and 6 for matrices. With the default span of 1 and start of 0 the
// time is already the normalised one; otherwise it is (time - start) / span.
InterpolationRequest Request(int type, float time, float span = 1.0f, float start = 0.0f) {
    InterpolationRequest r;
    r.type = type;
    r.time = time;
    r.span = span;
    r.start = start;
    return r;
}
Vector3 PointOf(const cVertArray& a, int first = 0) {
    // Reads element 0 from three channels in a row. The frame tests use first = 4 for the normal,
    // 12 for the tangent and 15 for the binormal.
    return Vector3(a.GetValue(first, 0), a.GetValue(first + 1, 0), a.GetValue(first + 2, 0));
}
} // namespace

// Linear keys, through the dispatch that the module installs at load
TEST(InterpolateLinearTest, KeysAtTimesZeroAndOne) {
    cVertArray keys = MakeKeys(1 | kTimes, 2, {{0, {0.0f, 10.0f}}, {29, {0.0f, 1.0f}}});
    // The two ends behave differently: past the last key the value is held at 10, but before the
    // first key the line is continued, so -0.5 gives -5.
    struct Case {
        float time, expected;
    } cases[] = {{0.25f, 2.5f}, {1.5f, 10.0f}, {-0.5f, -5.0f}, {0.0f, 0.0f}, {1.0f, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        cVertArray out(1, 1);
        keys.Interpolate(Request(0, c.time), nullptr, &out);
        EXPECT_FLOAT_EQ(out.GetValue(0, 0), c.expected);
    }
}

TEST(InterpolateLinearTest, KeyTimesAreNormalisedBySpanAndStart) {
    // Times 10, 20, 40; time 30 with span 30 and start 10 lies between keys 1 and 2.
    cVertArray keys =
        MakeKeys(1 | kTimes, 3, {{0, {0.0f, 1.0f, 3.0f}}, {29, {10.0f, 20.0f, 40.0f}}});
    cVertArray out(1, 1);
    // The key times become 0, 1/3 and 1, and the request (30 - 10) / 30 = 2/3. That is halfway
    // from key 1 to key 2, so the result is 1 + 0.5 * (3 - 1) = 2.
    keys.Interpolate(Request(0, 30.0f, 30.0f, 10.0f), nullptr, &out);
    EXPECT_FLOAT_EQ(out.GetValue(0, 0), 2.0f);
}

TEST(InterpolateLinearTest, KeyMapChoosesTheKeys) {
    // Keys 0, 10, 20 without times; the map plays key 2 from 0 to 0.5, key 1 after.
    cVertArray keys = MakeKeys(1, 3, {{0, {0.0f, 10.0f, 20.0f}}});
    // A map value names the key where the segment starts and the map times tell when it applies.
    // Values 1, 0, 0 at times 0, 0.5, 1 give keys 1 to 2 first and keys 0 to 1 after.
    cVertArray map = MakeAux({1.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 1.0f});
    cVertArray out(1, 1);
    // The kernel is called directly with a normalised time. 0.25 is halfway through the first map
    // entry, which lasts until 0.5, so the value is 10 + 0.5 * 10.
    InterpolateLinear(0.25f, 1.0f, 0.0f, &keys, &map, &out);
    EXPECT_FLOAT_EQ(out.GetValue(0, 0), 15.0f); // key 1 to key 2, halfway
    InterpolateLinear(0.75f, 1.0f, 0.0f, &keys, &map, &out);
    EXPECT_FLOAT_EQ(out.GetValue(0, 0), 5.0f); // key 0 to key 1, halfway
    // Unlike the keys with times above, this map does not hold the end value. The entry from 0.5
    // to 1 goes on, u = (2 - 0.5) / 0.5 = 3, and keys 0 and 10 give 30.
    InterpolateLinear(2.0f, 1.0f, 0.0f, &keys, &map, &out);
    EXPECT_FLOAT_EQ(out.GetValue(0, 0), 30.0f); // past the end: the last entry, u = 3
}

TEST(InterpolateLinearTest, KeyMapWithEqualTimesAnswersTheFirstKey) {
    cVertArray keys = MakeKeys(1, 2, {{0, {4.0f, 8.0f}}});
    // The entry has no duration, so dividing by it would give no usable fraction. The answer has
    // to be the key at the start of the segment.
    cVertArray map = MakeAux({0.0f, 0.0f}, {0.5f, 0.5f});
    cVertArray out(1, 1);
    InterpolateLinear(0.5f, 1.0f, 0.0f, &keys, &map, &out);
    EXPECT_FLOAT_EQ(out.GetValue(0, 0), 4.0f);
}

// Requests that would read past the keys, the map or the output
TEST(InterpolateLinearTest, RequestsBeyondTheArraysAreNotSupported) {
    cVertArray timed = MakeKeys(1 | kTimes, 2, {{0, {0.0f, 10.0f}}, {29, {0.0f, 1.0f}}});
    cVertArray untimed = MakeKeys(1, 2, {{0, {0.0f, 10.0f}}});
    cVertArray single = MakeKeys(1 | kTimes, 1, {{0, {1.0f}}, {29, {0.0f}}});
    // The last two times are equal, and 0.75 lies past both, so the segment that would serve the
    // request has zero length.
    cVertArray repeated = MakeKeys(1 | kTimes, 3, {{29, {0.0f, 0.5f, 0.5f}}});
    cVertArray falling = MakeKeys(1 | kTimes, 2, {{29, {1.0f, 0.0f}}});
    cVertArray shortMap = MakeAux({0.0f, 0.0f}, {0.0f, 0.5f});     // ends at 0.5
    cVertArray farMap = MakeAux({5.0f, 0.0f}, {0.0f, 1.0f});       // key 5 of 2
    // A map value needs the key after it as well, so with two keys the only usable value is 0.
    cVertArray lastKeyMap = MakeAux({1.0f, 1.0f}, {0.0f, 1.0f});   // key 1 has no successor
    cVertArray negativeMap = MakeAux({-1.0f, 0.0f}, {0.0f, 1.0f}); // before the first key
    cVertArray oneEntryMap = MakeAux({0.0f}, {0.0f});
    // Built by hand because MakeAux always gives both channels. It leaves a map that has times but
    // names no keys.
    cVertArray timesOnly = MakeKeys(0, 2, {});
    timesOnly.SetFormat(0x40000); // channel 24 only: a map without channel 0 ...
    timesOnly.AddChannel(1);      // ... but with times
    // One output lacks channel 0 and the other has the channel but no element to write to.
    cVertArray noOutput(0x10000, 1), emptyOutput(1, 0), out(1, 1);
    struct Case {
        const char* what;
        cVertArray* keys;
        cVertArray* aux;
        float t;
        cVertArray* out;
    } cases[] = {
        {"no key times, no map", &untimed, nullptr, 0.5f, &out},
        {"one key", &single, nullptr, 0.5f, &out},
        {"repeated key time", &repeated, nullptr, 0.75f, &out},
        {"falling key times", &falling, nullptr, 0.5f, &out},
        {"map runs out", &untimed, &shortMap, 0.75f, &out},
        {"map names a key beyond the array", &untimed, &farMap, 0.75f, &out},
        {"map names the last key", &untimed, &lastKeyMap, 0.75f, &out},
        {"map names a negative key", &untimed, &negativeMap, 0.25f, &out},
        {"map of one entry", &untimed, &oneEntryMap, 0.5f, &out},
        {"map without key indices", &untimed, &timesOnly, 0.5f, &out},
        {"output lacks the channel", &timed, nullptr, 0.5f, &noOutput},
        {"output has no element", &timed, nullptr, 0.5f, &emptyOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share this output, so the mark is set again before each request. The checks
        // must come before the first write for it to survive.
        out.SetValue(0, 0, 7.0f);
        Catch<CNotSupportedException>(
            [&] { InterpolateLinear(c.t, 1.0f, 0.0f, c.keys, c.aux, c.out); });
        EXPECT_EQ(out.GetValue(0, 0), 7.0f); // nothing written
    }
}

// Rotation keys
TEST(InterpolateRotationTest, HalfwayBetweenZeroAndPi) {
    // Mask 4 opens channels 0 to 3: the axis in 0 to 2 and the angle in radians in 3. Both keys
    // turn about z, so the angle runs straight from 0 to pi.
    cVertArray keys = MakeKeys(
        4 | kTimes, 2, {{2, {1.0f, 1.0f}}, {3, {0.0f, kPi}}, {29, {0.0f, 1.0f}}}); // about z
    cVertArray out(4, 1);
    keys.Interpolate(Request(1, 0.5f), nullptr, &out);
    EXPECT_NEAR(out.GetValue(3, 0), kPi / 2.0f, 1e-5f);
}

TEST(InterpolateRotationTest, ZeroAxisTurnsAboutX) {
    // Channels 0 to 2 are not filled, so both axes are the zero vector. The kernel takes x as the
    // axis for them, and the output names that axis although the keys did not.
    cVertArray keys = MakeKeys(4 | kTimes, 2, {{3, {0.0f, 1.0f}}, {29, {0.0f, 1.0f}}});
    cVertArray out(4, 1);
    keys.Interpolate(Request(1, 0.5f), nullptr, &out);
    EXPECT_NEAR(out.GetValue(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(out.GetValue(1, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(out.GetValue(2, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(out.GetValue(3, 0), 0.5f, 1e-5f);
}

TEST(InterpolateRotationTest, EqualKeysGiveTheirRotationEverywhere) {
    // An axis of length 2 is used as its unit axis.
    cVertArray keys =
        MakeKeys(4 | kTimes, 2, {{1, {2.0f, 2.0f}}, {3, {1.2f, 1.2f}}, {29, {0.0f, 1.0f}}});
    // Equal keys leave no arc between them. The result must still be the key itself at both ends
    // and in between, with the axis (0, 2, 0) coming back as (0, 1, 0).
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        cVertArray out(4, 1);
        keys.Interpolate(Request(1, t), nullptr, &out);
        EXPECT_NEAR(out.GetValue(0, 0), 0.0f, 1e-5f);
        EXPECT_NEAR(out.GetValue(1, 0), 1.0f, 1e-5f);
        EXPECT_NEAR(out.GetValue(2, 0), 0.0f, 1e-5f);
        EXPECT_NEAR(out.GetValue(3, 0), 1.2f, 1e-4f);
    }
}

TEST(InterpolateRotationTest, EqualZeroAnglesBlendTheAxes) {
    // No turn at all: the angle is 0 and the axis the blend of the key axes.
    cVertArray keys =
        MakeKeys(4 | kTimes, 2, {{0, {1.0f, 0.0f}}, {1, {0.0f, 1.0f}}, {29, {0.0f, 1.0f}}});
    cVertArray out(4, 1);
    keys.Interpolate(Request(1, 0.25f), nullptr, &out);
    // The blended axis is not brought back to unit length: (0.75, 0.25, 0) is about 0.79 long.
    // Code that uses the result must not count on a unit axis when the angle is 0.
    EXPECT_FLOAT_EQ(out.GetValue(0, 0), 0.75f);
    EXPECT_FLOAT_EQ(out.GetValue(1, 0), 0.25f);
    EXPECT_FLOAT_EQ(out.GetValue(3, 0), 0.0f);
}

TEST(InterpolateRotationTest, MissingChannelsAreNotSupported) {
    // Mask 2 opens channels 0 to 2, so neither the keys nor the small output have channel 3. Both
    // sides are checked.
    cVertArray keys = MakeKeys(2 | kTimes, 2, {{29, {0.0f, 1.0f}}}); // no angle channel
    cVertArray out(4, 1), smallOut(2, 1);
    cVertArray full = MakeKeys(4 | kTimes, 2, {{29, {0.0f, 1.0f}}});
    Catch<CNotSupportedException>([&] { keys.Interpolate(Request(1, 0.5f), nullptr, &out); });
    Catch<CNotSupportedException>([&] { full.Interpolate(Request(1, 0.5f), nullptr, &smallOut); });
}

// The path spline and its kernels
TEST(PathSplineTest, ArcTableOfEvenlySpacedPoints) {
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    // The table gets one element per point, the share of the path length reached there: 0 of 2, 1
    // of 2 and 2 of 2.
    cVertArray out(1, 3);
    points.Interpolate(Request(4, 0.0f), nullptr, &out);
    EXPECT_EQ(out.GetValue(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(out.GetValue(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(out.GetValue(0, 2), 1.0f);
}

TEST(PathSplineTest, ArcTableNeedsRoomForEveryPoint) {
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    // Two elements cannot hold the entries of three points; the request is refused as a whole
    // instead of being cut short.
    cVertArray out(1, 2);
    Catch<CNotSupportedException>([&] { InterpolateArcTable(&points, &out, 0.0f, 0.0f); });
}

TEST(PathSplineTest, LengthsOfAStraightPath) {
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}});
    cPathSpline spline(&points, nullptr, 0.0f, 0.0f);
    // The constructor takes points, time warp, tension and bias. Build has to run before the
    // lengths, tangents and closed state are asked for.
    spline.Build();
    EXPECT_FALSE(spline.IsClosed());
    EXPECT_NEAR(spline.GetTotalLength(), 3.0f, 1e-3f);
    // The index is that of a segment, and the length runs to its end: for segment 0 that is the
    // step from x = 0 to x = 1.
    EXPECT_NEAR(spline.CumulativeLength(0), 1.0f, 0.05f);
    // The last two arguments are positions within the segment from 0 to 1. Splitting at 0.5 must
    // not change the sum.
    EXPECT_NEAR(spline.SegmentLength(0, 0.0f, 0.5f) + spline.SegmentLength(0, 0.5f, 1.0f),
                spline.SegmentLength(0, 0.0f, 1.0f), 1e-5f);
    // The ends answer the end points exactly.
    EXPECT_EQ(spline.PointAtDistance(0.0f).x, 0.0f);
    // Distance 10 lies past the total length of 3 and is held at the last point.
    EXPECT_EQ(spline.PointAtDistance(10.0f).x, 3.0f);
}

TEST(PathSplineTest, TimeWarpOfZeroToOne) {
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    cVertArray warp = MakeAux({0.0f, 1.0f}, {0.0f, 1.0f});
    cPathSpline spline(&points, &warp, 0.0f, 0.0f);
    spline.Build();
    EXPECT_EQ(spline.TimeWarp(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(spline.TimeWarp(0.5f), 0.5f);
    EXPECT_EQ(spline.TimeWarp(1.0f), 1.0f);
    // Times outside the warp are held at its first and last value, so the result does not leave
    // the range 0 to 1.
    EXPECT_EQ(spline.TimeWarp(-1.0f), 0.0f);
    EXPECT_EQ(spline.TimeWarp(2.0f), 1.0f);
    // Without a warp the time comes back unchanged.
    cPathSpline unwarped(&points, nullptr, 0.0f, 0.0f);
    unwarped.Build();
    EXPECT_EQ(unwarped.TimeWarp(0.3f), 0.3f);
}

TEST(PathSplineTest, TimeWarpThroughInteriorValues) {
    // Values 0, 0.8, 1 at times 0, 0.5, 1: at 0.5 the warp is at its middle value.
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    cVertArray warp = MakeAux({0.0f, 0.8f, 1.0f}, {0.0f, 0.5f, 1.0f});
    cPathSpline spline(&points, &warp, 0.0f, 0.0f);
    spline.Build();
    EXPECT_FLOAT_EQ(spline.TimeWarp(0.5f), 0.8f);
    // The warp climbs by 0.8 in the first half, faster than time itself, so a quarter of the way
    // in it must be ahead of 0.25. It must also stay under 0.8, the value it has yet to reach.
    const float early = spline.TimeWarp(0.25f);
    EXPECT_GT(early, 0.25f);
    EXPECT_LT(early, 0.8f);
}

TEST(PathSplineTest, PathPointAtAFractionOfTheLength) {
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    cVertArray warp = MakeAux({0.0f, 1.0f}, {0.0f, 1.0f});
    // The time is a share of the path length, not of the point count. The path is 2 long, so 0.8
    // gives x = 1.6. The row with the warp uses 0 to 1 over 0 to 1, which leaves 0.5 where it is.
    struct Case {
        float t;
        cVertArray* warp;
        float x;
    } cases[] = {{0.25f, nullptr, 0.5f},
                 {0.5f, &warp, 1.0f},
                 {0.0f, nullptr, 0.0f},
                 {1.0f, nullptr, 2.0f},
                 {0.8f, nullptr, 1.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        cVertArray out(2, 1);
        points.Interpolate(Request(2, c.t), c.warp, &out);
        EXPECT_NEAR(out.GetValue(0, 0), c.x, 2e-3f);
        EXPECT_EQ(out.GetValue(1, 0), 0.0f);
    }
}

TEST(PathSplineTest, PathRequestsBeyondTheArraysAreNotSupported) {
    // The path kernels need at least three points, so two are refused for the point, the frame and
    // the arc table alike.
    cVertArray two = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    cVertArray flat(1, 3); // x and y only
    cVertArray three = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    // The last two times are equal. The warp therefore has an entry of zero length, which cannot
    // be turned into a fraction.
    cVertArray stalled = MakeAux({0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f});
    cVertArray oneEntry = MakeAux({0.0f}, {0.0f});
    cVertArray valuesOnly(1, 2);
    // Mask 1 opened channels 0 and 1; taking channel 1 away removes the times and leaves the
    // values.
    valuesOnly.RemoveChannel(1);
    // The mask 2 | 8 | 64 opens the channels for point, normal, tangent and binormal, which the
    // frame kernel writes together.
    cVertArray out(2, 1), flatOut(1, 1), frameOut(2 | 8 | 64, 1), pointOnly(2, 1);
    struct Case {
        const char* what;
        int type;
        cVertArray* keys;
        cVertArray* aux;
        cVertArray* out;
    } cases[] = {
        {"two points", 2, &two, nullptr, &out},
        {"two points, frame", 5, &two, nullptr, &frameOut},
        {"two points, arc table", 4, &two, nullptr, &out},
        {"no z channel", 2, &flat, nullptr, &out},
        {"output without z", 2, &three, nullptr, &flatOut},
        {"frame output without normal", 5, &three, nullptr, &pointOnly},
        {"warp times stall", 2, &three, &stalled, &out},
        {"warp of one entry", 2, &three, &oneEntry, &out},
        {"warp without times", 2, &three, &valuesOnly, &out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Catch<CNotSupportedException>(
            [&] { c.keys->Interpolate(Request(c.type, 0.5f), c.aux, c.out); });
    }
}

// Path frames
TEST(PathFrameTest, FrameOnACurvedPathIsOrthonormal) {
    cVertArray points = MakePoints(
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f}, {2.0f, 0.0f, 0.5f}, {3.0f, 1.0f, 1.0f}});
    // Both ends are included because the tangent there is one-sided and has no neighbour on the
    // other side.
    for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        SCOPED_TRACE(t);
        cVertArray out(2 | 8 | 64, 1);
        points.Interpolate(Request(5, t), nullptr, &out);
        // The tangent starts at channel 12, the normal at 4 and the binormal at 15.
        const Vector3 T = PointOf(out, 12), N = PointOf(out, 4), B = PointOf(out, 15);
        EXPECT_NEAR(T.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(N.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(B.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(T.Dot(N), 0.0f, 1e-5f);
        EXPECT_NEAR(T.Dot(B), 0.0f, 1e-5f);
        EXPECT_NEAR(N.Dot(B), 0.0f, 1e-5f);
        Vector3 tn;
        // With three unit vectors at right angles, B is either T x N or its opposite. The sign
        // fixes it as the opposite, so swapping the operands of the cross product in the kernel
        // would turn the frame over.
        EXPECT_LE(B.Dot(T.Cross(N, tn)), 0.0f);
        // The point is the one of the plain path kernel.
        cVertArray plain(2, 1);
        points.Interpolate(Request(2, t), nullptr, &plain);
        EXPECT_EQ(PointOf(out).x, PointOf(plain).x);
    }
}

TEST(PathFrameTest, ClosedPathUsesTheSeamTangent) {
    // The closed square and the same square left open by a hair: at the
    // start, the closed one leaves along (P1 - Pn-2) / 2, the open one along
    // its one-sided tangent (4 P1 - 3 P0 - P2) / 2.
    cVertArray closed = MakePoints({{0.0f, 0.0f, 0.0f},
                                    {1.0f, 0.0f, 0.0f},
                                    {1.0f, 1.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f},
                                    {0.0f, 0.0f, 0.0f}});
    cVertArray open = MakePoints({{0.0f, 0.0f, 0.0f},
                                  {1.0f, 0.0f, 0.0f},
                                  {1.0f, 1.0f, 0.0f},
                                  {0.0f, 1.0f, 0.0f},
                                  {0.0f, 0.001f, 0.0f}});
    // Whether a path is closed depends on its first and last point. The gap of 0.001 in the second
    // path is already enough to make it open.
    cPathSpline closedSpline(&closed, nullptr, 0.0f, 0.0f), openSpline(&open, nullptr, 0.0f, 0.0f);
    closedSpline.Build();
    openSpline.Build();
    EXPECT_TRUE(closedSpline.IsClosed());
    EXPECT_FALSE(openSpline.IsClosed());
    // (P1 - P3) / 2 = ((1, 0) - (0, 1)) / 2 = (0.5, -0.5). The last point is the same place, so
    // tangent 4 must agree with tangent 0 or the path would have a kink at the seam.
    EXPECT_FLOAT_EQ(closedSpline.GetTangent(0).x, 0.5f);
    EXPECT_FLOAT_EQ(closedSpline.GetTangent(0).y, -0.5f);
    EXPECT_FLOAT_EQ(closedSpline.GetTangent(4).x, 0.5f);
    // (4 * 1 - 3 * 0 - 1) / 2 = 1.5 for x and (0 - 0 - 1) / 2 = -0.5 for y.
    EXPECT_FLOAT_EQ(openSpline.GetTangent(0).x, 1.5f);
    EXPECT_FLOAT_EQ(openSpline.GetTangent(0).y, -0.5f);

    cVertArray closedOut(2 | 8 | 64, 1), openOut(2 | 8 | 64, 1);
    closed.Interpolate(Request(5, 0.0f), nullptr, &closedOut);
    open.Interpolate(Request(5, 0.0f), nullptr, &openOut);
    // The frame holds the tangent at unit length. (0.5, -0.5) is sqrt(0.5) long, which gives r and
    // -r, and (1.5, -0.5) is sqrt(2.5) long.
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(closedOut.GetValue(12, 0), r, 1e-5f);
    EXPECT_NEAR(closedOut.GetValue(13, 0), -r, 1e-5f);
    EXPECT_NEAR(openOut.GetValue(12, 0), 1.5f / std::sqrt(2.5f), 1e-5f);
    EXPECT_NEAR(openOut.GetValue(13, 0), -0.5f / std::sqrt(2.5f), 1e-5f);
}

TEST(PathFrameTest, TensionAndBiasShapeInteriorTangents) {
    cVertArray points = MakePoints({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}});
    // The step into point 1 is (1, 0) and the step out is (0, 2). Without tension or bias the
    // tangent is their mean, (0.5, 1). Tension 0.5 halves it, bias 1 takes the step in alone and
    // bias -1 the step out alone.
    struct Case {
        float tension, bias, x, y;
    } cases[] = {{0.0f, 0.0f, 0.5f, 1.0f},
                 {0.5f, 0.0f, 0.25f, 0.5f},
                 {0.0f, 1.0f, 1.0f, 0.0f},
                 {0.0f, -1.0f, 0.0f, 2.0f}};
    for (const Case& c : cases) {
        // The sum gives the rows distinct labels: 0, 0.5, 10 and -10.
        SCOPED_TRACE(c.tension + 10 * c.bias);
        cPathSpline spline(&points, nullptr, c.tension, c.bias);
        spline.Build();
        EXPECT_FLOAT_EQ(spline.GetTangent(1).x, c.x);
        EXPECT_FLOAT_EQ(spline.GetTangent(1).y, c.y);
    }
}

// Matrix keys
namespace {
// Builds the matrix from a move, one scale and a turn about z. Keys and expected results come from
// the same conversion, so the tests compare blended parts and do not depend on how a matrix is
// written down.
Matrix4 SampleMatrix(float angle, const Vector3& move, float scale) {
    TransformRecord record;
    record.translation = move;
    record.scale = Vector3(scale);
    record.axis = Vector3(0.0f, 0.0f, 1.0f);
    record.angle = angle;
    Matrix4 m;
    m.SetFromTransform(record);
    return m;
}
cVertArray MatrixKeys(std::initializer_list<Matrix4> matrices, std::vector<float> times) {
    const int n = static_cast<int>(matrices.size());
    // Channel c holds matrix element c. An empty list of times leaves out the time bit, and
    // channel 29 must then not be written; otherwise there has to be one time per matrix.
    cVertArray keys(0xFFFF | (times.empty() ? 0 : kTimes), n); // channels 0-15 and more
    int i = 0;
    for (const Matrix4& m : matrices) {
        for (int c = 0; c < 16; ++c)
            keys.SetValue(c, i, m.m[c]);
        if (!times.empty()) keys.SetValue(29, i, times[static_cast<size_t>(i)]);
        ++i;
    }
    return keys;
}
void ExpectMatrixNear(const cVertArray& out, const Matrix4& expected) {
    // The tolerance allows for rounding when a matrix is taken apart and put together again.
    for (int c = 0; c < 16; ++c)
        EXPECT_NEAR(out.GetValue(c, 0), expected.m[c], 1e-4f) << "element " << c;
}
} // namespace

TEST(InterpolateMatrixTest, TwoEqualMatricesGiveTheSameMatrix) {
    const Matrix4 m = SampleMatrix(0.7f, Vector3(1.0f, -2.0f, 3.0f), 2.0f);
    cVertArray keys = MatrixKeys({m, m}, {0.0f, 1.0f});
    // Between equal keys the parts do not change, so the matrix must come back at the ends as well
    // as in between.
    for (float t : {0.0f, 0.4f, 1.0f}) {
        SCOPED_TRACE(t);
        cVertArray out(0xFFFF, 1);
        keys.Interpolate(Request(6, t), nullptr, &out);
        ExpectMatrixNear(out, m);
    }
}

TEST(InterpolateMatrixTest, OneKeyIsCopiedAndNoKeyWritesNothing) {
    const Matrix4 m = SampleMatrix(0.3f, Vector3(4.0f, 5.0f, 6.0f), 1.0f);
    // A single key needs no times, since there is nothing to search. It is copied as it is, which
    // is why the comparison below is exact.
    cVertArray one = MatrixKeys({m}, {});
    cVertArray out(0xFFFF, 1);
    one.Interpolate(Request(6, 0.5f), nullptr, &out);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(out.GetValue(c, 0), m.m[c]);
    // An array with no keys is not an error: the call returns without throwing and the 9 stays in
    // the output.
    cVertArray none(0xFFFF, 0);
    out.SetValue(0, 0, 9.0f);
    none.Interpolate(Request(6, 0.5f), nullptr, &out);
    EXPECT_EQ(out.GetValue(0, 0), 9.0f);
}

TEST(InterpolateMatrixTest, TwoKeysBlendTheirParts) {
    // Halfway: half the turn, half the move, the mean scale.
    cVertArray keys = MatrixKeys({SampleMatrix(0.0f, Vector3(0.0f, 0.0f, 0.0f), 1.0f),
                                  SampleMatrix(1.0f, Vector3(2.0f, 4.0f, 0.0f), 3.0f)},
                                 {0.0f, 1.0f});
    cVertArray out(0xFFFF, 1);
    // Averaging the elements would be wrong here. Element 0 would be (1 + 3 cos 1) / 2, about
    // 1.31, while a scale of 2 with a turn of 0.5 gives 2 cos 0.5, about 1.76.
    keys.Interpolate(Request(6, 0.5f), nullptr, &out);
    ExpectMatrixNear(out, SampleMatrix(0.5f, Vector3(1.0f, 2.0f, 0.0f), 2.0f));
}

TEST(InterpolateMatrixTest, ThreeKeysFollowTheTranslationPath) {
    cVertArray keys = MatrixKeys({SampleMatrix(0.0f, Vector3(0.0f, 0.0f, 0.0f), 1.0f),
                                  SampleMatrix(0.0f, Vector3(1.0f, 0.0f, 0.0f), 1.0f),
                                  SampleMatrix(0.0f, Vector3(2.0f, 0.0f, 0.0f), 1.0f)},
                                 {0.0f, 0.5f, 1.0f});
    cVertArray out(0xFFFF, 1);
    // With three keys the move follows a path like that of the point kernel. A quarter of its
    // length of 2 is x = 0.5, found in element 3, and the tolerance is the one used for path
    // points.
    keys.Interpolate(Request(6, 0.25f), nullptr, &out);
    EXPECT_NEAR(out.GetValue(3, 0), 0.5f, 2e-3f);
    // Elements 0 and 5 are on the diagonal. With no turn and a scale of 1 in all keys they must
    // stay 1.
    EXPECT_NEAR(out.GetValue(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(out.GetValue(5, 0), 1.0f, 1e-5f);
}

TEST(InterpolateMatrixTest, KeysWithoutTimesOrPartsAreNotSupported) {
    const Matrix4 m = SampleMatrix(0.7f, Vector3(1.0f, -2.0f, 3.0f), 2.0f);
    // Two keys need times, unlike the single key above.
    cVertArray untimed = MatrixKeys({m, m}, {});
    cVertArray narrow(2 | kTimes, 2); // fewer than 16 channels
    cVertArray out(0xFFFF, 1), smallOut(2, 1);
    cVertArray timed = MatrixKeys({m, m}, {0.0f, 1.0f});
    Catch<CNotSupportedException>([&] { untimed.Interpolate(Request(6, 0.5f), nullptr, &out); });
    Catch<CNotSupportedException>([&] { narrow.Interpolate(Request(6, 0.5f), nullptr, &out); });
    Catch<CNotSupportedException>([&] { timed.Interpolate(Request(6, 0.5f), nullptr, &smallOut); });
}

// The key search itself
TEST(FindKeySegmentTest, KeyTimesBeforeBetweenAndAfter) {
    // With a span of 4 the key times become 0, 0.5 and 1.
    cVertArray keys = MakeKeys(kTimes, 3, {{29, {0.0f, 2.0f, 4.0f}}});
    // A time on a key belongs to the segment that ends there, so 0.5 gives k = 0 with u = 1, not k
    // = 1 with u = 0. Before the first key u goes negative, here -0.25 / 0.5; past the last key it
    // is held at 1.
    struct Case {
        float t;
        int k;
        float u;
    } cases[] = {{-0.25f, 0, -0.5f}, {0.25f, 0, 0.5f}, {0.5f, 0, 1.0f},
                 {0.75f, 1, 0.5f},   {1.0f, 1, 1.0f},  {3.0f, 1, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // The time given here is already normalised; span and start are applied to the key times
        // alone.
        const KeySegment s = FindKeySegment(&keys, nullptr, c.t, 4.0f, 0.0f);
        EXPECT_EQ(s.k, c.k);
        EXPECT_FLOAT_EQ(s.u, c.u);
    }
}

TEST(SamplePathTest, SamplesEqualOneInterpolationAtEachTime) {
    cVertArray keys =
        MakePoints({Vector3(0.f, 0.f, 0.f), Vector3(1.f, 2.f, 0.f), Vector3(3.f, 1.f, 1.f),
                    Vector3(4.f, 4.f, 2.f), Vector3(2.f, 5.f, 5.f)});
    // Both ends are sampled, so 37 steps give 38 points. Most of the times m / 37 have no exact
    // float form.
    const int steps = 37;
    const std::vector<Vector3> samples = SamplePath(&keys, 0.0f, 0.0f, steps);
    ASSERT_EQ(samples.size(), size_t(steps + 1));
    cVertArray out(2, 1);
    for (int m = 0; m <= steps; ++m) {
        // The request a sweep would make: span and start 0.
        InterpolationRequest request = Request(2, float(m) / float(steps), 0.0f, 0.0f);
        keys.Interpolate(request, nullptr, &out);
        const Vector3 one = PointOf(out);
        // The comparison is exact on purpose: SamplePath has to reach the same times and go
        // through the same arithmetic as a single request, so a faster way of stepping that rounds
        // differently would fail here.
        EXPECT_EQ(samples[size_t(m)].x, one.x) << m;
        EXPECT_EQ(samples[size_t(m)].y, one.y) << m;
        EXPECT_EQ(samples[size_t(m)].z, one.z) << m;
    }
}
