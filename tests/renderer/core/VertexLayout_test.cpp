// Vertex layouts, per-sample offsets, the need mask, preshading and tangents.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/core/ComputeTangents.h"
#include "renderer/core/Preshade.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

using ComputeTangents = CountedMemoryTest;
using Preshade = CountedMemoryTest;
using VertexLayout = CountedMemoryTest;

TEST_F(VertexLayout, FloatsPerLayout) {
    const struct {
        int32_t layout, floats;
    } cases[] = {
        {0x0, 3},  {0x1, 6},  {0x3, 8},   {0x7, 11}, {0x8, 9},
        {0x10, 3}, {0x20, 7}, {0x3F, 21}, {0x2, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cntPLVrtVars(c.layout), c.floats) << std::hex << c.layout;
}

TEST_F(VertexLayout, VarIndexFollowsTheRecordOrder) {
    const struct {
        int32_t flags, attribute, index;
    } cases[] = {
        {0x2000 | 0x10000, 0x10000, 6},
        {0x2000 | 0x8000 | 0x10000, 0x10000, 7},
        {0x2000 | 0x4000 | 0x8000, 0x8000, 9},
        {0x10000 | 0x20000, 0x20000, 5},
        {0x80000 | 0x40000, 0x40000, 9}, // the tangent pair comes before the four-vector
        {0x80000 | 0x40000, 0x80000, 3},
        {0x2000, 0x2000, 3},
        {0x2000 | 0x10000, 0x1000, 0}, // the position
        {0x2000 | 0x10000, 0, 8},      // no attribute: the record size
        {0x3F000 | 0x80000 | 0x40000, 0, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varIndex(c.flags, c.attribute), c.index)
            << std::hex << c.flags << " " << c.attribute;
}

TEST_F(VertexLayout, VarMaskDropsWhatTheLayoutCannotSupply) {
    const struct {
        int32_t layout, fpv, needs, kept, floats;
    } cases[] = {
        {PL_NORMAL, 6, VAR_NORMAL | VAR_UV, VAR_NORMAL, 6},
        {PL_UV, 5, VAR_UV | VAR_TANGENTS, VAR_UV | VAR_TANGENTS, 11},
        {0, 3, VAR_UV | VAR_COLOR | VAR_TANGENTS | VAR_FOURVEC, 0, 3},
        {PL_TANGENTS, 9, VAR_TANGENTS, VAR_TANGENTS, 9},
        {PL_COLOR | PL_FOURVEC, 10, VAR_COLOR | VAR_FOURVEC | VAR_NDOTV,
         VAR_COLOR | VAR_FOURVEC | VAR_NDOTV, 11},
        {PL_NORMAL, 8, VAR_NORMAL, VAR_NORMAL, 8}, // two extra floats behind
        {PL_NORMAL, 4, VAR_NORMAL, VAR_NORMAL, 6}, // fewer floats than the layout: no extras
    };
    for (const auto& c : cases) {
        int32_t needs = c.needs;
        EXPECT_EQ(getVarMask(c.layout, c.fpv, &needs), c.floats) << c.layout;
        EXPECT_EQ(needs, c.kept) << c.layout;
    }
    // Every set of record attributes sizes its record as the offsets count
    // it, and every layout counts its extras behind its own floats.
    const int32_t everyLayout = PL_NORMAL | PL_UV | PL_COLOR | PL_TANGENTS | PL_FOURVEC;
    const int32_t attributes[] = {VAR_NORMAL, VAR_REFLECT, VAR_NDOTV,   VAR_UV,
                                  VAR_COLOR,  VAR_FOURVEC, VAR_TANGENTS};
    for (int32_t set = 0; set < 128; ++set) {
        int32_t needs = 0;
        for (int32_t b = 0; b < 7; ++b)
            if ((set >> b) & 1) needs |= attributes[b];
        const int32_t asked = needs;
        EXPECT_EQ(getVarMask(everyLayout, cntPLVrtVars(everyLayout), &needs), varIndex(asked, 0))
            << asked;
        EXPECT_EQ(needs, asked);
    }
    for (int32_t layout = 0; layout <= everyLayout; ++layout) {
        int32_t none = 0;
        EXPECT_EQ(getVarMask(layout, cntPLVrtVars(layout) + 2, &none), 5) << layout;
    }
}

TEST_F(Preshade, OrthographicFacingNormal) {
    const float vertex[6] = {1, 2, 3, 0, 0, -1};
    const int32_t needs = VAR_NORMAL | VAR_REFLECT | VAR_NDOTV;
    float record[10];
    preshade(vertex, record, needs, 6, PL_NORMAL, PROJ_ORTHOGRAPHIC);
    EXPECT_EQ(record[0], 1.0f);
    EXPECT_EQ(record[5], -1.0f);
    EXPECT_EQ(record[6], 0.0f);
    EXPECT_EQ(record[7], 0.0f);
    EXPECT_EQ(record[8], -1.0f); // R = 2 (N.V) N - V
    EXPECT_EQ(record[9], 1.0f);  // N.V
}

TEST_F(Preshade, PerspectiveViewVectorAndBackFacingNormal) {
    // The point (3, 0, 4) sees the eye along -(0.6, 0, 0.8).
    const float toward[6] = {3, 0, 4, -0.6f, 0, -0.8f};
    float record[7];
    preshade(toward, record, VAR_REFLECT | VAR_NDOTV, 6, PL_NORMAL, PROJ_PERSPECTIVE);
    EXPECT_FLOAT_EQ(record[6], 1.0f);
    EXPECT_FLOAT_EQ(record[3], -0.6f);
    EXPECT_FLOAT_EQ(record[5], -0.8f);
    // A normal turned away: N.V is negative and R is -V.
    const float away[6] = {3, 0, 4, 0.6f, 0, 0.8f};
    preshade(away, record, VAR_REFLECT | VAR_NDOTV, 6, PL_NORMAL, PROJ_PERSPECTIVE);
    EXPECT_FLOAT_EQ(record[6], -1.0f);
    EXPECT_FLOAT_EQ(record[3], 0.6f);
    EXPECT_FLOAT_EQ(record[5], 0.8f);
    // A point at the eye has no view direction.
    const float atEye[6] = {1e-16f, 0, -1e-16f, 0, 0, -1};
    preshade(atEye, record, VAR_NDOTV, 6, PL_NORMAL, PROJ_PERSPECTIVE);
    EXPECT_EQ(record[3], 0.0f);
}

TEST_F(Preshade, CopiesNeededSkipsUnneededAndFillsMissing) {
    // Position, normal, uv, colour, then two extras.
    const float vertex[13] = {1, 2, 3, 0, 1, 0, 0.25f, 0.5f, 7, 8, 9, 41, 42};
    const int32_t layout = PL_NORMAL | PL_UV | PL_COLOR;
    const int32_t needs = VAR_UV | VAR_TANGENTS;
    std::vector<float> record(varIndex(needs, 0) + 2, -5.0f);
    preshade(vertex, record.data(), needs, 13, layout, PROJ_ORTHOGRAPHIC);
    const std::vector<float> expected = {1, 2, 3, 0.25f, 0.5f, 0, 0, 0, 0, 0, 0, 41, 42};
    EXPECT_EQ(record, expected);
    // Needing nothing keeps the position and the extras behind the layout.
    std::vector<float> bareRecord(5, -5.0f);
    preshade(vertex, bareRecord.data(), 0, 13, layout, PROJ_PERSPECTIVE);
    EXPECT_EQ(bareRecord, (std::vector<float>{1, 2, 3, 41, 42}));
    // A needed normal the layout lacks is left as zeros for the caller.
    const float bare[3] = {4, 5, 6};
    float r[7] = {9, 9, 9, 9, 9, 9, 9};
    preshade(bare, r, VAR_NORMAL | VAR_NDOTV, 3, 0, PROJ_ORTHOGRAPHIC);
    EXPECT_EQ(r[3], 0.0f);
    EXPECT_EQ(r[5], 0.0f);
    EXPECT_EQ(r[6], 0.0f);
}

// Per-sample records of position, normal, uv and tangent pair.
constexpr int32_t kTangentFlags = VAR_NORMAL | VAR_UV | VAR_TANGENTS;

std::vector<float> sample(float x, float y, float z, float u, float v) {
    return {x, y, z, 0, 0, 1, u, v, 0, 0, 0, 0, 0, 0};
}

void expectVec(const float* v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v[0], x, 1e-5f) << what;
    EXPECT_NEAR(v[1], y, 1e-5f) << what;
    EXPECT_NEAR(v[2], z, 1e-5f) << what;
}

TEST_F(ComputeTangents, FromIndependentTextureEdges) {
    // uv = (x, y) in the plane z = 0: Tu = x, Tv = y; the pair is N x each.
    auto a = sample(1, 0, 0, 1, 0), b = sample(0, 0, 0, 0, 0), c = sample(0, 1, 0, 0, 1);
    computeTangents(a.data(), b.data(), c.data(), kTangentFlags);
    expectVec(&b[8], 0, 1, 0, "first");
    expectVec(&b[11], -1, 0, 0, "second");
    // Scaled texture coordinates give the same unit pair.
    a = sample(1, 0, 0, 4, 0), c = sample(0, 1, 0, 0, 0.5f);
    computeTangents(a.data(), b.data(), c.data(), kTangentFlags);
    expectVec(&b[8], 0, 1, 0, "first, scaled");
}

TEST_F(ComputeTangents, FallBacks) {
    // u varies along the edge to c only, v nowhere: Tu from c, Tv = N x Tu.
    auto a = sample(0, 1, 0, 0, 0), b = sample(0, 0, 0, 0, 0), c = sample(1, 0, 0, 2, 0);
    computeTangents(a.data(), b.data(), c.data(), kTangentFlags);
    expectVec(&b[8], 0, 1, 0, "u from c");
    expectVec(&b[11], -1, 0, 0, "v made from N");
    // v alone along the edge to a: Tv from a, Tu = Tv x N.
    a = sample(0, 1, 0, 0, 1), c = sample(1, 0, 0, 0, 0);
    computeTangents(a.data(), b.data(), c.data(), kTangentFlags);
    expectVec(&b[11], -1, 0, 0, "v from a");
    expectVec(&b[8], 0, 1, 0, "u made from N");
    // No texture variation at all: a unit pair perpendicular to N.
    a = sample(0, 1, 0, 0, 0), c = sample(1, 0, 0, 0, 0);
    computeTangents(a.data(), b.data(), c.data(), kTangentFlags);
    for (const float* t : {&b[8], &b[11]}) {
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-5f);
        EXPECT_NEAR(t[2], 0.0f, 1e-6f);
    }
    // A record without a tangent pair is left alone.
    auto d = sample(0, 0, 0, 0, 0);
    const auto before = d;
    computeTangents(a.data(), d.data(), c.data(), VAR_NORMAL | VAR_UV);
    EXPECT_EQ(d, before);
}

// Without texture variation the pair is a unit pair perpendicular to N for
// every direction of N, those along the negative axes included.
TEST_F(ComputeTangents, UntexturedPairIsPerpendicularForEveryNormal) {
    const float normals[][3] = {
        {0, 0, 1},  {1, 0, 0},        {-1, 0, 0},       {0, 1, 0},         {0, -1, 0},
        {0, 0, -1}, {0.6f, -0.8f, 0}, {-0.8f, 0.6f, 0}, {-0.6f, -0.8f, 0}, {-0.48f, -0.6f, -0.64f}};
    for (const auto& n : normals) {
        auto a = sample(0, 1, 0, 0, 0), b = sample(0, 0, 0, 0, 0), c = sample(1, 0, 0, 0, 0);
        for (auto* r : {&a, &b, &c})
            std::copy(n, n + 3, r->begin() + 3);
        computeTangents(a.data(), b.data(), c.data(), kTangentFlags);
        for (const float* t : {&b[8], &b[11]}) {
            EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-5f)
                << n[0] << " " << n[1] << " " << n[2];
            EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0f, 1e-5f)
                << n[0] << " " << n[1] << " " << n[2];
        }
    }
}

} // namespace
