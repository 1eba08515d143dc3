// The bucket of a 16.16 y: the line at or below it, down to the lowest y.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "renderer/scanline/YSort.h"

TEST(YSortBucket, BucketsOfFixedPointYs) {
    struct Case {
        const char* name;
        int32_t y;
        int32_t bucket;
    };
    const Case cases[] = {
        {"zero", 0, 0},
        {"just above zero", 1, 0},
        {"line 1 exactly", 0x10000, 0},
        {"just above line 1", 0x10001, 1},
        {"just below zero", -1, -1},
        {"the lowest y, a whole line", std::numeric_limits<int32_t>::min(), -32769},
        {"the highest y", std::numeric_limits<int32_t>::max(), 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bucketOfY(c.y), c.bucket) << c.name;
}
