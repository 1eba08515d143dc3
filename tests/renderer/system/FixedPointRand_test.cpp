// Fixed-point multiplication and the 16-bit generator.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/system/FixedPoint.h"
#include "renderer/system/OurRand.h"

namespace {

TEST(MulFix1616, TruncatesTowardZero) {
    struct Case {
        int32_t a, b, product;
    } cases[] = {
        {98304, 131072, 196608},
        {-1, 1, 0},
        {1, -1, 0},
        {-98304, 65536, -98304},
        {-3, 65537, -3},
        {65536, 65536, 65536},
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MAX, INT32_MIN},
        {0x7FFF0000, 0x10000, 0x7FFF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mulFix1616(c.a, c.b), c.product) << c.a << " " << c.b;
}

TEST(OurRand, SequenceFromZero) {
    uint16_t state = 1234;
    ourSRand(&state, 0);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i)
        got.push_back(ourRand(&state));
    EXPECT_EQ(got, (std::vector<int>{64743, 52276, 20863, 39794, 60942}));
    EXPECT_EQ(state, 60942);
}

// Every state steps as the defining formula says.
TEST(OurRand, EveryStateFollowsTheFormula) {
    for (uint32_t x = 0; x < 65536; ++x) {
        const uint32_t next = (65535u - x) * 397u % 65537u;
        uint16_t state = static_cast<uint16_t>(x);
        const uint16_t answer = ourRand(&state);
        ASSERT_EQ(answer, next == 65536u ? 0u : next) << x;
        ASSERT_EQ(state, answer) << x;
    }
}

// Skipping k draws lands where k draws do, from every state, including the
// walks that pass the value kept as 0.
TEST(OurRand, SkipLandsWhereTheDrawsDo) {
    for (uint32_t x = 0; x < 65536; ++x) {
        uint16_t drawn = static_cast<uint16_t>(x);
        for (int32_t k = 0; k <= 20; ++k) {
            uint16_t skipped = static_cast<uint16_t>(x);
            ourRandSkip(&skipped, k);
            ASSERT_EQ(skipped, drawn) << x << " " << k;
            ourRand(&drawn);
        }
    }
    uint16_t state = 77;
    ourRandSkip(&state, -3);
    EXPECT_EQ(state, 77);
}

// The one state whose next value would be 65536 gives 0 instead.
TEST(OurRand, Keeps65536AsZero) {
    int wraps = 0;
    for (uint32_t x = 0; x < 65536; ++x) {
        if ((65535u - x) * 397u % 65537u != 65536u) continue;
        uint16_t state = static_cast<uint16_t>(x);
        EXPECT_EQ(ourRand(&state), 0);
        EXPECT_EQ(state, 0);
        ++wraps;
    }
    EXPECT_EQ(wraps, 1);
}

} // namespace
