// The numeric values of the codes the procedure module answers first, pinned once here;
// every other test names statuses. The values are part of the interface:
// applications compare status words with numbers.
#include <gtest/gtest.h>

#include "renderer/system/ZvStatus.h"

namespace {

struct PinnedStatus {
    const char* name;
    ZvStatus status;
    ZvStatus value;
};

TEST(ProcStatusValues, CodesOfTheProcedures) {
    const PinnedStatus cases[] = {
        {"UNKNOWN_SHADER", UNKNOWN_SHADER, 94},
        {"LINK_FAILURE", LINK_FAILURE, 120},
        {"BAD_ATTR_OFFSET", BAD_ATTR_OFFSET, 121},
        {"RETURN_TYPE_MISMATCH", RETURN_TYPE_MISMATCH, 124},
    };
    for (const PinnedStatus& c : cases)
        EXPECT_EQ(c.status, c.value) << c.name;
}

} // namespace
