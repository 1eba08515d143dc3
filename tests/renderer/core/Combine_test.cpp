// The compositing procedures of the renderer record.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/core/Combine.h"

namespace {

struct OverCase {
    const char* name;
    void (*proc)(const float*, const float*, float*);
    float front[4];
    float back[4];
    float expected[4];
};

// Front (0.4, 0.2, 0.1) at the given alpha over back (0.2, 0.6, 0.8).
const OverCase kOverCases[] = {
    // The additive back: k = (1 - 0.5) x 0.5, alpha stays the front's.
    {"scaledAdditiveBack",
     combineOverScaled,
     {0.4f, 0.2f, 0.1f, 0.5f},
     {0.2f, 0.2f, 0.2f, -0.5f},
     {0.4f + 0.25f * 0.2f, 0.2f + 0.25f * 0.2f, 0.1f + 0.25f * 0.2f, 0.5f}},
    {"scaledOpaqueBack",
     combineOverScaled,
     {0.4f, 0.2f, 0.1f, 0.5f},
     {0.2f, 0.6f, 0.8f, 1.0f},
     {0.5f, 0.5f, 0.5f, 1.0f}},
    // -0 is not negative: its magnitude 0 scales the back away, alpha by the rule.
    {"scaledNegativeZeroBack",
     combineOverScaled,
     {0.4f, 0.2f, 0.1f, 0.5f},
     {0.2f, 0.6f, 0.8f, -0.0f},
     {0.4f, 0.2f, 0.1f, 0.5f}},
    {"scaledOpaqueFrontWins",
     combineOverScaled,
     {0.4f, 0.2f, 0.1f, 1.0f},
     {0.2f, 0.6f, 0.8f, 0.3f},
     {0.4f, 0.2f, 0.1f, 1.0f}},
    // A negative front alpha counts as below 1: k = 2 x 1.
    {"scaledNegativeFront",
     combineOverScaled,
     {0.4f, 0.2f, 0.1f, -1.0f},
     {0.2f, 0.6f, 0.8f, 1.0f},
     {0.8f, 1.4f, 1.7f, 1.0f}},
    // -0 is below 1 by the bit test: the whole back shows, scaled by its alpha.
    {"scaledNegativeZeroFront",
     combineOverScaled,
     {0.4f, 0.2f, 0.1f, -0.0f},
     {0.2f, 0.6f, 0.8f, 0.5f},
     {0.5f, 0.5f, 0.5f, 0.5f}},
    {"overHalf",
     combineOver,
     {0.4f, 0.2f, 0.1f, 0.5f},
     {0.2f, 0.6f, 0.8f, 0.5f},
     {0.5f, 0.5f, 0.5f, 0.75f}},
    // Plain over has no shortcut and no additive rule.
    {"overNegativeBack",
     combineOver,
     {0.4f, 0.2f, 0.1f, 0.5f},
     {0.2f, 0.6f, 0.8f, -0.5f},
     {0.5f, 0.5f, 0.5f, 0.25f}},
    {"overOpaqueFront",
     combineOver,
     {0.4f, 0.2f, 0.1f, 1.0f},
     {0.2f, 0.6f, 0.8f, 0.3f},
     {0.4f, 0.2f, 0.1f, 1.0f}},
    {"overNegativeZeroBack",
     combineOver,
     {0.4f, 0.2f, 0.1f, 0.5f},
     {0.2f, 0.6f, 0.8f, -0.0f},
     {0.5f, 0.5f, 0.5f, 0.5f}},
    {"overNegativeFront",
     combineOver,
     {0.4f, 0.2f, 0.1f, -1.0f},
     {0.2f, 0.6f, 0.8f, 1.0f},
     {0.8f, 1.4f, 1.7f, 1.0f}},
};

class OverTable : public ::testing::TestWithParam<OverCase> {};

TEST_P(OverTable, GivesTheRuleResult) {
    const OverCase& c = GetParam();
    float result[4] = {9, 9, 9, 9};
    c.proc(c.front, c.back, result);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(result[i], c.expected[i], 1e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P(Combine, OverTable, ::testing::ValuesIn(kOverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The filter forms: rgba, then the filter colour. Front (0.4, 0.2, 0.1) with
// the given alpha and filter over back (0.2, 0.6, 0.8) with filter 0.4; the
// result starts as 9 everywhere, so a filter left alone stays 9.
struct FilterCase {
    const char* name;
    void (*proc)(const float*, const float*, float*);
    float front[7];
    float back[7];
    float expected[7];
};

const FilterCase kFilterCases[] = {
    // -0 is not negative: its magnitude 0 scales the back away; it counts as
    // below 1, so the filters multiply.
    {"scaledNegativeZeroBack",
     combineFilterScaled,
     {0.4f, 0.2f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f},
     {0.2f, 0.6f, 0.8f, -0.0f, 0.4f, 0.4f, 0.4f},
     {0.4f, 0.2f, 0.1f, 0.5f, 0.2f, 0.2f, 0.2f}},
    // A -0 front is below 1 by the bit test: k = 1 x 0.5.
    {"scaledNegativeZeroFront",
     combineFilterScaled,
     {0.4f, 0.2f, 0.1f, -0.0f, 0.5f, 1.0f, 0.0f},
     {0.2f, 0.6f, 0.8f, 0.5f, 0.4f, 0.4f, 0.4f},
     {0.45f, 0.5f, 0.1f, 0.5f, 0.2f, 0.4f, 0.0f}},
    // A negative front: k = 2; an opaque back leaves the filter alone.
    {"scaledNegativeFrontOpaqueBack",
     combineFilterScaled,
     {0.4f, 0.2f, 0.1f, -1.0f, 0.5f, 0.5f, 0.5f},
     {0.2f, 0.6f, 0.8f, 1.0f, 0.4f, 0.4f, 0.4f},
     {0.6f, 0.8f, 0.9f, 1.0f, 9.0f, 9.0f, 9.0f}},
    {"overNegativeBack",
     combineFilterOver,
     {0.4f, 0.2f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f},
     {0.2f, 0.6f, 0.8f, -0.5f, 0.4f, 0.4f, 0.4f},
     {0.45f, 0.35f, 0.3f, 0.25f, 0.2f, 0.2f, 0.2f}},
    {"overNegativeZeroBack",
     combineFilterOver,
     {0.4f, 0.2f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f},
     {0.2f, 0.6f, 0.8f, -0.0f, 0.4f, 0.4f, 0.4f},
     {0.45f, 0.35f, 0.3f, 0.5f, 0.2f, 0.2f, 0.2f}},
    // Filter-over has no opaque-front shortcut: the filters still multiply.
    {"overOpaqueFront",
     combineFilterOver,
     {0.4f, 0.2f, 0.1f, 1.0f, 0.5f, 0.5f, 0.5f},
     {0.2f, 0.6f, 0.8f, 0.5f, 0.4f, 0.4f, 0.4f},
     {0.4f, 0.2f, 0.1f, 1.0f, 0.2f, 0.2f, 0.2f}},
    {"overNegativeFront",
     combineFilterOver,
     {0.4f, 0.2f, 0.1f, -1.0f, 0.5f, 0.5f, 0.5f},
     {0.2f, 0.6f, 0.8f, 0.5f, 0.4f, 0.4f, 0.4f},
     {0.6f, 0.8f, 0.9f, 0.0f, 0.2f, 0.2f, 0.2f}},
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, GivesTheRuleResult) {
    const FilterCase& c = GetParam();
    float result[7] = {9, 9, 9, 9, 9, 9, 9};
    c.proc(c.front, c.back, result);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(result[i], c.expected[i], 1e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P(Combine, FilterTable, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CombineTest, OverScaledExampleIsExact) {
    const float front[4] = {0.3f, 0.1f, 0.7f, 0.5f};
    const float back[4] = {0.2f, 0.2f, 0.2f, -0.5f};
    float result[4];
    combineOverScaled(front, back, result);
    EXPECT_EQ(result[3], 0.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(result[i], front[i] + 0.25f * back[i]);
}

TEST(CombineTest, FilterFormsSeeTheBackThroughTheFrontFilter) {
    const float front[7] = {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 1.0f, 0.0f};
    const float back[7] = {0.4f, 0.4f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f};
    float scaled[7] = {7, 7, 7, 7, 7, 7, 7};
    combineFilterScaled(front, back, scaled);
    // k = 0.5 x 0.5; rgb = filter x back x k + front.
    EXPECT_FLOAT_EQ(scaled[0], 0.5f * 0.4f * 0.25f + 0.1f);
    EXPECT_FLOAT_EQ(scaled[1], 1.0f * 0.4f * 0.25f + 0.1f);
    EXPECT_FLOAT_EQ(scaled[2], 0.1f);
    EXPECT_FLOAT_EQ(scaled[3], 0.75f);
    EXPECT_FLOAT_EQ(scaled[4], 0.25f);
    EXPECT_FLOAT_EQ(scaled[5], 0.5f);
    EXPECT_FLOAT_EQ(scaled[6], 0.0f);

    float over[7];
    combineFilterOver(front, back, over);
    EXPECT_FLOAT_EQ(over[0], 0.5f * 0.5f * 0.4f + 0.1f);
    EXPECT_FLOAT_EQ(over[3], 0.75f);
    EXPECT_FLOAT_EQ(over[5], 0.5f);
}

TEST(CombineTest, FilterScaledWithAnAdditiveBack) {
    const float front[7] = {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f};
    const float back[7] = {0.4f, 0.4f, 0.4f, -0.5f, 0.5f, 1.0f, 0.0f};
    float result[7];
    combineFilterScaled(front, back, result);
    EXPECT_FLOAT_EQ(result[0], 0.5f * 0.4f * 0.25f + 0.1f);
    EXPECT_EQ(result[3], 0.5f); // the front's alpha
    EXPECT_FLOAT_EQ(result[4], 0.25f);
    EXPECT_FLOAT_EQ(result[5], 0.5f);
    EXPECT_FLOAT_EQ(result[6], 0.0f);
    // Plain filter-over has no additive rule.
    combineFilterOver(front, back, result);
    EXPECT_FLOAT_EQ(result[3], 0.25f);
}

TEST(CombineTest, FilterIsLeftAloneBehindAnOpaqueBackOrFront) {
    const float back[7] = {0.4f, 0.4f, 0.4f, 1.0f, 0.5f, 0.5f, 0.5f};
    const float front[7] = {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.5f};
    float result[7] = {0, 0, 0, 0, 3, 3, 3};
    combineFilterScaled(front, back, result);
    EXPECT_EQ(result[4], 3.0f);
    combineFilterOver(front, back, result);
    EXPECT_EQ(result[6], 3.0f);

    const float opaque[7] = {0.1f, 0.2f, 0.3f, 1.0f, 0.5f, 0.5f, 0.5f};
    const float halfBack[7] = {0.4f, 0.4f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f};
    float won[7] = {0, 0, 0, 0, 3, 3, 3};
    combineFilterScaled(opaque, halfBack, won);
    EXPECT_EQ(won[1], 0.2f);
    EXPECT_EQ(won[3], 1.0f);
    EXPECT_EQ(won[4], 3.0f);
}

TEST(CombineTest, ResultMayBeTheFrontOrTheBack) {
    float front[4] = {0.4f, 0.2f, 0.1f, 0.5f};
    const float back[4] = {0.2f, 0.6f, 0.8f, 0.5f};
    combineOver(front, back, front);
    EXPECT_FLOAT_EQ(front[0], 0.5f);
    EXPECT_FLOAT_EQ(front[3], 0.75f);
    const float front2[4] = {0.4f, 0.2f, 0.1f, 0.5f};
    float back2[4] = {0.2f, 0.2f, 0.2f, -0.5f};
    combineOverScaled(front2, back2, back2);
    EXPECT_FLOAT_EQ(back2[0], 0.45f);
    EXPECT_EQ(back2[3], 0.5f);
}

} // namespace
