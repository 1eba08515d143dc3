// The numeric values of the guide library's statuses, pinned once here;
// every other test names them. Hosts compare the answers with these numbers.
#include <gtest/gtest.h>

#include "korvor20.h"

namespace {

TEST(GuideStatusValues, GuideStatuses) {
    struct Case {
        const char* name;
        unsigned status;
        unsigned value;
    };
    const Case cases[] = {
        {"KORVORT_OK", KORVORT_OK, 0x0000},
        {"KORVORT_SUPPRESSED", KORVORT_SUPPRESSED, 0x0001},
        {"KORVORT_NO_SHARED_MEMORY", KORVORT_NO_SHARED_MEMORY, 0xFFFE},
        {"KORVORT_FAILED", KORVORT_FAILED, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.value) << c.name;
}

} // namespace
