// Shadow-volume sides and descriptions: edges of light-facing polygons
// matched by position so shared edges cancel, extrusion to the scene cube,
// side quads of the silhouette, the description texts, and the caster side:
// normals, facing the light, the scene cube and compacted descriptions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/scanline/ShadowCaps.h"
#include "renderer/scanline/ShadowDesc.h"
#include "renderer/scanline/ShadowDescList.h"
#include "renderer/scanline/ShadowEdges.h"
#include "renderer/scanline/ShadowNearCap.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/ZbMemory.h"

namespace {

using Vec = std::array<float, 3>;
using Polygon = std::vector<Vec>;

// A light infinitely far along a fixed direction (towards the light).
ZvStatus fixedDirection(void* data, int32_t, const float*, float* direction) {
    // Copies the three floats behind data unchanged, whatever the point is. Nothing is normalised
    // here, so a test that wants a unit direction has to pass one.
    std::memcpy(direction, data, 3 * sizeof(float));
    return 0;
}

// Newell's method: sums a cross term for each edge, with the modulo closing the polygon from the
// last corner back to the first. The result is not normalised. It points to the side from which
// the corners run counter-clockwise, and its length is twice the area: a unit square in the xy
// plane gives (0, 0, 2).
Vec newell(const float (*corners)[3], int n) {
    Vec s{0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % n];
        s[0] += (a[1] - b[1]) * (a[2] + b[2]);
        s[1] += (a[2] - b[2]) * (a[0] + b[0]);
        s[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return s;
}

// One edge table per test, filled through add() and read by silhouette() and sides(). TearDown
// releases the table first, so the base tear-down never runs with it still allocated.
class ShadowEdgesTest : public CountedMemoryTest {
  protected:
    void TearDown() override {
        freeEdgeTable(&table_);
        CountedMemoryTest::TearDown();
    }
    // The corners lie packed in the vector, hence the stride of 3 floats. p must not be empty,
    // since p[0] is read before the size is looked at. A failing ASSERT_EQ leaves only this
    // helper, not the calling test.
    void add(const Polygon& p, int32_t description = 0) {
        ASSERT_EQ(addPolygonEdges(&table_, p[0].data(), int32_t(p.size()), 3, description), 0);
    }
    // Counts edges whose signed use count is not zero. An edge walked once in each direction
    // cancels to 0 but keeps its record, so edgeCount may be larger than this number.
    int32_t silhouette() const {
        int32_t n = 0;
        for (int32_t i = 0; i < table_.edgeCount; ++i)
            n += table_.edges[i].count != 0 ? 1 : 0;
        return n;
    }
    // Runs buildSideQuads twice: once without a buffer to learn how many quads there are, once
    // with a buffer of exactly that size. light is a by-value copy that outlives both calls, so
    // its address can serve as the callback's data.
    std::vector<SideQuad> sides(Vec light, float h = 64000.0f) {
        int32_t count = 0;
        EXPECT_EQ(buildSideQuads(&table_, h, fixedDirection, light.data(), nullptr, 0, &count), 0);
        // A negative count would turn into a huge size_t, so it is clamped to an empty vector.
        std::vector<SideQuad> quads(size_t(count > 0 ? count : 0));
        EXPECT_EQ(
            buildSideQuads(&table_, h, fixedDirection, light.data(), quads.data(), count, &count),
            0);
        return quads;
    }
    // Value-initialised: the all-zero table is the valid empty state that the first
    // addPolygonEdges call starts from.
    EdgeTable table_{};
};

// The three faces of the unit cube that face a light along (1, 1, -1),
// each wound counter-clockwise seen from outside.
TEST_F(ShadowEdgesTest, ACubesLightFacingFacesLeaveSixSilhouetteEdges) {
    // Three quads walk 12 edges. The three edges that meet at (1, 1, 0) are each walked twice, in
    // opposite directions, so 9 records remain and 6 of them do not cancel. The corner (0, 0, 1)
    // belongs to none of these faces, which leaves 7 positions.
    add({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}); // +x
    add({{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}); // +y
    add({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}); // -z
    EXPECT_EQ(table_.positionCount, 7);
    EXPECT_EQ(table_.edgeCount, 9);
    EXPECT_EQ(silhouette(), 6);
    // Scales (1, 1, -1) to unit length, because fixedDirection passes the vector on as it stands.
    const float s = 1.0f / std::sqrt(3.0f);
    const std::vector<SideQuad> quads = sides({s, s, -s});
    ASSERT_EQ(quads.size(), 6u);
    for (const SideQuad& q : quads) {
        // Not inverted: the winding agrees with the normal.
        const Vec w = newell(q.corners, 4);
        EXPECT_GT(w[0] * q.normal[0] + w[1] * q.normal[1] + w[2] * q.normal[2], 0.0f);
        // The normal points out of the cube's shadow, away from its centre.
        const float* p = q.corners[0];
        // Signed distance of the quad's plane from the cube centre (0.5, 0.5, 0.5), measured along
        // the normal. One corner is enough, since the points of a plane all give the same value.
        // The small negative bound absorbs rounding.
        const float outward =
            (p[0] - 0.5f) * q.normal[0] + (p[1] - 0.5f) * q.normal[1] + (p[2] - 0.5f) * q.normal[2];
        EXPECT_GE(outward, -1e-3f);
    }
}

TEST_F(ShadowEdgesTest, MinusZeroMeetsPlusZeroAndEqualEndsMakeNoEdge) {
    // The second polygon walks (0,1)-(1,0) against the first one's (1,0)-(0,1), so that edge
    // cancels only if -0.0 and 0.0 count as the same position. Its last two corners coincide and
    // add no edge. That makes 3 + 2 = 5 records over 4 positions, of which 4 stay on the
    // silhouette.
    add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    add({{1, 0, -0.0f}, {1, 1, 0}, {-0.0f, 1, -0.0f}, {-0.0f, 1, -0.0f}});
    EXPECT_EQ(table_.positionCount, 4);
    EXPECT_EQ(silhouette(), 4);
    EXPECT_EQ(table_.edgeCount, 5);
}

TEST_F(ShadowEdgesTest, APolygonOfTwoVerticesIsDegenerate) {
    // Two vertices enclose no area. The call has to report this and leave the table without a
    // single edge, not even the one between the two points.
    const float v[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(addPolygonEdges(&table_, v, 2, 3, 0), DEGENERATE_GEOMETRY);
    EXPECT_EQ(table_.edgeCount, 0);
}

// A 200 x 200 grid of positions in quads: only the border is silhouette.
TEST_F(ShadowEdgesTest, FortyThousandPositionsGiveOneSideQuadPerSilhouetteEdge) {
    // n counts positions along a side, so there are 199 x 199 quads and 4 * 199 = 796 border
    // edges. Neighbouring quads share the same winding and therefore walk their common edge in
    // opposite directions.
    constexpr int n = 200;
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const auto fx = float(x), fy = float(y);
            add({{fx, fy, 5}, {fx + 1, fy, 5}, {fx + 1, fy + 1, 5}, {fx, fy + 1, 5}});
        }
    EXPECT_EQ(table_.positionCount, n * n);
    int32_t border = 0;
    for (int32_t i = 0; i < table_.edgeCount; ++i) {
        const ShadowEdge& e = table_.edges[i];
        if (e.count == 0) continue;
        ++border;
        // first and second are position numbers, and each position takes three floats, hence the
        // factor 3.
        const float* a = table_.positions + 3 * e.first;
        const float* b = table_.positions + 3 * e.second;
        // Both ends must lie on the same border line. An inner edge that merely touches the border
        // with one end does not pass. Comparing floats exactly works because the coordinates are
        // small whole numbers.
        const bool onBorder = (a[0] == 0 && b[0] == 0) || (a[1] == 0 && b[1] == 0) ||
                              (a[0] == n - 1 && b[0] == n - 1) || (a[1] == n - 1 && b[1] == n - 1);
        EXPECT_TRUE(onBorder);
        // A border edge belongs to one quad, so its count has magnitude 1. The sign depends on the
        // direction in which the edge was recorded and is left open here.
        EXPECT_EQ(std::abs(e.count), 1);
    }
    EXPECT_EQ(border, 4 * (n - 1));
    EXPECT_EQ(sides({0, 0, -1}).size(), size_t(4 * (n - 1)));
}

TEST(ShadowExtrusion, TheFarPointLiesOnTheCubeAwayFromTheLight) {
    // The far point is p moved against l until the first coordinate reaches the cube's face at
    // plus or minus h. In the diagonal case x reaches -100 after 100 / 0.6 = 166.67 and y only
    // after 150 / 0.8 = 187.5, so x decides and y ends at 50 - 0.8 * 166.67 = -83.33.
    struct Case {
        const char* name;
        Vec p, l;
        float h;
        Vec far;
    } const cases[] = {
        {"along +z: x and y keep", {3, 4, 5}, {0, 0, 1}, 100, {3, 4, -100}},
        {"along -x", {3, 4, 5}, {-1, 0, 0}, 100, {100, 4, 5}},
        {"diagonal: the nearer face", {0, 50, 0}, {0.6f, 0.8f, 0}, 100, {-100, -83.3333f, 0}},
    };
    for (const Case& c : cases) {
        Vec far{};
        extrudePoint(c.p.data(), c.l.data(), c.h, far.data());
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(far[size_t(a)], c.far[size_t(a)], 1e-3f) << c.name << " axis " << a;
    }
}

// A caster beyond the cube (behind the eye, far away): the cube grows past
// it, so far points lie behind the caster and no quad is inverted.
TEST_F(ShadowEdgesTest, ACasterBeyondTheCubeStillExtrudesAwayFromTheLight) {
    // With h = 64000 the triangle at z = -100000 is already outside the cube. Extruding it merely
    // to z = -64000 would move the far points towards the light and turn the quads over.
    add({{-10, -10, -100000}, {10, -10, -100000}, {0, 10, -100000}});
    const std::vector<SideQuad> quads = sides({0, 0, 1});
    ASSERT_EQ(quads.size(), 3u);
    for (const SideQuad& q : quads) {
        const Vec w = newell(q.corners, 4);
        EXPECT_GT(w[0] * q.normal[0] + w[1] * q.normal[1] + w[2] * q.normal[2], 0.0f);
        for (const float* corner : q.corners)
            EXPECT_LE(corner[2], -100000.0f);
        // At least one of these corners must lie strictly beyond the caster. The bound in the loop
        // above would also hold for a quad that had collapsed onto its silhouette edge.
        EXPECT_LT(std::fmin(q.corners[1][2], q.corners[2][2]), -100000.0f); // extruded
    }
}

TEST(ShadowDesc, AHugeColourGivesACompleteDescriptionThatReadsBack) {
    // In plain decimals 1e30f has 31 digits before the point, and the six decimals bring it to 38
    // characters. Three such values alone take 114, so together with the words the text passes 128
    // characters.
    const float colour[4] = {1e30f, 1e30f, 1e30f, 0.5f};
    char* text = formatShadowDesc(colour, 3, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::strlen(text), 128u);
    EXPECT_EQ(descLight(text), 3);
    EXPECT_EQ(descBackface(text), 1);
    const char* values = std::strstr(text, "color=");
    ASSERT_NE(values, nullptr);
    // Skips the six characters of "color=". The cast is there because strtof hands its end
    // position back through a char**; the text itself is not written to.
    char* at = const_cast<char*>(values) + 6;
    for (float expected : colour) {
        // strtof both reads from at and moves it past the number, which works inside the macro
        // because each argument is evaluated once. The comma is stepped over by hand; after the
        // fourth value there is none.
        EXPECT_FLOAT_EQ(std::strtof(at, &at), expected);
        if (*at == ',') ++at;
    }
    // The formatted text belongs to the caller and goes back through freeBytes.
    freeBytes(text);
}

TEST(ShadowDesc, LightAndBackfaceWords) {
    // Words may be separated by spaces or tabs. A missing light reads as -1 and a missing backface
    // as 0, and a word without a number after it counts as missing. The name must match a whole
    // word, so "xlight=4" does not supply a light.
    struct Case {
        const char* text;
        int32_t light, backface;
    } const cases[] = {
        {"shadow color=0.5,0.5,0.5,1 light=2 backface=0", 2, 0},
        {"shadow\tlight=7\tbackface=1", 7, 1},
        {"shadow color=1,1,1,1", -1, 0},
        {"shadow light= backface=x", -1, 0},
        {"shadow xlight=4 backface=1", -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(descLight(c.text), c.light) << c.text;
        EXPECT_EQ(descBackface(c.text), c.backface) << c.text;
    }
}

} // namespace

namespace {

TEST(ShadowCaster, NormalCentroidAndDegenerateCasters) {
    const float square[12] = {0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2};
    float n[3], c[3];
    ASSERT_EQ(casterPolygon(square, 4, 3, n, c), 0);
    // The raw Newell sum of this 2 x 2 square would be 8, twice its area, so 1 shows that the
    // normal comes back with unit length.
    EXPECT_FLOAT_EQ(n[2], 1.0f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[2], 2.0f);
    const float two[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(casterPolygon(two, 2, 3, n, c), DEGENERATE_GEOMETRY);
    // Enough vertices but all on one line: the count alone cannot reject this polygon, only its
    // zero area can.
    const float line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(casterPolygon(line, 3, 3, n, c), DEGENERATE_GEOMETRY);
    // A polygon so small its Newell sums vanish counts as degenerate.
    const float tiny[9] = {0, 0, 0, 1e-10f, 0, 0, 0, 1e-10f, 0};
    // Legs of 1e-10 give a Newell sum of about 1e-20, which a float can still hold. Comparing the
    // sums with exactly zero would therefore let this polygon through.
    EXPECT_EQ(casterPolygon(tiny, 3, 3, n, c), DEGENERATE_GEOMETRY);
}

TEST(ShadowCaster, FacingTheLight) {
    const float up[3] = {0, 0, 1};
    const float down[3] = {0, 0, -1};
    // The light lies along up in all the cases. The reversed flag flips the normal before the
    // comparison, so a normal pointing away that is also reversed counts as facing. Of the casters
    // that still face away, two-sided ones are used with reversed order and one-sided ones are
    // dropped.
    struct Case {
        const char* name;
        const float* normal;
        bool reversed, oneSided;
        CasterFacing expected;
    } const cases[] = {
        {"towards", up, false, false, CasterFacing::AsIs},
        {"away, two-sided", down, false, false, CasterFacing::Reversed},
        {"away, one-sided", down, false, true, CasterFacing::Skipped},
        {"away but reversed", down, true, true, CasterFacing::AsIs},
        {"towards but reversed, one-sided", up, true, true, CasterFacing::Skipped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(casterFacing(up, c.normal, c.reversed, c.oneSided), c.expected) << c.name;
}

TEST(ShadowCaster, TheSceneCubeIsAtLeast64000) {
    float small[8][3];
    float large[8][3];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            // Bit k of i picks the high or low side on axis k, so i = 0 to 7 visits each corner of
            // the box once.
            small[i][k] = (i >> k & 1) != 0 ? 10.0f : -10.0f;
            large[i][k] = (i >> k & 1) != 0 ? 1e5f : 0.0f;
        }
    // The small box lies well inside the minimum and gets 64000. For the large one the extent is
    // the distance of its farthest corner from the origin, sqrt(3) * 1e5 or about 173205, and not
    // its largest coordinate of 1e5.
    EXPECT_FLOAT_EQ(shadowExtent(small), 64000.0f);
    EXPECT_FLOAT_EQ(shadowExtent(large), 1e5f * std::sqrt(3.0f));
}

TEST(ShadowCaster, BackFacesAndCompactedDescriptions) {
    const float n[3] = {0, 0, 1};
    const float ahead[3] = {0, 0, 10};
    const float behind[3] = {0, 0, -10};
    // With the flag set, the sign of the normal times the position decides: 10 faces away, -10
    // does not. With the flag clear the position plays no part, so the same point behind the eye
    // gives the opposite answer.
    EXPECT_TRUE(facesAwayFromEye(n, ahead, true));
    EXPECT_FALSE(facesAwayFromEye(n, behind, true));
    EXPECT_TRUE(facesAwayFromEye(n, behind, false));
    // The used descriptions 1, 3 and 5 become 0, 1 and 2 in ascending order of their old numbers,
    // not in order of appearance, which would have made 3 the first. The indices are rewritten in
    // place, and map takes old numbers to new ones, with -1 for those not used.
    int32_t indices[4] = {3, 1, 3, 5};
    int32_t map[6];
    EXPECT_EQ(compactDescriptions(indices, 4, 6, map), 3);
    EXPECT_EQ((std::array<int32_t, 4>{indices[0], indices[1], indices[2], indices[3]}),
              (std::array<int32_t, 4>{1, 0, 1, 2}));
    EXPECT_EQ(map[0], -1);
    EXPECT_EQ(map[5], 2);
    // With six descriptions the valid numbers are 0 to 5, so 6 is the first one that must be
    // refused.
    int32_t outside[1] = {6};
    EXPECT_EQ(compactDescriptions(outside, 1, 6, map), -1);
}

} // namespace

namespace {

// A point light: the direction from the point towards it, unnormalised.
ZvStatus towardsPoint(void* data, const float* p, float* l) {
    // Unlike fixedDirection this gives each corner its own direction, with the distance to the
    // light as its length. Code that takes directions from it must not count on unit vectors.
    const float* light = static_cast<const float*>(data);
    for (int k = 0; k < 3; ++k)
        l[k] = light[k] - p[k];
    return 0;
}

// A triangle at z = 10 seen from the eye at the origin, near plane z = 1.
const float kTriangle[9] = {-1, -1, 10, 1, -1, 10, 0, 1, 10};

TEST(ShadowNearCap, ALightBeyondTheCasterCapsTheVolumeOnTheNearPlane) {
    float light[3] = {0, 0, 20};
    float cap[3 * 12], normal[3];
    int32_t made = 0;
    ASSERT_EQ(nearPlaneCap(kTriangle, 3, towardsPoint, light, 1.0f, 64000.0f, false, cap, 12, &made,
                           normal),
              0);
    ASSERT_EQ(made, 3);
    // From the light at z = 20 through z = 10 to z = 1: 19/10 times as wide.
    const float expected[9] = {-1.9f, -1.9f, 1, 1.9f, -1.9f, 1, 0, 1.9f, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(cap[i], expected[i], 1e-4f) << i;
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 0.0f);
    // The cap is a triangle 3.8 wide and 3.8 high, so the unnormalised normal has length 14.44.
    // fabs leaves the winding of the cap open.
    EXPECT_NEAR(std::fabs(normal[2]), 2.0f * 0.5f * 3.8f * 3.8f, 1e-3f); // twice the area
    // The forward pass keeps nothing of a polygon beyond the near plane.
    ASSERT_EQ(nearPlaneCap(kTriangle, 3, towardsPoint, light, 1.0f, 64000.0f, true, cap, 12, &made,
                           normal),
              0);
    EXPECT_EQ(made, 0);
}

TEST(ShadowNearCap, ALightOnTheEyesSideGivesNoCap) {
    // The light is between the eye and the triangle at z = 10, so the shadow runs on to larger z
    // and cannot come back to the near plane at z = 1.
    float light[3] = {0, 0, 5};
    float cap[3 * 12], normal[3];
    // Starts at a value that no correct answer has, so the first pass also proves that the count
    // is written when there is no cap.
    int32_t made = 7;
    for (bool forward : {false, true}) {
        ASSERT_EQ(nearPlaneCap(kTriangle, 3, towardsPoint, light, 1.0f, 64000.0f, forward, cap, 12,
                               &made, normal),
                  0);
        EXPECT_EQ(made, 0) << forward;
    }
}

// A light level with part of the polygon: only the near edge (z = 10) is
// carried, to y = -5.5, and the cap goes on beside it from the sides'
// bisected points, which run out along the carried side towards the far
// edge, away from the light: the cap does not fold over.
TEST(ShadowNearCap, APartlyCarriedPolygonIsClosedByBisection) {
    const float quad[12] = {-1, -1, 10, 1, -1, 10, 1, 1, 14, -1, 1, 14};
    // Seen from z = 12, a corner at z = 10 is carried to z = 1 with the factor (12 - 1) / (12 -
    // 10) = 5.5. The corners at z = 14 lie beyond the light, so their shadow runs away from the
    // near plane and they give no cap point.
    float light[3] = {0, 0, 12};
    float cap[3 * 16], normal[3];
    int32_t made = 0;
    ASSERT_EQ(
        nearPlaneCap(quad, 4, towardsPoint, light, 1.0f, 64000.0f, false, cap, 16, &made, normal),
        0);
    // Two carried corners plus one bisected point on each of the two sides that cross the light's
    // level.
    ASSERT_EQ(made, 4);
    for (int32_t k = 0; k < made; ++k) {
        // z is compared exactly, as the points must lie on the plane itself. The finiteness check
        // matters because a bisected point close to the light's level has an almost flat direction
        // and is thrown very far out.
        EXPECT_EQ(cap[3 * k + 2], 1.0f);
        EXPECT_TRUE(std::isfinite(cap[3 * k]) && std::isfinite(cap[3 * k + 1]));
    }
    // (-5.5, -5.5), (5.5, -5.5), then the bisected point of the right side
    // further right and that of the left side further left.
    EXPECT_NEAR(cap[0], -5.5f, 1e-4f);
    EXPECT_NEAR(cap[1], -5.5f, 1e-4f);
    EXPECT_NEAR(cap[3], 5.5f, 1e-4f);
    EXPECT_GT(cap[6], 5.5f);
    EXPECT_LT(cap[9], -5.5f);
    // At a fraction t along a side, y is 2t - 1 and the factor is 11 / (2 - 4t), so the projected
    // y is -5.5 for any t below one half while x grows without limit. The bound of -5.0 leaves
    // room for rounding.
    for (int32_t k = 2; k < 4; ++k)
        EXPECT_LT(cap[3 * k + 1], -5.0f) << k;
}

// A direction without a z part never meets the plane, and dividing by it would give no usable
// distance. The result must still lie exactly on z = 1 and far out on the side the direction
// points to.
TEST(ShadowNearCap, ProjectionAlongAFlatDirectionGoesFarOut) {
    const float p[3] = {1, 2, 5};
    const float flat[3] = {1, 0, 0};
    float out[3];
    projectToPlane(p, flat, 1.0f, out);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_GT(out[0], 1e14f);
}

} // namespace

namespace {

// Shadow colours by surface index: 0 and 2 opaque, 1 and 3 translucent.
ZvStatus colourOf(void*, int32_t surface, float* rgba) {
    // surface indexes the table without a range check, so it must be 0 to 3. The test with index 4
    // relies on the list refusing that index before it asks for a colour.
    const float colours[4][4] = {
        {0.1f, 0.1f, 0.1f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.5f}, {0, 0, 0, 1.0f}, {1, 1, 1, 0.25f}};
    std::memcpy(rgba, colours[surface], sizeof colours[surface]);
    return 0;
}

// The list starts empty and grows through the shadowDescs calls of each test. It is released
// before the base tear-down runs.
class ShadowDescListTest : public CountedMemoryTest {
  protected:
    void TearDown() override {
        freeShadowDescs(&list_);
        CountedMemoryTest::TearDown();
    }
    // Wraps the C string so that EXPECT_EQ compares characters and not pointers.
    std::string text(int32_t i) const { return list_.texts[i]; }
    ShadowDescList list_{};
};

TEST_F(ShadowDescListTest, AnOpaqueAndATranslucentCasterGiveTwoPairs) {
    // The translucent surface 1 keeps its own colour and alpha, while the opaque surface 0 gets a
    // uniform grey of 0.5 with alpha 1 in place of its 0.1. Each colour yields two neighbouring
    // entries, backface 0 and then 1, and shadowDescIndex returns the first of the two.
    const int32_t casters[2] = {1, 0};
    ASSERT_EQ(shadowDescsFirstLight(&list_, casters, 2, 4, colourOf, nullptr, 0), 0);
    ASSERT_EQ(list_.count, 4);
    EXPECT_EQ(text(0), "shadow color=0.200000,0.400000,0.600000,0.500000 light=0 backface=0");
    EXPECT_EQ(text(1), "shadow color=0.200000,0.400000,0.600000,0.500000 light=0 backface=1");
    EXPECT_EQ(text(2), "shadow color=0.500000,0.500000,0.500000,1.000000 light=0 backface=0");
    EXPECT_EQ(text(3), "shadow color=0.500000,0.500000,0.500000,1.000000 light=0 backface=1");
    EXPECT_EQ(shadowDescIndex(&list_, 1, 0), 0);
    EXPECT_EQ(shadowDescIndex(&list_, 0, 0), 2);
    EXPECT_EQ(shadowDescIndex(&list_, 3, 0), -1); // no caster uses it
}

TEST_F(ShadowDescListTest, TwoOpaqueCastersShareTheGreyPair) {
    // Surface 2 appears twice, and surfaces 0 and 2 have different colours but are both opaque.
    // Neither fact adds a pair, because every opaque caster here maps to the same grey.
    const int32_t casters[3] = {2, 0, 2};
    ASSERT_EQ(shadowDescsFirstLight(&list_, casters, 3, 4, colourOf, nullptr, 0), 0);
    EXPECT_EQ(list_.count, 2);
    EXPECT_EQ(shadowDescIndex(&list_, 0, 0), shadowDescIndex(&list_, 2, 0));
}

TEST_F(ShadowDescListTest, AnotherLightRepeatsThePairsWithItsIndex) {
    const int32_t casters[3] = {3, 0, 1};
    ASSERT_EQ(shadowDescsFirstLight(&list_, casters, 3, 4, colourOf, nullptr, 2), 0);
    ASSERT_EQ(shadowDescsNextLight(&list_, 5), 0);
    ASSERT_EQ(list_.count, 12);
    // Three surfaces with distinct shadow colours give 6 entries per light, so entry i + 6 is
    // entry i again for the second light.
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(descLight(list_.texts[i]), 2) << i;
        EXPECT_EQ(descLight(list_.texts[i + 6]), 5) << i;
        EXPECT_EQ(descBackface(list_.texts[i + 6]), i % 2) << i;
        // The first 40 characters are "shadow color=" with 13 and three values of 8 digits and a
        // comma with 27. They cover red, green and blue and stop short of the alpha and the light
        // number, which differs.
        EXPECT_EQ(text(i).substr(0, 40), text(i + 6).substr(0, 40)) << i; // same colour
    }
    // The last argument is the light's place in the order of adding, not its number 5. Surface 3
    // comes first among the casters, yet its pair starts at 2, so the pairs do not follow the
    // order of the casters.
    EXPECT_EQ(shadowDescIndex(&list_, 3, 1), 6 + 2);
}

TEST_F(ShadowDescListTest, AnEmptySurfaceListAndABadIndexAreRefused) {
    // With four surfaces the valid indices end at 3. An empty surface list has an error code of
    // its own, and after both refusals the list must hold no entries.
    const int32_t casters[1] = {4};
    EXPECT_EQ(shadowDescsFirstLight(&list_, casters, 1, 0, colourOf, nullptr, 0),
              SHADOW_NO_SURFACES);
    EXPECT_EQ(shadowDescsFirstLight(&list_, casters, 1, 4, colourOf, nullptr, 0), INVALID_ARGUMENT);
    EXPECT_EQ(list_.count, 0);
}

} // namespace
