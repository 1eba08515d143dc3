// The archive's address map: lookups across growth, replacement, and keys it
// never held.
#include <gtest/gtest.h>

#include <vector>

#include "platform/classlib/PointerIndexMap.h"

namespace {
TEST(PointerIndexMap, KeepsEveryNumberThroughGrowthAndReplacement) {
    std::vector<int> objects(5000);
    PointerIndexMap map;
    EXPECT_EQ(map.Find(&objects[0]), nullptr); // no slots yet
    for (size_t i = 0; i < objects.size(); ++i)
        map.Set(&objects[i], static_cast<uint32_t>(i));
    EXPECT_EQ(map.Size(), objects.size());
    for (size_t i = 0; i < objects.size(); i += 2)
        map.Set(&objects[i], static_cast<uint32_t>(i + 100000)); // replaced, not added
    EXPECT_EQ(map.Size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const uint32_t* found = map.Find(&objects[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, i % 2 ? i : i + 100000) << i;
    }
    int outside = 0;
    EXPECT_EQ(map.Find(&outside), nullptr);
    EXPECT_EQ(map.Find(nullptr), nullptr);
    map.Set(nullptr, 7); // null is never a key
    EXPECT_EQ(map.Find(nullptr), nullptr);
    EXPECT_EQ(map.Size(), objects.size());
}
} // namespace
