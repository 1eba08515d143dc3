#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/qlowin.h"

// The reference generator's sequence from seed 1, so callers that depend on
// the draws see the same numbers on every host.
TEST(CrtRand, SeedOneGivesTheReferenceSequenceAndRestarts) {
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    crt::srand(1);
    for (int value : expected) {
        EXPECT_EQ(crt::rand(), value);
    }
    crt::srand(1);
    EXPECT_EQ(crt::rand(), expected[0]);
}

TEST(CrtRand, StaysInFifteenBitsAndLeavesLibcAlone) {
    ::srand(5);
    const int libc_first = ::rand();
    ::srand(5);
    crt::srand(0xFFFFFFFFu);
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int value = crt::rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, crt::kRandMax);
        highest = value > highest ? value : highest;
    }
    EXPECT_GT(highest, 32000);
    EXPECT_EQ(::rand(), libc_first);
}
