// The numeric values of the API's statuses, pinned once here; every other
// test names them. Hosts compare the answers with these numbers.
#include <gtest/gtest.h>

#include "quilo20.h"

namespace {

TEST(StatusValues, ApiStatuses) {
    struct Case {
        const char* name;
        int status;
        int value;
    };
    const Case cases[] = {
        {"QLO_OK", QLO_OK, 0},
        {"QLO_ERR_VERSION", QLO_ERR_VERSION, -1},
        {"QLO_ERR_NOT_DONE", QLO_ERR_NOT_DONE, -10},
        {"QLO_ERR_FAILED", QLO_ERR_FAILED, -10000},
        {"QLO_INTERFACE_VERSION", QLO_INTERFACE_VERSION, 204},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.value) << c.name;
}

} // namespace
