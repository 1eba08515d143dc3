// Invariant checks: live ones report both values and abort; in builds without
// checks they cost nothing and evaluate nothing.
#include <gtest/gtest.h>

#include "renderer/system/ZbCheck.h"

namespace {

#if ZB_CHECKS
TEST(ZbCheckDeathTest, ABrokenCheckNamesItsPlaceTextAndValues) {
    const int ymax = 3;
    const int y = 4;
    const float z = 0.5f;
    EXPECT_DEATH(ZB_CHECK_EQ(ymax, y),
                 "ZbCheck_test.cpp:[0-9]+: check failed: ymax == y \\(3 vs 4\\)");
    EXPECT_DEATH(ZB_CHECK_LT(z, 0.25), "check failed: z < 0.25 \\(0.5 vs 0.25\\)");
    EXPECT_DEATH(ZB_CHECK(ymax > y), "check failed: ymax > y\n");
}

TEST(ZbCheckTest, AKeptCheckEvaluatesOnce) {
    int calls = 0;
    auto next = [&] { return ++calls; };
    ZB_CHECK_EQ(next(), 1);
    ZB_CHECK_GE(next(), 2);
    EXPECT_EQ(calls, 2);
}
#else
TEST(ZbCheckTest, ChecksOffEvaluateNothing) {
    int calls = 0;
    auto next = [&] { return ++calls; };
    ZB_CHECK_EQ(next(), 0);
    ZB_CHECK(next() == 0);
    EXPECT_EQ(calls, 0);
}
#endif

} // namespace
