// The numeric values of the codes the renderer core answers first, pinned once here;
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

TEST(CoreStatusValues, CodesOfTheCore) {
    const PinnedStatus cases[] = {
        {"STUBBED_OUT", STUBBED_OUT, 6},
        {"BAD_NUM_VARS", BAD_NUM_VARS, 96},
        {"DEGENERATE_GEOMETRY", DEGENERATE_GEOMETRY, 97},
        {"SURFACE_NORMALS_REQUIRED", SURFACE_NORMALS_REQUIRED, 99},
        {"MISSING_ATTR_LIST", MISSING_ATTR_LIST, 122},
        {"NULL_DESCRIPTOR", NULL_DESCRIPTOR, 123},
        {"INVALID_VECTOR", INVALID_VECTOR, 126},
        {"INVALID_GLOBAL_AFTER", INVALID_GLOBAL_AFTER, 129},
        {"CALLBACK_MISSING", CALLBACK_MISSING, 132},
        {"STREAM_OPEN_FAILED", STREAM_OPEN_FAILED, 160},
        {"PRIM_UNKNOWN_TYPE", PRIM_UNKNOWN_TYPE, 170},
        {"PRIM_MULTIPLE_CALLS_TO_ACTIVATE", PRIM_MULTIPLE_CALLS_TO_ACTIVATE, 171},
        {"UNKNOWN_BOUND_TYPE", UNKNOWN_BOUND_TYPE, 173},
        {"UNKNOWN_RENDERER_TYPE", UNKNOWN_RENDERER_TYPE, 195},
    };
    for (const PinnedStatus& c : cases)
        EXPECT_EQ(c.status, c.value) << c.name;
}

} // namespace
